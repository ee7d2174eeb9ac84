// Writing page images as the pages of one PDF file.
#pragma once

#include <filesystem>
#include <vector>

#include "tools/image_page.h"
#include "tools/image_page_layout.h"
#include "util/result.h"

namespace velmora::tools {

// Writes a PDF at `path` with one page per entry of `pages`, in order, each
// page of the entry's size in points and filled by its image, or of the size
// and margin of `format` with the image placed on it (layout_page). The image data
// goes into the file as it is (JPEG data as DCTDecode, filtered rows and a
// PNG's image data as FlateDecode with their predictor). `pages` must not be empty and must
// outlive the call. Returns the failure to write the file
// (PdfOutputFile::write); qpdf's exceptions pass. A partly written file may
// then remain.
Status write_image_pdf(const std::vector<PageImage>& pages, const std::filesystem::path& path,
                       PageFormat format = {});

}  // namespace velmora::tools
