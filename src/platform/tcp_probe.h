// Outgoing TCP connection attempts that only test reachability.
#pragma once

#include <chrono>
#include <string>

namespace velmora {

// Opens a TCP connection to `host`:`port` (IPv4 only when `ipv4_only`) and
// closes it at once without sending anything. The name look-up and the
// connection attempts to every address together get `timeout`, except that
// the system's look-up cannot be cut short: a caller that must not wait for a
// resolver that does not answer runs this on a thread of its own. True when a
// connection was accepted; false on any failure, the name look-up included.
bool tcp_connect_succeeds(const std::string& host, int port, std::chrono::milliseconds timeout,
                          bool ipv4_only = false);

}  // namespace velmora
