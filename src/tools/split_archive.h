// The archive of the split tool: every page of a PDF as a one-page PDF of its
// own, in one ZIP archive.
#pragma once

#include <cstddef>
#include <filesystem>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <string>

#include "tools/pdf_document.h"

namespace velmora::tools {

// The member name of page `number` (counted from 1): "pagina_007.pdf".
std::string page_member_name(std::size_t number);

// Writes to `out` a complete PDF holding only `page` of `source`, with the
// resources that the page uses, its annotations, the form fields whose
// widgets are on it (with their values), and the document's title and
// language; links to other pages are left out. Uses `source` from the calling thread only.
// `out` is finished after every stream written, as QPDFWriter does, and not
// only at the end. Throws what the writer throws, an ErrorException among it.
void write_one_page_pdf(QPDF& source, const QPDFPageObjectHelper& page, Pipeline& out);

// Writes at `archive` (which must not exist) a ZIP archive with one
// Deflate-compressed member per page of `input`, in page order, named by
// page_member_name. `input` is the usable document opened from `source_path`;
// worker threads open `source_path` again, one reader each, since a QPDF object
// must not be shared between threads. The pages being made and those waiting
// for the archive hold a few dozen pages at most, and about eight times the
// size of `source_path` (128 MiB for a smaller file), however large the pages
// are. A document without pages gives a valid archive without members.
// Nothing appears at `archive` unless the whole archive was written. Returns
// the first failure: of a page, of reopening the file, of the archive; qpdf's
// exceptions for the first page, which this thread makes, pass.
Status write_page_archive(OpenedPdf& input, const std::filesystem::path& source_path,
                          const std::filesystem::path& archive);

}  // namespace velmora::tools
