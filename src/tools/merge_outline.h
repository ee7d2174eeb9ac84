// The outline (bookmarks) of a merged document: one bookmark per merged file,
// named after it, with that file's own bookmarks under it, their destinations
// moved to the file's pages in the merged document.
#pragma once

#include <cstddef>
#include <map>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::tools {

// A source page (by its object in the source) to its copy in the result.
using PageMap = std::map<QPDFObjGen, QPDFObjectHandle>;

// One file whose pages went into the result.
struct MergedFile {
  std::string title;  // of its bookmark, UTF-8
  QPDF* source;       // the file as opened; read while the outline is made
  // Its first page in the result; uninitialized when the file has no pages.
  QPDFObjectHandle first_page;
  PageMap pages;  // every page of it that is in the result
};

// `source_pages` (pages of `source`) and `copies`, their copies in the result
// in the same order, as a MergedFile titled `title`.
MergedFile merged_file(std::string title, QPDF& source,
                       const std::vector<QPDFPageObjectHelper>& source_pages,
                       const std::vector<QPDFObjectHandle>& copies);

// The bookmark title of a file from its client-side name: the name without a
// final ".pdf" in any letter case.
std::string bookmark_title(std::string_view client_name);

// `utf8` as a PDF text string: as it is when it is printable ASCII, otherwise
// UTF-16BE with a byte-order mark. Invalid UTF-8 is read as U+FFFD.
QPDFObjectHandle pdf_text_string(std::string_view utf8);

// A file whose own outline was left out, and why (Portuguese, for the console).
struct OutlineDamage {
  std::size_t file;  // index into the files given
  std::string reason;
};

// Gives `target` an outline of one closed bookmark per file of `files`, in
// that order, pointing to its first page, with the file's own outline under
// it (explicit destinations, GoTo actions and named destinations moved to the
// result's pages; other actions dropped; a destination outside the result
// left empty), and makes the document open with the bookmarks shown. A file
// whose outline loops, nests deeper than 64 levels, holds more than 10000
// bookmarks, has items of the wrong type or cannot be read gets its file
// bookmark only, and is named in the result. Replaces any outline `target`
// had. Throws only when memory runs out or `target` cannot take new objects.
std::vector<OutlineDamage> add_merge_outline(QPDF& target, const std::vector<MergedFile>& files);

}  // namespace velmora::tools
