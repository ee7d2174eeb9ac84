// Any bytes uploaded as an image go through the image tool's per-image work:
// decoded from memory, scaled down to the side bound, compressed into the
// picture of one page. A bad image gives a reason and no page, never a
// failure that escapes; a page that comes out is within the bound and holds
// its data.
#include "fuzz_support.h"
#include "modules/images/image_page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora;
  const tools::PreparedPage prepared = tools::prepare_page(std::string(fuzz::as_text(data, size)));
  if (!prepared.page) {
    fuzz::check(!prepared.error.empty(), "an image without a page says why");
    fuzz::check(!prepared.resized_to, "a failed image reports no resize");
    return 0;
  }
  const tools::PageImage& page = *prepared.page;
  fuzz::check(page.pixels.width >= 1 && page.pixels.height >= 1 && page.pixels.width <= 3000 &&
                  page.pixels.height <= 3000,
              "a page image is within 3000 pixels a side");
  fuzz::check(!page.data.empty() && page.width_pt > 0 && page.height_pt > 0,
              "a page has its picture and its size");
  return 0;
}
