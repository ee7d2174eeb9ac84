#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>

#include "platform/listen_socket.h"

namespace velmora {

void configure_listen_socket(std::uintptr_t socket) {
  // SO_REUSEADDR only: rebinding after a restart works, but without
  // SO_REUSEPORT a port another program holds stays a failed bind.
  int yes = 1;
  setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void keep_from_children(std::uintptr_t socket) {
  int fd = static_cast<int>(socket);
  int flags = fcntl(fd, F_GETFD);
  if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

std::string describe_socket_error(int code) { return std::generic_category().message(code); }

std::string describe_bind_failure(int code, unsigned short port) {
  if (code != EADDRINUSE) return describe_socket_error(code);
  return "outro programa já usa a porta " + std::to_string(port) +
         "; feche-o e abra o Velmora de novo (" + describe_socket_error(code) + ")";
}

}  // namespace velmora
