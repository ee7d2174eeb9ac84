/*
 * Turns a PDF's outline into the page ranges and file names of a split, in two steps that share no
 * state. page_bookmarks walks the linked outline items and keeps those whose destination resolves
 * to a known page, matched by object identity. bookmark_members then works on plain numbers: it
 * sorts by page, folds bookmarks on one page into one run and names a member for each run. Page
 * indexes count from zero, and both ends of a run belong to it.
 */
#include "tools/split_bookmarks.h"

#include <algorithm>
#include <exception>
#include <map>
#include <new>
#include <optional>
#include <set>

#include "tools/pdf_destinations.h"
#include "util/safe_filename.h"

namespace velmora::tools {
namespace {

// Real outlines have a few dozen top-level bookmarks; a walk past this many
// is a damaged or hostile file.
constexpr std::size_t kMaxTopLevelItems = 10000;

// The page that the bookmark `item` leads to, or no value.
std::optional<std::size_t> page_of(Destinations& destinations, const QPDFObjectHandle& item,
                                   const std::map<QPDFObjGen, std::size_t>& page_index) {
  QPDFObjectHandle destination = destinations.of_bookmark(item);
  if (!destination.isArray() || destination.getArrayNItems() < 1) return std::nullopt;
  QPDFObjectHandle page = destination.getArrayItem(0);
  // A page given as a plain number instead of a reference has no object identity to look up, so
  // such a bookmark is left out.
  if (!page.isIndirect()) return std::nullopt;
  auto found = page_index.find(page.getObjGen());
  if (found == page_index.end()) return std::nullopt;
  return found->second;
}

std::string numbered(std::size_t number, std::size_t digits) {
  std::string text = std::to_string(number);
  // Pads but never cuts: 7 with two digits gives "07", while 100 stays "100".
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  return text;
}

}  // namespace

std::vector<PageBookmark> page_bookmarks(QPDF& pdf,
                                         const std::vector<QPDFPageObjectHelper>& pages) {
  std::vector<PageBookmark> bookmarks;
  try {
    std::map<QPDFObjGen, std::size_t> page_index;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      // A page listed twice leads to its first place.
      page_index.emplace(pages[i].getObjectHandle().getObjGen(), i);
    }
    QPDFObjectHandle outlines = pdf.getRoot().getKey("/Outlines");
    if (!outlines.isDictionary()) return bookmarks;
    Destinations destinations(pdf);
    std::set<QPDFObjGen> seen;
    std::size_t walked = 0;
    for (QPDFObjectHandle item = outlines.getKey("/First");
         item.isDictionary() && ++walked <= kMaxTopLevelItems; item = item.getKey("/Next")) {
      // Direct items have no object number to remember, so for them only the walk limit ends a
      // loop.
      if (item.isIndirect() && !seen.insert(item.getObjGen()).second) break;
      std::optional<std::size_t> page = page_of(destinations, item, page_index);
      if (!page) continue;
      QPDFObjectHandle title = item.getKey("/Title");
      bookmarks.push_back({title.isString() ? title.getUTF8Value() : std::string(), *page});
    }
  } catch (const std::bad_alloc&) {
    // Must come before the handler for std::exception, its base class, which would otherwise turn
    // running out of memory into a short list.
    throw;
  } catch (const std::exception&) {
    // What was read before the damage stays.
  }
  return bookmarks;
}

std::vector<SplitMember> bookmark_members(std::vector<PageBookmark> bookmarks,
                                          std::size_t page_count) {
  std::stable_sort(bookmarks.begin(), bookmarks.end(),
                   [](const PageBookmark& a, const PageBookmark& b) { return a.page < b.page; });
  struct Run {
    std::string title;
    std::size_t first;
    std::size_t last;
  };
  std::vector<Run> runs;
  for (std::size_t i = 0; i < bookmarks.size(); ++i) {
    const std::size_t first = bookmarks[i].page;
    // Only the last bookmark on a page passes. Pages 0, 0, 1 in a two-page document skip the first
    // and give the runs 0-0 and 1-1.
    if (i + 1 < bookmarks.size() && bookmarks[i + 1].page == first) continue;
    // The subtraction cannot wrap: after the sort and the check above, the next bookmark's page is
    // greater than `first`.
    const std::size_t last = i + 1 < bookmarks.size() ? bookmarks[i + 1].page - 1 : page_count - 1;
    runs.push_back({bookmarks[i].title, first, last});
  }
  std::vector<SplitMember> members;
  if (runs.empty()) return members;
  const std::size_t digits = std::max<std::size_t>(2, std::to_string(runs.size()).size());
  auto pages_of = [](std::size_t first, std::size_t last) {
    std::vector<std::size_t> pages;
    for (std::size_t page = first; page <= last; ++page) pages.push_back(page);
    return pages;
  };
  if (runs.front().first > 0) {
    members.push_back({numbered(0, digits) + "_inicio.pdf", pages_of(0, runs.front().first - 1)});
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // Equal titles still give different names, because the number in front differs.
    std::string title = secure_filename(runs[i].title);
    if (title.empty()) title = "marcador";
    members.push_back(
        {numbered(i + 1, digits) + "_" + title + ".pdf", pages_of(runs[i].first, runs[i].last)});
  }
  return members;
}

}  // namespace velmora::tools
