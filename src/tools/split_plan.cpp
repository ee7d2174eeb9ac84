/*
 * Turns the split form into a list of members, each a name and the pages it takes. The mode picks
 * how pages are grouped; explicit ranges and runs of N pages both become PageRange values and
 * share one conversion, so they are named alike. Input that cannot be used comes back as an error
 * instead of a list.
 */
#include "tools/split_plan.h"

#include <string>

#include "output/tool_frame.h"
#include "tools/page_ranges.h"
#include "tools/split_bookmarks.h"
#include "util/unicode_text.h"

namespace velmora::tools {
namespace {

using output::refusal;

std::vector<SplitMember> range_members(const std::vector<PageRange>& ranges) {
  std::vector<SplitMember> members;
  members.reserve(ranges.size());
  for (const PageRange& range : ranges) {
    SplitMember member{range_member_name(range), {}};
    // Ranges count pages from 1 and include both ends, while members hold indexes from 0: the
    // range 3 to 5 gives 2, 3, 4. A page in two ranges goes into both members.
    for (std::size_t page = range.first; page <= range.last; ++page) {
      member.pages.push_back(page - 1);
    }
    members.push_back(std::move(member));
  }
  return members;
}

}  // namespace

Result<std::vector<SplitMember>> plan_split(const http::Form& form, OpenedPdf& input,
                                            std::size_t max_every) {
  const std::string modo = form.field("modo").value_or("");
  const std::size_t page_count = input.pages.size();
  if (modo.empty() || modo == "paginas") return one_member_per_page(page_count);
  if (modo == "intervalos") {
    Result<std::vector<PageRange>> ranges =
        parse_page_ranges(form.field("intervalos").value_or(""), page_count);
    if (!ranges) return ranges.error();
    return range_members(*ranges);
  }
  if (modo == "cada") {
    // Text that is missing or not a number becomes 0, which is below kMinEvery, so one refusal
    // covers bad text and numbers out of bounds.
    const std::size_t every =
        whole_number(trim_unicode(form.field("cada").value_or(""))).value_or(0);
    if (every < kMinEvery || every > max_every) {
      return refusal("O número de páginas por arquivo deve ser de " + std::to_string(kMinEvery) +
                     " a " + std::to_string(max_every) + ".");
    }
    return range_members(ranges_of_every(every, page_count));
  }
  if (modo == "marcadores") {
    std::vector<SplitMember> members =
        bookmark_members(page_bookmarks(*input.pdf, input.pages), page_count);
    if (members.empty()) return refusal("Este PDF não tem marcadores.");
    return members;
  }
  return refusal(
      "Escolha como separar: uma página por arquivo, intervalos, a cada N páginas ou marcadores.");
}

}  // namespace velmora::tools
