// Flashed messages: one-shot texts that the next page rendered shows. They
// travel in the Session under a key of their own, so that they reach the
// browser's next request and go with every clearing of the Session.
#pragma once

#include <string>
#include <vector>

#include "http/session.h"

namespace velmora::web {

// Adds `message` to the pending flashed messages of `session`.
void flash(http::Session& session, std::string message);

// The pending flashed messages of `session`, in the order flashed, removed
// from it; none when there are none.
std::vector<std::string> take_flashes(http::Session& session);

}  // namespace velmora::web
