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
}

}  // namespace velmora::web
