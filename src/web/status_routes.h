// The JSON status routes and the shutdown request.
#pragma once

#include "web/request.h"

namespace velmora::web {

// GET /keepalive.
http::Response keepalive(Request& request);
// GET /appinfo.
http::Response appinfo(Request& request);
// GET /status.
http::Response net_status(Request& request);
// POST /janela/frente, from the program started again while this one runs:
// brings the window forward (host::trazer_para_frente) and answers
// kTrazidaAnswer.
http::Response trazer_janela(Request& request);
inline constexpr char kTrazidaAnswer[] = "{\"janela\":\"trazida\"}";

// GET /encerrar: sweeps, starts the shutdown thread, answers encerrar.html.
http::Response encerrar(Request& request);

// Whether a well-known public web server accepts a TCP connection on port
// 80 within 3 seconds, the name look-up included. Concurrent calls share one
// attempt (ConnectivityProbe); none waits longer than the 3 seconds. Logs
// nothing.
bool tem_internet();

}  // namespace velmora::web
