/*
 * Draws bytes from the platform's secure source and spells them in hexadecimal: 16 bytes give 32
 * digits.
 */
#include "platform/crypto.h"

#include <cstdlib>
#include <vector>

#include "util/hex.h"

namespace velmora {

std::string random_hex_token(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  if (!secure_random_bytes(raw.data(), raw.size()).ok()) std::abort();
  return hex_lower(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
}

}  // namespace velmora
