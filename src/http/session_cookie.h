// The Session's cookie form: the Session as JSON, URL-safe Base64, a dot, and
// the HMAC-SHA256 of that text under the signing key.
#pragma once

#include <string>
#include <string_view>

#include "http/session.h"
#include "util/result.h"

namespace velmora::http {

inline constexpr std::string_view kSessionCookieName = "velmora_session";

// The signed cookie value of `session`; the HMAC's failure when it cannot be
// signed.
Result<std::string> encode_session(const Session& session, std::string_view key);

// The Session that `cookie_value` carries; an empty Session when the value is
// malformed or its signature does not verify under `key` (or cannot be
// computed).
Session decode_session(std::string_view cookie_value, std::string_view key);

// The Set-Cookie header value for `session`: HttpOnly, SameSite=Lax, Path=/,
// with the Session's lifetime as Max-Age (0, removing it, when it is empty).
// The HMAC's failure when a Session cannot be signed.
Result<std::string> session_set_cookie(const Session& session, std::string_view key);

// The value of the cookie `name` in a Cookie request header, or empty.
std::string cookie_value(std::string_view cookie_header, std::string_view name);

}  // namespace velmora::http
