#include <windows.h>
// After windows.h, whose base types it uses.
#include <bcrypt.h>

#include "platform/crypto.h"

namespace velmora {

namespace {

constexpr std::size_t kDigestSize = 32;

// BCrypt takes lengths as ULONG: longer input goes in pieces of this size.
ULONG next_piece(std::size_t remaining) {
  constexpr std::size_t kMaxPiece = 1u << 30;
  return static_cast<ULONG>(remaining < kMaxPiece ? remaining : kMaxPiece);
}

// The HMAC provider, opened once; BCrypt handles may be shared by threads.
BCRYPT_ALG_HANDLE hmac_provider() {
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr,
                                                    BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
      handle = nullptr;
    }
    return handle;
  }();
  return provider;
}

// BCrypt's failures are NTSTATUS values, which neither errno nor
// GetLastError() describes: the value goes into the text.
Error bcrypt_failure(const char* what, NTSTATUS status) {
  char code[16];
  wsprintfA(code, "0x%08lX", static_cast<unsigned long>(status));
  return Error(ErrorKind::kSystem, std::string(what) + " (NTSTATUS " + code + ")");
}

}  // namespace

Status secure_random_bytes(unsigned char* out, std::size_t size) {
  // The system's preferred generator: no provider handle to open.
  while (size > 0) {
    ULONG chunk = next_piece(size);
    NTSTATUS status = BCryptGenRandom(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status)) return bcrypt_failure("gerador aleatório", status);
    out += chunk;
    size -= chunk;
  }
  return {};
}

Result<std::string> hmac_sha256(std::string_view key, std::string_view data) {
  constexpr char kUnavailable[] = "HMAC-SHA256 indisponível";
  BCRYPT_ALG_HANDLE provider = hmac_provider();
  if (provider == nullptr) return Error(ErrorKind::kSystem, kUnavailable);
  // The key is copied because BCrypt takes it through a non-const pointer.
  std::string key_copy(key);
  BCRYPT_HASH_HANDLE hash = nullptr;
  NTSTATUS status =
      BCryptCreateHash(provider, &hash, nullptr, 0, reinterpret_cast<PUCHAR>(key_copy.data()),
                       static_cast<ULONG>(key_copy.size()), 0);
  if (!BCRYPT_SUCCESS(status)) return bcrypt_failure(kUnavailable, status);
  std::string digest(kDigestSize, '\0');
  while (BCRYPT_SUCCESS(status) && !data.empty()) {
    ULONG chunk = next_piece(data.size());
    status =
        BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), chunk, 0);
    data.remove_prefix(chunk);
  }
  if (BCRYPT_SUCCESS(status)) {
    status = BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(digest.data()),
                              static_cast<ULONG>(digest.size()), 0);
  }
  BCryptDestroyHash(hash);
  if (!BCRYPT_SUCCESS(status)) return bcrypt_failure(kUnavailable, status);
  return digest;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Every byte is looked at, and the volatile keeps the compiler from
  // ending the loop at the first difference.
  volatile unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

}  // namespace velmora
