// Outgoing TCP connection attempts that only test reachability.
#pragma once

#include <chrono>
#include <string>

namespace velmora {

// Opens a TCP connection to `host`:`port` (IPv4 only when `ipv4_only`),
// waiting at most `timeout` per address, and closes it at once without
// sending anything. True when a connection was accepted; false on any
// failure, the name look-up included.
bool tcp_connect_succeeds(const std::string& host, int port, std::chrono::milliseconds timeout,
                          bool ipv4_only = false);

}  // namespace velmora
