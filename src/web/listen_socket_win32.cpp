#include <winsock2.h>

#include "web/listen_socket.h"

namespace velmora::web {

void configure_listen_socket(socket_t socket) {
  // On Windows SO_REUSEADDR would let another socket steal the port; the
  // exclusive option makes a taken port a failed bind.
  BOOL yes = TRUE;
  setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
             sizeof yes);
  // Head and body leave as two writes; without this the body waits for the
  // client's delayed acknowledgement of the head.
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
}

}  // namespace velmora::web
