// The Session cookie decoder meets whatever a browser (or anyone on the
// machine) sends. The first byte picks how the rest is used: as the cookie's
// value as it stands, or as the payload of a cookie signed with the right key,
// which takes the fuzzer past the signature to the JSON inside. Whatever the
// decoder makes of it, encoding that Session and decoding it again gives it
// back unchanged.
#include "fuzz_support.h"
#include "http/session_cookie.h"
#include "platform/crypto.h"
#include "util/hex.h"

namespace {

constexpr std::string_view kKey =
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

bool same(const velmora::http::Session& a, const velmora::http::Session& b) {
  return a.values() == b.values();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora;
  if (size == 0) return 0;
  const std::string_view rest = fuzz::as_text(data + 1, size - 1);
  std::string cookie;
  if (data[0] & 1) {
    const std::string payload = base64url_encode(rest);
    cookie = payload + "." + base64url_encode(hmac_sha256(kKey, payload).value());
  } else {
    cookie = std::string(rest);
  }
  const http::Session session = http::decode_session(cookie, kKey);
  fuzz::check(!session.modified(), "a decoded Session counts as unchanged");
  fuzz::check(http::decode_session(cookie, "another key").empty(),
              "a cookie signed with another key is an empty Session", cookie);
  const http::Session again =
      http::decode_session(http::encode_session(session, kKey).value(), kKey);
  fuzz::check(same(session, again), "encoding and decoding keeps the Session", cookie);
  return 0;
}
