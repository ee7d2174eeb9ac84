// POST /pasta/abrir: the output folder in the system's file manager.
#pragma once

#include "output/page_request.h"

namespace velmora::output {

// Opens the output folder in force in the file manager, with the file the
// field `arquivo` names in it selected where the platform can (a plain file
// name of the folder, such as the time-stamped copy just made; anything else
// is not looked for). Answers JSON {"aberta": true}, or {"aberta": false,
// "erro": "..."} with the reason in words when the folder is not there or the
// file manager cannot be started; a visitor who is not signed in is sent to
// /login.
http::Response abrir_pasta_saida(PageRequest& request);

}  // namespace velmora::output
