// Text repairs used by the console printer's later stages.
#pragma once

#include <string>
#include <string_view>

namespace velmora::host {

// `text` with every byte sequence that is not valid UTF-8 (lone surrogates
// among them) replaced by "?".
std::string utf8_round_trip(std::string_view text);

// `text` encoded in `encoding` with "?" for every character it cannot
// represent. Falls back to ASCII with "?" when the encoding is unknown.
std::string fallback_round_trip(std::string_view text, const std::string& encoding);

}  // namespace velmora::host
