// One upload made into the image of one PDF page: decoded, scaled down to the
// side bound, and compressed the way that suits it.
#pragma once

#include <optional>
#include <string>

#include "modules/images/image_orientation.h"
#include "modules/images/pixel_size.h"

namespace velmora::tools {

enum class PageEncoding {
  kDct,    // `data` is a JPEG file
  kFlate,  // `data` is a zlib stream of RGB rows, each after a PNG "Up" filter byte
  kPng,    // `data` is a PNG's image data: rows of `colors` bands, each after its filter byte
};

// The picture of one page: 8-bit samples of `pixels` as stored, `colors` of
// them a pixel (3, RGB; 1, grey, only for kPng), turned as `orientation`
// says (image_orientation.h) and shown on a page of `width_pt` x `height_pt`
// points that it fills: the sides of the picture as it is seen.
struct PageImage {
  PixelSize pixels;
  int orientation = kUpright;
  double width_pt = 0;
  double height_pt = 0;
  PageEncoding encoding = PageEncoding::kFlate;
  int colors = 3;
  std::string data;
};

// Why an upload gave no page.
enum class PageFailure {
  kDamaged,     // an image the decoder cannot read, or cannot make into a page
  kNotAnImage,  // content of no format the decoder reads
};

struct PreparedPage {
  std::optional<PageImage> page;        // no value when the upload failed
  std::optional<PixelSize> resized_to;  // set when the image was scaled down
  std::string error;                    // why there is no page
  PageFailure failure = PageFailure::kDamaged;
};

// Decodes `content`, scales it down when a side is over max_size, and
// compresses it. A JPEG that keeps its size and has three channels is kept
// byte for byte, and so is the image data of a PNG that keeps its size and
// that PDF can hold as it is (see png_image_data.h); other lossily coded
// content (JPEG, lossy WebP: photos) is encoded again as JPEG at high quality;
// everything else (screenshots, drawings, other PNG) is kept lossless with
// Flate.
// The page is one point per pixel unless the file records its resolution, and
// then the size the file would print at; an orientation tag turns the page,
// never the pixels, so a JPEG kept as it is stays the upload's bytes. Never throws for a bad image:
// the reason is in `error`, and a failure of any kind leaves `resized_to` empty. A JPEG kept as it
// is becomes the page's data without a copy. Safe to call from several threads at once.
PreparedPage prepare_page(std::string content);

}  // namespace velmora::tools
