/*
 * Converts epoch seconds through localtime_r, which fills the caller's own tm instead of a shared
 * static one.
 */
#include <ctime>

#include "platform/error_text.h"
#include "platform/local_clock.h"

namespace velmora {

Result<std::tm> local_broken_down_time(std::time_t seconds) {
  std::tm out{};
  if (localtime_r(&seconds, &out) == nullptr) {
    return system_failure("hora local", last_system_error());
  }
  return out;
}

}  // namespace velmora
