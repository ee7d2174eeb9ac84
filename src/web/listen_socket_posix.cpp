#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "web/listen_socket.h"

namespace velmora::web {

void configure_listen_socket(socket_t socket) {
  // SO_REUSEADDR only: rebinding after a restart works, but without
  // SO_REUSEPORT a port another program holds stays a failed bind.
  int yes = 1;
  setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // An answer leaves as two writes, head and body. With Nagle's algorithm the
  // body waits for the client to acknowledge the head, and clients delay that
  // acknowledgement by up to 40 ms: every keep-alive request would cost that.
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

}  // namespace velmora::web
