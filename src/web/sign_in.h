// Sign-in, sign-out, the home page and the before-request hook.
#pragma once

#include <optional>

#include "http/request.h"

namespace velmora::web {

// GET and POST /login.
http::Response login(http::Request& request);
// GET /logout.
http::Response logout(http::Request& request);
// GET /.
http::Response index(http::Request& request);

// The before-request hook: records the last-activity time and ends a sign-in
// older than SESSION_TIMEOUT (or whose time cannot be read), answering with a
// redirect to /login unless the request is for the sign-in itself.
std::optional<http::Response> configurar_sessao(http::Request& request);

}  // namespace velmora::web
