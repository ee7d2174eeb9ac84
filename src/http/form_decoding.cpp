#include "http/form_decoding.h"

#include "util/hex.h"

namespace velmora::http {
namespace {

std::string decode(std::string_view text, bool plus_is_blank) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+' && plus_is_blank) {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0 &&
               hex_digit_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string url_decode(std::string_view text) { return decode(text, true); }

std::string percent_decode(std::string_view text) { return decode(text, false); }

std::vector<std::pair<std::string, std::string>> parse_url_encoded(std::string_view body) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!body.empty()) {
    std::size_t amp = body.find('&');
    std::string_view item = body.substr(0, amp);
    // Empty items, as in "a=1&&b=2", give no pair.
    if (!item.empty()) {
      std::size_t eq = item.find('=');
      if (eq == std::string_view::npos) {
        pairs.emplace_back(url_decode(item), "");
      } else {
        // Splitting comes before decoding, so an escaped "%26" or "%3D" stays part of its value.
        // Only the first "=" splits: "a=1=2" gives "a" and "1=2".
        pairs.emplace_back(url_decode(item.substr(0, eq)), url_decode(item.substr(eq + 1)));
      }
    }
    if (amp == std::string_view::npos) break;
    body.remove_prefix(amp + 1);
  }
  return pairs;
}

}  // namespace velmora::http
