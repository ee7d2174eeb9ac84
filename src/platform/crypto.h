// The platform's cryptographic services: secure random bytes and tokens, and
// HMAC-SHA256.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/result.h"

namespace velmora {

// Fills `out` with `size` bytes from the system's secure random source; a
// kSystem error when the source fails.
Status secure_random_bytes(unsigned char* out, std::size_t size);

// `bytes` random bytes written as 2 * bytes lowercase hexadecimal digits.
// Aborts the process if the random source fails: nothing may go on without it.
std::string random_hex_token(std::size_t bytes);

// The 32-byte HMAC-SHA256 of `data` under `key`; a kSystem error, never an
// empty or partial digest, when the system's HMAC fails (two empty signatures
// would compare equal, and a forged cookie would pass).
Result<std::string> hmac_sha256(std::string_view key, std::string_view data);

// Compares two byte strings in time that depends only on their lengths.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace velmora
