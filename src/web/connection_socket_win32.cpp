#include "web/connection_socket.h"

namespace velmora::web {

// Windows has no list of a process's sockets to look in: its bodies are read
// through the library alone.
socket_t find_connection_socket(const httplib::Request&) { return INVALID_SOCKET; }

std::size_t receive_some(socket_t, char*, std::size_t, int) { return 0; }

}  // namespace velmora::web
