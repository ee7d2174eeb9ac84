// PDF documents as the PDF tools use them: opening an upload and telling an
// encrypted or damaged file from a usable one, copying pages from one document
// into another, and writing a document to the work folder.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.h"

namespace velmora::tools {

// A usable document as open_pdf gives it.
struct OpenedPdf {
  std::shared_ptr<QPDF> pdf;
  std::vector<QPDFPageObjectHelper> pages;  // in page order
};

// What open_pdf gives: a usable document, or the failure that stopped it.
// encrypted() tells a document that carries encryption, which the tools
// refuse in words of their own, from a damaged one; both fail with kInvalid.
class [[nodiscard]] OpenPdfResult : public Result<OpenedPdf> {
 public:
  OpenPdfResult(OpenedPdf pdf) : Result(std::move(pdf)) {}
  OpenPdfResult(Error damaged) : Result(std::move(damaged)) {}
  // The failure of a PDF that carries encryption.
  static OpenPdfResult encrypted_pdf();

  // Whether the PDF failed for its encryption; never when ok().
  bool encrypted() const { return encrypted_; }

 private:
  bool encrypted_ = false;
};

// Opens the PDF at `path`. Never throws for a file that cannot be used: a file
// that needs a password, or opens but carries any encryption (also one that
// opens without a password), fails as encrypted(), unless `password` (as
// typed: see password_candidates) is its user or owner password, and then qpdf
// decrypts it as it is read; a damaged file fails with
// kInvalid and a text that says why: one that cannot be read, one that could
// only be read by reconstructing it and comes out without pages (a well-formed
// PDF without pages is usable), and one whose pages chain objects more than a
// thousand deep, which qpdf could only copy by recursing past the end of the
// thread's stack. The document's warnings are kept off the console, and its
// streams are read from the file in one piece (read_streams_whole).
// A file that is not there any more (taken away after it was saved) fails
// with kNotFound, which the tools answer as the request's failure rather than
// as a damaged file. Throws std::bad_alloc when memory runs out. The returned
// document belongs to the caller's thread: a QPDF object must never be used
// by two threads.
OpenPdfResult open_pdf(const std::filesystem::path& path, std::string_view password = {});

// open_pdf for each path (with `password`), on up to worker_threads() threads, in the order
// given. Each document is read by one thread and handed over once all are read;
// running out of memory on one makes it fail with kInvalid and that failure's
// text. The kNotFound error of the first missing file in the order given,
// once all threads are done.
Result<std::vector<OpenPdfResult>> open_pdfs(const std::vector<std::filesystem::path>& paths,
                                             std::string_view password = {});

enum class FormFields {
  kDrop,  // widgets stay as annotations; nothing at document level is copied
  kKeep,  // the pages' fields (with their values) join the target's interactive
          // form, each with only its widgets that are on the target's pages
};

// Appends `pages` (pages of `source`, in the order given) to the end of
// `target`, each with everything that it refers to. Links from one of these
// pages to another keep their destination; links to any other page become null
// destinations. Page contents are copied lazily: `source` must stay open until
// `target` has been written. `source`'s page objects are changed (inherited
// attributes are pushed down to each page). Returns the copies in `target`, one
// for each of `pages` in the same order. All or nothing: throws on failure,
// and then none of `pages` is in `target`'s page tree and no form field of
// them joined its form.
std::vector<QPDFObjectHandle> append_pages(QPDF& target, QPDF& source,
                                           const std::vector<QPDFPageObjectHelper>& pages,
                                           FormFields fields);

// A new empty document whose warnings stay off the console.
std::shared_ptr<QPDF> new_empty_pdf();

// Writes `pdf` to `target` through a temporary file beside it, which is renamed
// to `target` once complete, so that no reader ever meets a half-written file
// and nothing that is still being read is overwritten. `configure` may set
// writer options (encryption). Returns the failure to write or rename the
// file (PdfOutputFile::write); qpdf's exceptions for a document it cannot
// write pass. The temporary file is removed either way.
Status write_pdf_file(QPDF& pdf, const std::filesystem::path& target,
                      const std::function<void(QPDFWriter&)>& configure = {});

}  // namespace velmora::tools
