// The compressed image data of a PNG that a PDF page can hold as it is.
//
// PDF's Flate filter with the PNG predictors reads the rows of an 8-bit grey
// or RGB PNG without transparency straight from its IDAT chunks, so such a
// file needs neither decoding nor compressing again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::tools {

struct PngImageData {
  int width = 0;
  int height = 0;
  int colors = 3;    // 1 for grey, 3 for RGB; 8 bits each
  std::string zlib;  // the IDAT chunks' data joined: rows, each after its filter byte
};

// The image data of PNG `content` when it is an 8-bit grey or RGB image, not
// interlaced, without a transparent colour, and whole and sound: every chunk
// to IEND with its checksum right, no critical chunk the format does not
// know, and image data that inflates to exactly the rows the header promises,
// each with a filter byte PNG defines, up to the end of the stream and its
// checksum. No value for anything else, which is then decoded instead.
std::optional<PngImageData> png_image_data(std::string_view content);

}  // namespace velmora::tools
