/*
 * Finds a request's socket by comparing both ends of each open descriptor with the addresses the
 * HTTP library recorded, then lets the caller read from it directly with a time limit.
 */
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "web/connection_socket.h"

namespace velmora::web {
namespace {

// `get_end` is getpeername or getsockname; it fails on descriptors that are not sockets, which
// therefore never match. Numeric output avoids name lookups and gives text comparable with the
// request's address.
bool same_end(int (*get_end)(int, sockaddr*, socklen_t*), int socket, const std::string& address,
              int port) {
  sockaddr_storage end{};
  socklen_t length = sizeof end;
  if (get_end(socket, reinterpret_cast<sockaddr*>(&end), &length) != 0) return false;
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (getnameinfo(reinterpret_cast<sockaddr*>(&end), length, host, sizeof host, service,
                  sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return false;
  }
  return address == host && std::to_string(port) == service;
}

}  // namespace

socket_t find_connection_socket(const httplib::Request& req) {
  // Two live connections never share both ends, so the match is this
  // request's own connection, which its worker keeps open until it answers.
  std::error_code ec;
  // If the folder cannot be opened, the error code leaves the loop empty and INVALID_SOCKET is
  // returned.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    int fd = -1;
    try {
      fd = std::stoi(entry.path().filename().string());
    } catch (...) {
      continue;
    }
    if (same_end(::getpeername, fd, req.remote_addr, req.remote_port) &&
        same_end(::getsockname, fd, req.local_addr, req.local_port)) {
      return fd;
    }
  }
  return INVALID_SOCKET;
}

std::size_t receive_some(socket_t socket, char* buffer, std::size_t size, int timeout_seconds) {
  while (true) {
    pollfd wait{socket, POLLIN, 0};
    int ready = ::poll(&wait, 1, timeout_seconds * 1000);
    if (ready < 0 && errno == EINTR) continue;
    // Zero means the wait ran out, a negative value that poll failed.
    if (ready <= 0) return 0;
    ssize_t n = ::recv(socket, buffer, size, 0);
    // A signal interrupted the read before any data came, so it waits again.
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
}

}  // namespace velmora::web
