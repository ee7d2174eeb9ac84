// Runs of pages that the split makes into one PDF each: ranges written by the
// user ("1-3, 5, 8-10") or every N pages, and the member names they take.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace velmora::tools {

// Pages `first` to `last`, counted from 1, first <= last.
struct PageRange {
  std::size_t first = 0;
  std::size_t last = 0;
  bool operator==(const PageRange&) const = default;
};

// At most this many ranges, and pages in all of them together, in one split:
// ranges may overlap, and each one is a document of its own.
inline constexpr std::size_t kMaxRanges = 500;
inline constexpr std::size_t kMaxRangePages = 5000;

// The ranges of `text`, in the order written, for a document of `page_count`
// pages. Ranges are page numbers ("5") or two joined by a hyphen or an en dash
// ("8-10"), separated by commas or semicolons, with blanks anywhere between
// the parts. Fails with kRefused and the refusal that the page shows, which
// names the faulty range as written (its first 30 characters) and the page
// count: no ranges at all, an empty one between separators, one that is not
// numbers, one that starts at page 0, is reversed, ends past the last page or
// repeats an earlier one; and more than kMaxRanges ranges or kMaxRangePages
// pages in all.
Result<std::vector<PageRange>> parse_page_ranges(std::string_view text, std::size_t page_count);

// The number that `text` writes in ASCII digits (leading zeros allowed), or
// no value for text of anything else or none. A number of more than nine
// digits, past any page count, comes out as SIZE_MAX.
std::optional<std::size_t> whole_number(std::string_view text);

// Runs of `every` pages from page 1 on (the last may be shorter) covering a
// document of `page_count` pages; none for a document without pages.
std::vector<PageRange> ranges_of_every(std::size_t every, std::size_t page_count);

// "pagina_001-003.pdf", or "pagina_005.pdf" for a range of one page.
std::string range_member_name(PageRange range);

// "1 página", "12 páginas".
std::string page_count_text(std::size_t page_count);

}  // namespace velmora::tools
