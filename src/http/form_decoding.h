// Decoding of URL-encoded text (query strings and form bodies).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::http {

// "%XX" escapes decoded and "+" read as a blank; a bad escape stays as it is.
std::string url_decode(std::string_view text);

// "%XX" escapes decoded, everything else as it is: the path of a URL.
std::string percent_decode(std::string_view text);

// The name/value pairs of "a=1&b=2", in order.
std::vector<std::pair<std::string, std::string>> parse_url_encoded(std::string_view body);

}  // namespace velmora::http
