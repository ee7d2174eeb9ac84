#include <cerrno>

#include "platform/error_text.h"

namespace velmora {

// The C library's texts follow the locale, which the console set-up makes UTF-8.
std::string error_text(const std::error_code& ec) { return ec.message(); }

std::error_code last_system_error() { return {errno, std::generic_category()}; }

}  // namespace velmora
