#include <openssl/crypto.h>
#include <openssl/hmac.h>
#include <sys/random.h>

#include <cerrno>

#include "platform/crypto.h"
#include "platform/error_text.h"

namespace velmora {

// Straight from the kernel, as on Windows: OpenSSL's generator would first
// read its configuration and set up its providers, milliseconds of the
// start-up for the first token.
Status secure_random_bytes(unsigned char* out, std::size_t size) {
  while (size > 0) {
    ssize_t got = getrandom(out, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return system_failure("gerador aleatório", last_system_error());
    }
    out += got;
    size -= static_cast<std::size_t>(got);
  }
  return {};
}

Result<std::string> hmac_sha256(std::string_view key, std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest,
           &length) == nullptr ||
      length == 0) {
    return Error(ErrorKind::kSystem, "HMAC-SHA256 indisponível");
  }
  return std::string(reinterpret_cast<const char*>(digest), length);
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace velmora
