// Whether this session has a desktop a window could open on.
#pragma once

namespace velmora::host {

// False when no window can possibly open (a console or service session
// without a display), so that the window module need not be loaded to find
// out: loading it costs more than the rest of the start-up.
bool window_display_present();

}  // namespace velmora::host
