// What differs between systems about the listening socket.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

namespace velmora {

// Makes a second copy of the program fail to bind the same port instead of
// sharing it (or taking it over), while a restart right after the program
// ended binds again at once. `socket` is the native handle.
void configure_listen_socket(std::uintptr_t socket);

// Keeps `socket` from the processes the program starts (the browser, the
// folder dialog): one that outlived the program would hold its port.
void keep_from_children(std::uintptr_t socket);

// The system's description of socket error `code`, as UTF-8 text.
std::string describe_socket_error(int code);

// Socket error `code` (errno, or a WSA error on Windows) as the system's
// code that an Error keeps.
inline std::error_code socket_error_code(int code) {
  return std::error_code(code, std::system_category());
}

// Why binding `port` failed with socket error `code`, for the user: the
// port held by another program, on Windows also the port in a range that
// Windows reserves (Hyper-V, WSL2 and Docker reserve such ranges) with the
// command that lists them; the system's description after it. The system's
// description alone for any other error.
std::string describe_bind_failure(int code, unsigned short port);

}  // namespace velmora
