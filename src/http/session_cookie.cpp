/*
 * Carries a Session as "payload.signature": the payload is base64url of JSON such as
 * {"v":[["k","x"]]}, the signature an HMAC-SHA256 over that encoded text, so encoding and decoding
 * need the same key. Decoding yields an empty Session for input it rejects.
 */
#include "http/session_cookie.h"

#include <nlohmann/json.hpp>

#include "platform/crypto.h"
#include "util/hex.h"
#include "util/program_constants.h"

namespace velmora::http {

using nlohmann::json;

Result<std::string> encode_session(const Session& session, std::string_view key) {
  json values = json::array();
  for (const auto& [k, v] : session.values()) values.push_back(json::array({k, v}));
  json doc = {{"v", values}};
  std::string payload = base64url_encode(doc.dump());
  Result<std::string> signature = hmac_sha256(key, payload);
  if (!signature) return signature.error();
  return payload + "." + base64url_encode(*signature);
}

Session decode_session(std::string_view cookie_value, std::string_view key) {
  Session session;
  std::size_t dot = cookie_value.find('.');
  if (dot == std::string_view::npos) return session;
  std::string_view payload = cookie_value.substr(0, dot);
  auto signature = base64url_decode(cookie_value.substr(dot + 1));
  if (!signature) return session;
  Result<std::string> expected = hmac_sha256(key, payload);
  // Checked before the payload is decoded or parsed, and in constant time, so that timing does not
  // tell how many bytes matched.
  if (!expected || !constant_time_equal(*signature, *expected)) return session;
  auto text = base64url_decode(payload);
  if (!text) return session;
  // With exceptions off, malformed text gives a discarded value, which is_object() turns down.
  json doc = json::parse(*text, nullptr, false);
  if (!doc.is_object()) return session;
  const json& values = doc.value("v", json::array());
  if (!values.is_array()) return session;
  for (const json& entry : values) {
    if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() || !entry[1].is_string()) {
      // One malformed entry also drops the entries already read.
      return Session();
    }
    session.set(entry[0].get<std::string>(), entry[1].get<std::string>());
  }
  // The Session as it came in counts as unchanged.
  session.reset_modified();
  return session;
}

Result<std::string> session_set_cookie(const Session& session, std::string_view key) {
  std::string cookie(kSessionCookieName);
  if (session.empty()) {
    // Max-Age=0 makes the browser delete its cookie.
    return cookie + "=; Max-Age=0; Path=/; HttpOnly; SameSite=Lax";
  }
  Result<std::string> value = encode_session(session, key);
  if (!value) return value.error();
  return cookie + "=" + *value + "; Max-Age=" + std::to_string(SESSION_TIMEOUT) +
         "; Path=/; HttpOnly; SameSite=Lax";
}

// For "a=1; b=2" and name "b", the first pass drops "a=1;", the second trims the space and returns
// "2". An absent name and an empty value both give "".
std::string cookie_value(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    std::size_t end = header.find(';');
    std::string_view part = header.substr(0, end);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    std::size_t eq = part.find('=');
    if (eq != std::string_view::npos && part.substr(0, eq) == name) {
      // Only the first '=' splits, so a value may itself contain '='.
      return std::string(part.substr(eq + 1));
    }
    if (end == std::string_view::npos) break;
    header.remove_prefix(end + 1);
  }
  return "";
}

}  // namespace velmora::http
