/*
 * Finds the running program by reading the link /proc/self/exe, which Linux keeps per process.
 */
#include <system_error>

#include "platform/executable_path.h"

namespace velmora {

std::filesystem::path executable_path() {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return path;
}

}  // namespace velmora
