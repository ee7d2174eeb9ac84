/*
 * Starts Winsock on first use, resolves the host and tries its addresses in turn with non-blocking
 * connects, under one deadline that the look-up also uses up.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/tcp_probe.h"

namespace velmora {
namespace {

bool winsock_ready() {
  // A static local is initialised once even when threads race here, so WSAStartup runs a single
  // time and its outcome, failure included, holds for the whole process.
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

bool try_address(const addrinfo* ai, std::chrono::milliseconds timeout) {
  SOCKET s = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
  if (s == INVALID_SOCKET) return false;
  u_long nonblocking = 1;
  ioctlsocket(s, FIONBIO, &nonblocking);
  bool ok = false;
  if (connect(s, ai->ai_addr, static_cast<int>(ai->ai_addrlen)) == 0) {
    ok = true;
  } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    // Splits milliseconds into seconds and microseconds: 2500 becomes 2 and 500000.
    timeval tv{static_cast<long>(timeout.count() / 1000),
               static_cast<long>((timeout.count() % 1000) * 1000)};
    // Winsock reports a failed connect in the except set, so watching it ends the wait early,
    // while only writability counts as connected. The first argument is ignored on Windows.
    ok = select(0, nullptr, &writable, &failed, &tv) > 0 && FD_ISSET(s, &writable);
  }
  closesocket(s);
  return ok;
}

}  // namespace

bool tcp_connect_succeeds(const std::string& host, int port, std::chrono::milliseconds timeout,
                          bool ipv4_only) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  if (!winsock_ready()) return false;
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
    // An address with less than a whole millisecond left is not tried, as the duration rounds down
    // to 0.
    if (left.count() <= 0) break;
    ok = try_address(ai, left);
  }
  freeaddrinfo(result);
  return ok;
}

}  // namespace velmora
