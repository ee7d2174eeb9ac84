/*
 * Reads a user's list of page runs into PageRange values, or answers the first fault with a
 * Portuguese refusal ready to show. parse_page_ranges cuts the text at separators, split_at_dash
 * parts each entry, and whole_number reads the sides. The bounds, repeat and total checks then run
 * in a fixed order, later ones relying on earlier ones. The remaining functions cut a document
 * into even runs and name a run's output. No state outlives a call.
 */
#include "tools/page_ranges.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>

#include "util/unicode_text.h"

namespace velmora::tools {
namespace {

// More digits than this is past any document's last page.
constexpr std::size_t kMaxDigits = 9;

// The UTF-8 bytes of U+2013, three of them, which is the width split_at_dash skips.
constexpr std::string_view kEnDash = "\xE2\x80\x93";
constexpr std::size_t kQuotedCodePoints = 30;

std::string count_sentence(std::size_t page_count) {
  return " O PDF tem " + page_count_text(page_count) + ".";
}

// `entry` between quotes, cut after kQuotedCodePoints characters.
std::string quoted(std::string_view entry) {
  std::size_t end = 0;
  std::size_t characters = 0;
  while (end < entry.size() && characters < kQuotedCodePoints) {
    // Takes a lead byte, then its continuation bytes (10xxxxxx), so the cut never splits a
    // character: the two bytes of "á" count as one.
    ++end;
    while (end < entry.size() && (static_cast<unsigned char>(entry[end]) & 0xC0) == 0x80) ++end;
    ++characters;
  }
  std::string text = "“" + std::string(entry.substr(0, end));
  if (end < entry.size()) text += "…";
  return text + "”";
}

// The parts of `entry` before and after its one hyphen or en dash; the whole
// of it as the first part when it has none; no value with two or more.
std::optional<std::pair<std::string_view, std::string_view>> split_at_dash(std::string_view entry) {
  std::size_t at = std::string_view::npos;
  std::size_t width = 0;
  for (std::size_t i = 0; i < entry.size(); ++i) {
    // Near the end substr gives fewer than three bytes, which simply compare unequal.
    const std::size_t dash = entry[i] == '-' ? 1 : entry.substr(i, 3) == kEnDash ? 3 : 0;
    if (dash == 0) continue;
    if (at != std::string_view::npos) return std::nullopt;
    at = i;
    width = dash;
    // The loop's own ++i steps over the last byte of the dash.
    i += dash - 1;
  }
  if (at == std::string_view::npos) return std::pair{entry, std::string_view()};
  return std::pair{entry.substr(0, at), entry.substr(at + width)};
}

// The parser stays apart from the tool frame; its failures are refusals all the same.
Error refusal(std::string text) { return Error(ErrorKind::kRefused, std::move(text)); }

// Padding makes names sort in page order up to 999; 1000 and above keep all their digits.
std::string three_digits(std::size_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return digits;
}

}  // namespace

Result<std::vector<PageRange>> parse_page_ranges(std::string_view text, std::size_t page_count) {
  const std::string count = count_sentence(page_count);
  if (trim_unicode(text).empty()) {
    return refusal("Informe os intervalos de páginas, como 1-3, 5, 8-10." + count);
  }
  std::vector<PageRange> ranges;
  std::set<std::pair<std::size_t, std::size_t>> seen;
  std::size_t pages = 0;
  std::size_t start = 0;
  // The <= gives a trailing separator its empty entry: "1-3," has size 4, so start 4 still runs
  // and is refused. After a last entry without one, start is size + 1 and the loop ends.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find_first_of(",;", start), text.size());
    const std::string entry = trim_unicode(text.substr(start, end - start));
    start = end + 1;
    if (entry.empty()) return refusal("Intervalo vazio entre as vírgulas." + count);
    const auto parts = split_at_dash(entry);
    // "5" and "5-" both have an empty second part. Only for "5" does the first part span the whole
    // entry; "5-" goes on to whole_number(""), which has no value.
    const bool single = parts && parts->second.empty() && entry.size() == parts->first.size();
    std::optional<std::size_t> first;
    std::optional<std::size_t> last;
    if (parts) {
      first = whole_number(trim_unicode(parts->first));
      last = single ? first : whole_number(trim_unicode(parts->second));
    }
    if (!first || !last) {
      return refusal("Intervalo inválido: " + quoted(entry) + "; use páginas como 1-3, 5, 8-10." +
                     count);
    }
    if (*first == 0 || *last == 0) {
      return refusal("Intervalo inválido: " + quoted(entry) + "; as páginas começam em 1." + count);
    }
    if (*first > *last) {
      return refusal("Intervalo invertido: " + quoted(entry) +
                     "; escreva a primeira página antes." + count);
    }
    // Since first <= last holds by now, testing last covers both ends. The SIZE_MAX of an overlong
    // number is caught here too.
    if (*last > page_count) {
      return refusal("Intervalo " + quoted(entry) + " passa da última página." + count);
    }
    // The key is the pair of numbers, not the text, so "5-5" repeats "5", while "1-3, 2-4" merely
    // overlaps.
    if (!seen.emplace(*first, *last).second) {
      return refusal("Intervalo repetido: " + quoted(entry) + "." + count);
    }
    // Tested before the push: the 500th range goes in and the 501st is refused.
    if (ranges.size() == kMaxRanges) {
      return refusal("Intervalos demais: no máximo " + std::to_string(kMaxRanges) + " de uma vez.");
    }
    pages += *last - *first + 1;
    if (pages > kMaxRangePages) {
      return refusal("Os intervalos somam mais de " + std::to_string(kMaxRangePages) + " páginas." +
                     count);
    }
    ranges.push_back({*first, *last});
  }
  return ranges;
}

std::optional<std::size_t> whole_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const std::size_t significant = text.find_first_not_of('0');
  // All zeros must return here, as substr would throw on npos below.
  if (significant == std::string_view::npos) return 0;
  // Leading zeros don't count. Nine digits stay below 10^9, so the sum below fits even a 32-bit
  // size_t.
  if (text.size() - significant > kMaxDigits) return SIZE_MAX;
  std::size_t value = 0;
  for (char c : text.substr(significant)) value = value * 10 + static_cast<std::size_t>(c - '0');
  return value;
}

std::vector<PageRange> ranges_of_every(std::size_t every, std::size_t page_count) {
  std::vector<PageRange> ranges;
  // A step of 0 gives no runs, as the loop would otherwise never advance. With 3 and 7 pages,
  // first takes 1, 4 and 7, and min cuts the last end from 9 to 7.
  for (std::size_t first = 1; every > 0 && first <= page_count; first += every) {
    ranges.push_back({first, std::min(first + every - 1, page_count)});
  }
  return ranges;
}

std::string range_member_name(PageRange range) {
  std::string name = "pagina_" + three_digits(range.first);
  if (range.last != range.first) name.append("-").append(three_digits(range.last));
  return name.append(".pdf");
}

std::string page_count_text(std::size_t page_count) {
  return std::to_string(page_count) + (page_count == 1 ? " página" : " páginas");
}

}  // namespace velmora::tools
