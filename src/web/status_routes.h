// The JSON status routes and the shutdown request.
#pragma once

#include "web/request.h"

namespace velmora::web {

// GET /keepalive.
Response keepalive(Request& request);
// GET /appinfo.
Response appinfo(Request& request);
// GET /status.
Response net_status(Request& request);
// GET /encerrar: sweeps, starts the shutdown thread, answers encerrar.html.
Response encerrar(Request& request);

// Whether a well-known public web server accepts a TCP connection on port
// 80 within 3 seconds. Logs nothing.
bool tem_internet();

}  // namespace velmora::web
