// Hexadecimal, percent and Base64 encodings of byte strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Two lowercase hex digits per byte.
std::string hex_lower(std::string_view bytes);

// Every byte but the ASCII letters, digits and "-._~" as "%" and two
// upper-case hex digits: ASCII that a header carries as it is, and that
// decodeURIComponent and RFC 8187 readers decode back to the same bytes.
std::string percent_encode(std::string_view bytes);

// The value of the hex digit `c` (either case), or -1 when it is none.
int hex_digit_value(char c);

// Standard Base64 (RFC 4648 alphabet, padded, no line breaks).
std::string base64_encode(std::string_view bytes);

// URL-safe Base64 without padding, and its decoder (no value on bad input).
std::string base64url_encode(std::string_view bytes);
std::optional<std::string> base64url_decode(std::string_view text);

}  // namespace velmora
