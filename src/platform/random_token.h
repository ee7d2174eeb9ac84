// Random hex tokens from the system's cryptographically secure source.
#pragma once

#include <cstddef>
#include <string>

namespace velmora {

// `bytes` random bytes written as 2 * bytes lowercase hexadecimal digits.
// Aborts the process if the random source fails: nothing may go on without it.
std::string random_hex_token(std::size_t bytes);

}  // namespace velmora
