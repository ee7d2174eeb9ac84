/*
 * Converts epoch seconds through localtime_s, which returns its error as an errno value, hence the
 * generic category for the code.
 */
#include <ctime>
#include <system_error>

#include "platform/error_text.h"
#include "platform/local_clock.h"

namespace velmora {

Result<std::tm> local_broken_down_time(std::time_t seconds) {
  std::tm out{};
  if (errno_t failed = localtime_s(&out, &seconds); failed != 0) {
    return system_failure("hora local", std::error_code(failed, std::generic_category()));
  }
  return out;
}

}  // namespace velmora
