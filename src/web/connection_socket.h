// The socket a request arrived on, for reading its body in large pieces
// past the HTTP library.
#pragma once

#include <httplib.h>

#include <cstddef>

namespace velmora::web {

// The connected socket of this process whose two ends are those of `req`;
// INVALID_SOCKET when there is none or the system offers no way to find it.
socket_t find_connection_socket(const httplib::Request& req);

// Receives up to `size` bytes, waiting at most `timeout_seconds` for the
// first of them. Returns how many came; 0 when the peer closed the
// connection, the wait ran out or the read failed.
std::size_t receive_some(socket_t socket, char* buffer, std::size_t size, int timeout_seconds);

}  // namespace velmora::web
