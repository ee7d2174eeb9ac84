// The fixed address and the sign-in lifetime that several layers of the
// program share, in one place.
#pragma once

namespace velmora {

// The program serves on the loopback address only, on this port; pages and
// the window load it at kAppUrl.
inline constexpr char kServerAddress[] = "127.0.0.1";
inline constexpr int kServerPort = 5000;
inline constexpr char kAppUrl[] = "http://127.0.0.1:5000";

// SESSION_TIMEOUT: the greatest age of a sign-in, in seconds, and the
// lifetime of the Session cookie in the browser.
inline constexpr int SESSION_TIMEOUT = 1800;

}  // namespace velmora
