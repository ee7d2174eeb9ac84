/*
 * Exercises the session cookie end to end: a Session is encoded and decoded under one key,
 * tampered or wrongly keyed values are decoded, and the Set-Cookie header and Cookie lookup are
 * checked on their text.
 */
#include "http/session_cookie.h"

#include <gtest/gtest.h>

namespace velmora::http {
namespace {

TEST(SessionCookie, RoundTripsValuesUnmodified) {
  Session s;
  s.set("usuario", "ana@exemplo.com");
  s.set("output_dir", "/home/ana/Relatórios");
  Session back = decode_session(encode_session(s, "chave").value(), "chave");
  EXPECT_EQ(back.values(), s.values());
  // Filling the Session while decoding must not count as a change by the caller.
  EXPECT_FALSE(back.modified());
}

TEST(SessionCookie, ForgedOrForeignCookiesGiveAnEmptySession) {
  Session s;
  s.set("usuario", "ana@exemplo.com");
  std::string good = encode_session(s, "chave").value();
  std::string other_payload = encode_session(
                                  [] {
                                    Session admin;
                                    admin.set("usuario", "eva@exemplo.com");
                                    return admin;
                                  }(),
                                  "outra")
                                  .value();
  // The payload signed under the other key, joined to the good cookie's signature. The first dot
  // is the separator, since URL-safe Base64 contains none.
  std::string forged =
      other_payload.substr(0, other_payload.find('.')) + good.substr(good.find('.'));
  for (const std::string& bad :
       {std::string(), std::string("lixo"), good + "x", forged, good.substr(0, good.size() - 2)}) {
    // In order: empty, without a dot, signature one character too long, payload swapped, signature
    // two characters short.
    EXPECT_TRUE(decode_session(bad, "chave").empty()) << bad;
  }
  EXPECT_TRUE(decode_session(good, "outra chave").empty());
}

TEST(SessionCookie, SetCookieCarriesTheSafeFlags) {
  Session s;
  s.set("usuario", "ana@exemplo.com");
  std::string header = session_set_cookie(s, "k").value();
  EXPECT_NE(header.find("; Max-Age=1800; Path=/; HttpOnly; SameSite=Lax"), std::string::npos);
  EXPECT_NE(session_set_cookie(Session(), "k")->find("Max-Age=0"), std::string::npos);
  EXPECT_EQ(cookie_value("a=1; velmora_session=xyz; b=2", "velmora_session"), "xyz");
}

}  // namespace
}  // namespace velmora::http
