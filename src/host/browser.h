// Opens a URL in the user's default web browser without waiting for it.
#pragma once

#include <string>

namespace velmora::host {

// Asks the system to open `url`; returns whether the request could be made.
// Nothing from a request ever reaches this function: the URL is the program's own.
bool abrir_navegador_padrao(const std::string& url);

}  // namespace velmora::host
