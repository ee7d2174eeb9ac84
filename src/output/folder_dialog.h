// The native folder-chooser dialog.
#pragma once

#include <string>

#include "util/result.h"

namespace velmora::output {

// Shows a folder chooser titled `titulo` opening at `pasta_inicial`, in
// front of the other windows (on Windows owned by a small topmost window of
// the program's own with a taskbar button, and no other window of the
// program shown), and waits on the calling thread until the user closes it.
// Returns the chosen path as the dialog gives it, an empty text when the
// user cancelled, or the reason when the dialog cannot be shown.
Result<std::string> escolher_pasta(const std::string& titulo, const std::string& pasta_inicial);

}  // namespace velmora::output
