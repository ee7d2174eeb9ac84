// Splitting a document at its top-level bookmarks: one PDF per bookmark,
// from its page to the page before the next one's.
#pragma once

#include <cstddef>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <string>
#include <vector>

#include "tools/split_archive.h"

namespace velmora::tools {

// A top-level bookmark that leads to a page of the document.
struct PageBookmark {
  std::string title;     // UTF-8, as the outline gives it
  std::size_t page = 0;  // index into the document's pages
};

// The top-level bookmarks of `pdf` that lead to one of `pages` (its pages, in
// order), in outline order. Bookmarks of other actions, of no destination or
// of a page outside the document are left out. The walk stops at a loop, at
// an item of the wrong type and after 10000 items, and a broken outline gives
// the bookmarks read before it broke. Throws only when memory runs out.
std::vector<PageBookmark> page_bookmarks(QPDF& pdf, const std::vector<QPDFPageObjectHelper>& pages);

// The members of a split of `page_count` pages at `bookmarks`: taken in page
// order (bookmarks on one page keep their outline order), each holds its
// bookmark's page up to the page before the next bookmark's, the last one up
// to the end; a bookmark followed by another on its own page holds nothing and
// gives no member. Pages before the first bookmark go into "00_inicio.pdf".
// Members are named by their number, "_", the bookmark's safe title
// ("marcador" when nothing of it is left) and ".pdf": "01_Introdução.pdf",
// numbered from 01 with as many digits as the last number needs, two at
// least. No bookmarks, no members.
std::vector<SplitMember> bookmark_members(std::vector<PageBookmark> bookmarks,
                                          std::size_t page_count);

}  // namespace velmora::tools
