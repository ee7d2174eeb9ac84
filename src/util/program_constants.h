// The fixed address, the sign-in lifetime and the body limit that several
// layers of the program share, in one place.
#pragma once

#include <cstdint>

namespace velmora {

// The program serves on the loopback address only, on this port; pages and
// the window load it at kAppUrl.
inline constexpr char kServerAddress[] = "127.0.0.1";
inline constexpr int kServerPort = 5000;
inline constexpr char kAppUrl[] = "http://127.0.0.1:5000";

// SESSION_TIMEOUT: the greatest age of a sign-in, in seconds, and the
// lifetime of the Session cookie in the browser.
inline constexpr int SESSION_TIMEOUT = 1800;

// The largest request body the program reads (200 MiB); the tool pages tell
// their script, which refuses larger selections before sending them.
inline constexpr std::uint64_t kRequestBodyLimit = 209715200;

}  // namespace velmora
