// Opens a URL in the user's default web browser without waiting for it.
#pragma once

#include <string>

#include "util/result.h"

namespace velmora::host {

// Asks the system to open `url`; when the request cannot be made, prints a
// warning with the system's reason and the address to open by hand. Returns
// whether the request could be made. Nothing from a request ever reaches this
// function: the URL is the program's own.
bool abrir_navegador_padrao(const std::string& url);

// The platform's request, or the system's reason why it could not be made.
Status launch_default_browser(const std::string& url);

}  // namespace velmora::host
