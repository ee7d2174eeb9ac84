// Options of the listening socket, chosen per platform.
#pragma once

#include <httplib.h>

namespace velmora::web {

// Sets the options that make a second copy of the program fail to bind the
// same port instead of sharing it, and that let every answer leave at once:
// Nagle's algorithm off, which accepted connections take over from the
// listening socket.
void configure_listen_socket(socket_t socket);

}  // namespace velmora::web
