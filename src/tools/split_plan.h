// How the split divides a document: the form's `modo` and the fields that go
// with it.
#pragma once

#include <cstddef>
#include <vector>

#include "http/request.h"
#include "tools/pdf_document.h"
#include "tools/split_archive.h"
#include "util/result.h"

namespace velmora::tools {

// The fewest pages in each member of a split every N pages.
inline constexpr std::size_t kMinEvery = 2;

// The members that `form` asks for of `input`: `modo` absent, empty or
// "paginas", one per page (one_member_per_page); "intervalos", one per range of
// the field `intervalos` (parse_page_ranges), named by range_member_name;
// "cada", one per run of `cada` pages, kMinEvery to `max_every`, named the same
// way; "marcadores", one per top-level bookmark (bookmark_members). Fails
// with kRefused and the refusal that the page shows: another `modo`, a `cada`
// that is not a whole number within its bounds, ranges that cannot be used,
// and a document without bookmarks that lead to its pages.
Result<std::vector<SplitMember>> plan_split(const http::Form& form, OpenedPdf& input,
                                            std::size_t max_every);

}  // namespace velmora::tools
