/*
 * Fills in the POSIX launch through xdg_open, returning its Status unchanged.
 */
#include "host/browser.h"
#include "platform/xdg_open.h"

namespace velmora::host {

Status launch_default_browser(const std::string& url) { return xdg_open(url); }

}  // namespace velmora::host
