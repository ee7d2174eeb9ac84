// Writing an opened document itself, with all it carries beside its pages.
#pragma once

#include <filesystem>
#include <functional>
#include <qpdf/QPDFWriter.hh>

#include "tools/pdf_document.h"
#include "util/result.h"

namespace velmora::tools {

// Writes `input` at `result` as it is, with all it carries beside its pages
// (outline, form with its values, document information and metadata, page
// labels, names, viewer preferences, structure tree, optional content,
// attachments); `configure` sets the writer's encryption. Its page tree is
// written as the list of pages qpdf read, the pages every viewer shows. A
// damaged document that qpdf opened but cannot write whole gives its pages
// alone, each with what it refers to, in a new document. Returns
// write_pdf_file's failure, and lets qpdf's exceptions pass; either way
// nothing is left at `result`.
Status write_whole_document(OpenedPdf& input, const std::filesystem::path& result,
                            const std::function<void(QPDFWriter&)>& configure);

}  // namespace velmora::tools
