// Linux desktops open a URL or a path with the program the user chose for
// it through xdg-open.
#pragma once

#include <string>

#include "util/result.h"

namespace velmora {

// Starts `xdg-open target` without a shell and without waiting for it (a
// thread of its own reaps it). It takes nothing along but the standard
// streams: a connection accepted while it starts has no close-on-exec flag
// yet, and would otherwise stay open in whatever it starts. Fails with the
// system's reason when it could not be started. Linux only.
Status xdg_open(const std::string& target);

}  // namespace velmora
