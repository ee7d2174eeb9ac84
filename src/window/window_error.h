// How the window's functions hand a failure back (see velmora_window.h).
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

namespace velmora::window {

// Writes `text` into `error` (when not NULL), cut to `error_size` with its
// terminating NUL, and returns -1, the failure result of every function.
inline int fail(char* error, int error_size, const std::string& text) {
  if (error != nullptr && error_size > 0) {
    std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(error_size) - 1);
    std::memcpy(error, text.data(), n);
    error[n] = '\0';
  }
  return -1;
}

}  // namespace velmora::window
