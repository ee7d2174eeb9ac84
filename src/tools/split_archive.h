// The archive of the split tool: the pages of a PDF as PDFs of their own, one
// page each or in runs, in one ZIP archive.
#pragma once

#include <cstddef>
#include <filesystem>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <string>
#include <string_view>
#include <vector>

#include "tools/pdf_document.h"

namespace velmora::tools {

// The member name of page `number` (counted from 1): "pagina_007.pdf".
std::string page_member_name(std::size_t number);

// One member of a split's archive: its name and its pages, as indices into
// the document's pages, in the order they take in the member.
struct SplitMember {
  std::string name;
  std::vector<std::size_t> pages;
};

// One member per page of a document of `page_count` pages, in page order,
// each named by page_member_name.
std::vector<SplitMember> one_member_per_page(std::size_t page_count);

// Writes to `out` a complete PDF holding only `pages` (pages of `source`, in
// that order), with the resources that they use, their annotations, the form
// fields whose widgets are on them (with their values), and the document's
// title and language; links between them keep their destination, and links to
// other pages are left out. Uses `source` from the calling thread only.
// `out` is finished after every stream written, as QPDFWriter does, and not
// only at the end. Throws what the writer throws, an ErrorException among it.
void write_pages_pdf(QPDF& source, const std::vector<QPDFPageObjectHelper>& pages, Pipeline& out);

// Writes at `archive` (which must not exist) a ZIP archive with one
// Deflate-compressed member for each of `members`, in their order, under its
// name, each the PDF of its pages of `input` (write_pages_pdf). `input` is the
// usable document opened from `source_path`, with `password` when it needed
// one; worker threads open `source_path` again, one reader each, since a QPDF
// object must not be shared between threads. The members being made and those
// waiting for the archive hold a few dozen members at most, and about eight
// times the size of `source_path` (128 MiB for a smaller file), however large
// they are. No members give a valid archive without members. Nothing appears
// at `archive` unless the whole archive was written. Returns the first
// failure: of a member, of reopening the file, of the archive; qpdf's
// exceptions for the first member, which this thread makes, pass.
Status write_page_archive(OpenedPdf& input, const std::filesystem::path& source_path,
                          const std::filesystem::path& archive,
                          const std::vector<SplitMember>& members, std::string_view password = {});

// write_page_archive with one member per page of `input`.
Status write_page_archive(OpenedPdf& input, const std::filesystem::path& source_path,
                          const std::filesystem::path& archive);

}  // namespace velmora::tools
