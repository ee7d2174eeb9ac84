// The Session cookie decoder meets whatever a browser (or anyone on the
// machine) sends. The first byte picks how the rest is used: as the cookie's
// value as it stands, or as the payload of a cookie signed with the right key,
// which takes the fuzzer past the signature to the JSON inside. Whatever the
// decoder makes of it, encoding that Session and decoding it again gives it
// back unchanged.
#include "fuzz_support.h"
#include "util/crypto.h"
#include "util/hex.h"
#include "web/session_cookie.h"

namespace {

constexpr std::string_view kKey =
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

bool same(const velmora::web::Session& a, const velmora::web::Session& b) {
  return a.values() == b.values() && a.flashes() == b.flashes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora;
  if (size == 0) return 0;
  const std::string_view rest = fuzz::as_text(data + 1, size - 1);
  std::string cookie;
  if (data[0] & 1) {
    const std::string payload = base64url_encode(rest);
    cookie = payload + "." + base64url_encode(hmac_sha256(kKey, payload));
  } else {
    cookie = std::string(rest);
  }
  const web::Session session = web::decode_session(cookie, kKey);
  fuzz::check(!session.modified(), "a decoded Session counts as unchanged");
  fuzz::check(web::decode_session(cookie, "another key").empty(),
              "a cookie signed with another key is an empty Session", cookie);
  const web::Session again = web::decode_session(web::encode_session(session, kKey), kKey);
  fuzz::check(same(session, again), "encoding and decoding keeps the Session", cookie);
  return 0;
}
