/*
 * Makes text printable in two steps: utf8_round_trip keeps valid sequences byte for byte, and
 * fallback_round_trip runs it first and then converts the result to a named code page through ICU.
 */
#include "host/console_text.h"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace velmora::host {

std::string utf8_round_trip(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    // U8_NEXT has already moved i past the ill-formed bytes and gives a negative c, so the loop
    // goes on after them.
    if (c < 0) {
      out += '?';
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

std::string fallback_round_trip(std::string_view text, const std::string& encoding) {
  std::string clean = utf8_round_trip(text);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(clean);
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(encoding.c_str(), &status);
  if (U_FAILURE(status)) {
    std::string ascii;
    for (int32_t i = 0; i < u.length();) {
      UChar32 c = u.char32At(i);
      ascii += c < 0x80 ? static_cast<char>(c) : '?';
      // Steps over both units of a surrogate pair, so an emoji gives one "?" and not two.
      i += U16_LENGTH(c);
    }
    return ascii;
  }
  // ICU calls do nothing when handed a failed status, so it is reset before each step that must
  // run.
  status = U_ZERO_ERROR;
  ucnv_setSubstChars(converter, "?", 1, &status);
  status = U_ZERO_ERROR;
  // A character outside the code page becomes one "?" per UTF-16 unit would
  // be wrong for emoji; the callback below writes one "?" per code point.
  ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr,
                        &status);
  // Four bytes per UTF-16 unit plus 16, so 10 units get 56 bytes. A result that does not fit sets
  // a failure status and gives an empty string.
  std::string out(static_cast<std::size_t>(u.length()) * 4 + 16, '\0');
  status = U_ZERO_ERROR;
  int32_t n = ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                              u.getBuffer(), u.length(), &status);
  ucnv_close(converter);
  if (U_FAILURE(status)) return std::string();
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace velmora::host
