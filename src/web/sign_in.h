// Sign-in, sign-out, the home page and the before-request hook.
#pragma once

#include <optional>

#include "web/request.h"

namespace velmora::web {

// GET and POST /login.
Response login(Request& request);
// GET /logout.
Response logout(Request& request);
// GET /.
Response index(Request& request);

// The before-request hook: records the last-activity time and ends a sign-in
// older than SESSION_TIMEOUT (or whose time cannot be read), answering with a
// redirect to /login unless the request is for the sign-in itself.
std::optional<Response> configurar_sessao(Request& request);

}  // namespace velmora::web
