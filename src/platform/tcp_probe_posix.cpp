/*
 * Resolves the host, then tries its addresses in turn with non-blocking connects until one is
 * accepted or the shared deadline passes.
 */
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/tcp_probe.h"

namespace velmora {
namespace {

bool try_address(const addrinfo* ai, std::chrono::milliseconds timeout) {
  int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
  if (fd < 0) return false;
  int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  bool ok = false;
  if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) {
    ok = true;
  } else if (errno == EINPROGRESS) {
    // The connection is still under way; poll reports its end, or gives up after the timeout.
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) == 1) {
      int err = 0;
      socklen_t len = sizeof err;
      // A refused connection also wakes poll, so only a pending error of 0 means success.
      ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

bool tcp_connect_succeeds(const std::string& host, int port, std::chrono::milliseconds timeout,
                          bool ipv4_only) {
  // Taken before the look-up, whose time counts too: of 3000 ms, a look-up of 1000 leaves the
  // first address 2000.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  addrinfo hints{};
  hints.ai_family = ipv4_only ? AF_INET : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &result) != 0) return false;
  bool ok = false;
  for (const addrinfo* ai = result; ai && !ok; ai = ai->ai_next) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Must stay ahead of the attempt: poll takes a negative timeout as no limit.
    if (left.count() <= 0) break;
    ok = try_address(ai, left);
  }
  freeaddrinfo(result);
  return ok;
}

}  // namespace velmora
