#include "modules/images/image_orientation.h"

#include <gtest/gtest.h>

#include "modules/images/test_images.h"

namespace velmora::tools {
namespace {

using testing::exif_orientation;
using testing::with_orientation;

TEST(OrientationTag, IsReadFromEveryFormatThatCarriesOne) {
  const vips::VImage image = testing::quarters_image(16, 8);
  for (const char* suffix : {".jpg[Q=90,strip]", ".png", ".webp[lossless,strip]", ".tif"}) {
    for (int value = 1; value <= 8; ++value) {
      EXPECT_EQ(orientation_tag(with_orientation(image, suffix, value)), value)
          << suffix << " " << value;
    }
    // Values outside 1 to 8 count as none.
    for (int value : {0, 9, 0xFFFF}) {
      EXPECT_EQ(orientation_tag(with_orientation(image, suffix, value)), kUpright)
          << suffix << " " << value;
    }
  }
  EXPECT_EQ(orientation_tag(testing::encoded(image, ".jpg[strip]")), kUpright);
  EXPECT_EQ(orientation_tag(testing::encoded(image, ".png")), kUpright);
  EXPECT_EQ(orientation_tag(testing::bmp_file(4, 4, 1, 2, 3)), kUpright);
}

TEST(OrientationTag, ReadsBothByteOrdersAndBigTiff) {
  EXPECT_EQ(orientation_tag(exif_orientation(6, false)), 6);
  EXPECT_EQ(orientation_tag(exif_orientation(6, true)), 6);
  // BigTIFF: 8-byte offsets and counts, 20-byte entries.
  std::string big("II\x2B\0\x08\0\0\0", 8);
  big += std::string("\x10\0\0\0\0\0\0\0", 8);  // first IFD at 16
  big += std::string("\x01\0\0\0\0\0\0\0", 8);  // one entry
  big += std::string("\x12\x01\x03\0\x01\0\0\0\0\0\0\0\x08\0\0\0\0\0\0\0", 20);
  EXPECT_EQ(orientation_tag(big), 8);
}

TEST(OrientationTag, CutOrLyingHeadersCountAsNone) {
  const std::string tiff = exif_orientation(6);
  // The value ends at byte 20; what follows it is not needed.
  for (std::size_t cut = 0; cut < tiff.size(); ++cut) {
    EXPECT_EQ(orientation_tag(tiff.substr(0, cut)), cut < 20 ? kUpright : 6) << cut;
  }
  const std::string jpeg = with_orientation(testing::quarters_image(16, 8), ".jpg[Q=90,strip]", 6);
  for (std::size_t cut = 0; cut < 40; ++cut) {
    const int value = orientation_tag(jpeg.substr(0, cut));
    EXPECT_TRUE(value == kUpright || value == 6) << cut;
  }
  // A first IFD past the end; more entries counted than there are, which
  // still finds the one there; a segment longer than the file.
  std::string far = tiff;
  far[4] = '\xFF';
  EXPECT_EQ(orientation_tag(far), kUpright);
  std::string many = tiff;
  many[8] = '\xFF';
  many[9] = '\xFF';
  EXPECT_EQ(orientation_tag(many), 6);
  std::string long_segment = jpeg;
  long_segment[4] = '\xFF';
  EXPECT_EQ(orientation_tag(long_segment), kUpright);
}

}  // namespace
}  // namespace velmora::tools
