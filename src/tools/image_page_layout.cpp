/*
 * Turns the form's two choices into a PageFormat, and a picture's size into a page with the
 * picture's rectangle on it, in points. page_format_from checks the raw fields; layout_page takes
 * its result and validates nothing itself. Neither keeps any state.
 */
#include "tools/image_page_layout.h"

#include <algorithm>
#include <string>
#include <utility>

namespace velmora::tools {
namespace {

constexpr double kPointsPerMillimetre = 72 / 25.4;
constexpr double kMarginPoints = 10 * kPointsPerMillimetre;

// The upright sides of each paper, in points.
std::pair<double, double> paper(PageSize size) {
  if (size == PageSize::kA4) return {210 * kPointsPerMillimetre, 297 * kPointsPerMillimetre};
  return {8.5 * 72, 11 * 72};
}

}  // namespace

// For a paper size both sides must be above zero, since the scale divides by them.
PageLayout layout_page(double width, double height, PageFormat format) {
  const double margin = format.margin ? kMarginPoints : 0;
  if (format.size == PageSize::kImage) {
    return {width + 2 * margin, height + 2 * margin, margin, margin, width, height};
  }
  auto [page_width, page_height] = paper(format.size);
  // A square picture keeps the page upright.
  if (width > height) std::swap(page_width, page_height);
  const double room_width = page_width - 2 * margin;
  const double room_height = page_height - 2 * margin;
  // The smaller ratio lets both sides fit: 4000 x 3000 on A4 without margin takes 595.28 / 3000,
  // not 841.89 / 4000, and is drawn 793.7 wide.
  const double scale = std::min(room_width / width, room_height / height);
  const double drawn_width = width * scale;
  const double drawn_height = height * scale;
  return {
      page_width,  page_height, (page_width - drawn_width) / 2, (page_height - drawn_height) / 2,
      drawn_width, drawn_height};
}

Result<PageFormat> page_format_from(const http::Form& form) {
  PageFormat format;
  const std::string tamanho = form.field("tamanho").value_or("imagem");
  if (tamanho == "a4") {
    format.size = PageSize::kA4;
  } else if (tamanho == "carta") {
    format.size = PageSize::kLetter;
  } else if (tamanho != "imagem") {
    return Error(ErrorKind::kRefused, "Escolha o tamanho da página: o da imagem, A4 ou Carta.");
  }
  const std::string margem = form.field("margem").value_or("0");
  if (margem != "0" && margem != "1") {
    return Error(ErrorKind::kRefused, "Escolha a margem: sem margem ou 1 cm.");
  }
  format.margin = margem == "1";
  return format;
}

}  // namespace velmora::tools
