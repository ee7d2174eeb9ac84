// Any text typed as the split's ranges, for a document of the page count its
// first byte gives: the ranges read are within the document, each of at least
// one page, none twice, within the bounds on their number and pages; or the
// refusal says why. A crash, a leak or undefined behaviour is a fault.
#include <set>
#include <utility>

#include "fuzz_support.h"
#include "tools/page_ranges.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora;
  if (size == 0) return 0;
  const std::size_t page_count = data[0] * 2;  // 0 to 510, about the split's limit
  const std::string_view text = fuzz::as_text(data + 1, size - 1);
  const Result<std::vector<tools::PageRange>> ranges = tools::parse_page_ranges(text, page_count);
  if (!ranges) {
    fuzz::check(ranges.error().kind() == ErrorKind::kRefused && !ranges.error().text().empty(),
                "a refusal says why");
    return 0;
  }
  fuzz::check(!ranges->empty(), "at least one range");
  fuzz::check(ranges->size() <= tools::kMaxRanges, "within the number of ranges");
  std::set<std::pair<std::size_t, std::size_t>> seen;
  std::size_t pages = 0;
  for (const tools::PageRange& range : *ranges) {
    fuzz::check(range.first >= 1 && range.first <= range.last && range.last <= page_count,
                "within the document", tools::range_member_name(range));
    fuzz::check(seen.emplace(range.first, range.last).second, "no range twice");
    pages += range.last - range.first + 1;
  }
  fuzz::check(pages <= tools::kMaxRangePages, "within the pages of all ranges");
  return 0;
}
