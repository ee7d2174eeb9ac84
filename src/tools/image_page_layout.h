// Where an image stands on its page: the page size and margin that the image
// tool's form asks for (`tamanho`, `margem`).
#pragma once

#include "http/request.h"
#include "util/result.h"

namespace velmora::tools {

enum class PageSize {
  kImage,   // "imagem": the picture's own size
  kA4,      // "a4": 210 x 297 mm
  kLetter,  // "carta": US Letter, 8.5 x 11 in
};

struct PageFormat {
  PageSize size = PageSize::kImage;
  bool margin = false;  // 1 cm on every side
};

// A page and the picture's rectangle on it, in points, from its lower left
// corner.
struct PageLayout {
  double page_width = 0;
  double page_height = 0;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// The page for a picture seen `width` x `height` points large, in `format`.
// kImage: the picture's own size, with the margin around it when asked for.
// kA4 and kLetter: the page upright, or on its side for a picture wider than
// tall, the picture scaled up or down to fill the page within the margin
// while keeping its proportions, and centred.
PageLayout layout_page(double width, double height, PageFormat format);

// The format that `form` asks for: `tamanho` "imagem" (or none), "a4" or
// "carta"; `margem` "0" (or none) or "1". Fails with kRefused and the refusal
// that the page shows for any other value.
Result<PageFormat> page_format_from(const http::Form& form);

}  // namespace velmora::tools
