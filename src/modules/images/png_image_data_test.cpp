/*
 * Builds small PNGs byte by byte and feeds them to png_image_data. The helpers nest: rows makes
 * filtered scanlines, deflated compresses them, and chunk frames the result with its length and
 * checksum, so each test can spoil one property and keep the rest valid. One test covers files
 * whose compressed data is taken over unchanged, the other those that must give no value.
 */
#include "modules/images/png_image_data.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::tools {
namespace {

std::string be32(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

// The checksum covers type and body but not the length. It is computed for whatever body is
// passed, so damaged image data still arrives in a chunk that passes the checksum test.
std::string chunk(const std::string& type, const std::string& body) {
  const std::string typed = type + body;
  const auto crc =
      crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
  return be32(static_cast<std::uint32_t>(body.size())) + typed +
         be32(static_cast<std::uint32_t>(crc));
}

// The two zero bytes are the compression and filter methods, which must be 0 to be accepted; the
// body comes to the 13 bytes the reader insists on.
std::string ihdr(int width, int height, int depth, int colour, int interlace = 0) {
  return chunk("IHDR", be32(width) + be32(height) + static_cast<char>(depth) +
                           static_cast<char>(colour) + std::string(2, '\0') +
                           static_cast<char>(interlace));
}

std::string deflated(const std::string& raw) {
  // compressBound gives the worst case; compress then sets size to the length really written, and
  // the string is cut to it. Leftover zeros would count as data after the stream.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  out.resize(size);
  return out;
}

// `rows` rows of a width x `colors` image, each with filter byte `filter`
// and a gradient after it.
std::string rows(int width, int rows, int colors, char filter = 1) {
  // Each row takes width * colors + 1 bytes, so rows(5, 4, 3) gives 4 * 16 = 64.
  std::string raw;
  for (int y = 0; y < rows; ++y) {
    raw += filter;
    for (int x = 0; x < width * colors; ++x) raw += static_cast<char>(x + y);
  }
  return raw;
}

const std::string kSignature = "\x89PNG\r\n\x1A\n";
const std::string kEnd = chunk("IEND", "");

TEST(PngImageDataTest, TakesTheImageDataOfEightBitGreyAndRgb) {
  const std::string rgb_data = deflated(rows(5, 4, 3));
  // gAMA is ancillary and must be skipped, and the image data is split after 7 bytes to show that
  // consecutive IDAT bodies are joined without a gap.
  const std::string rgb = kSignature + ihdr(5, 4, 8, 2) + chunk("gAMA", be32(45455)) +
                          chunk("IDAT", rgb_data.substr(0, 7)) + chunk("IDAT", rgb_data.substr(7)) +
                          kEnd;
  const std::optional<PngImageData> taken = png_image_data(rgb);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->width, 5);
  EXPECT_EQ(taken->height, 4);
  EXPECT_EQ(taken->colors, 3);
  EXPECT_EQ(taken->zlib, rgb_data);

  // Filter type 4 is the highest one accepted.
  const std::string grey_data = deflated(rows(3, 2, 1, 4));
  const std::optional<PngImageData> grey =
      png_image_data(kSignature + ihdr(3, 2, 8, 0) + chunk("IDAT", grey_data) + kEnd);
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->colors, 1);
  EXPECT_EQ(grey->zlib, grey_data);
}

TEST(PngImageDataTest, LeavesToTheDecoderWhatPdfCannotHoldOrWhatIsNotSound) {
  const std::string data = deflated(rows(5, 4, 3));
  const std::string good = kSignature + ihdr(5, 4, 8, 2) + chunk("IDAT", data) + kEnd;
  // The unspoiled file has to pass first; otherwise the rejections below would prove nothing.
  ASSERT_TRUE(png_image_data(good));
  std::string bad_checksum = good;
  // Counting back over IEND and 6 more bytes passes the 4 checksum bytes and lands in the IDAT
  // body, which then no longer matches its stored checksum.
  bad_checksum[bad_checksum.size() - kEnd.size() - 6] ^= 1;
  // A zlib stream ends with a 4-byte Adler-32. Without it all rows still inflate, but the end of
  // the stream is never reported.
  std::string no_adler = data.substr(0, data.size() - 4);
  struct Case {
    std::string name;
    std::string content;
  };
  // Image data in the alpha, palette and 16-bit cases fits the declared format, so the header
  // alone rules them out. "a row short" drops just the first byte, leaving 63 of 64; the bytes now
  // at the row starts are 0, 1, 2 and 3, all valid filter types, so only the length gives it away.
  // "a row too many" inflates to 80 bytes instead of 64.
  const Case cases[] = {
      {"alpha", kSignature + ihdr(5, 4, 8, 6) + chunk("IDAT", deflated(rows(5, 4, 4))) + kEnd},
      {"grey and alpha",
       kSignature + ihdr(5, 4, 8, 4) + chunk("IDAT", deflated(rows(5, 4, 2))) + kEnd},
      {"palette", kSignature + ihdr(5, 4, 8, 3) + chunk("PLTE", std::string(6, '\x7F')) +
                      chunk("IDAT", deflated(rows(5, 4, 1))) + kEnd},
      {"16 bits", kSignature + ihdr(5, 4, 16, 2) + chunk("IDAT", deflated(rows(5, 4, 6))) + kEnd},
      {"interlaced", kSignature + ihdr(5, 4, 8, 2, 1) + chunk("IDAT", data) + kEnd},
      {"transparent colour", kSignature + ihdr(5, 4, 8, 2) + chunk("tRNS", std::string(6, '\0')) +
                                 chunk("IDAT", data) + kEnd},
      {"unknown critical chunk",
       kSignature + ihdr(5, 4, 8, 2) + chunk("ZZZZ", "") + chunk("IDAT", data) + kEnd},
      {"a chunk between image data chunks",
       kSignature + ihdr(5, 4, 8, 2) + chunk("IDAT", data.substr(0, 5)) + chunk("tEXt", "a") +
           chunk("IDAT", data.substr(5)) + kEnd},
      {"bad chunk checksum", bad_checksum},
      {"cut short", good.substr(0, good.size() / 2)},
      {"no end chunk", good.substr(0, good.size() - kEnd.size())},
      {"unknown filter type",
       kSignature + ihdr(5, 4, 8, 2) + chunk("IDAT", deflated(rows(5, 4, 3, 5))) + kEnd},
      {"a row short",
       kSignature + ihdr(5, 4, 8, 2) + chunk("IDAT", deflated(rows(5, 4, 3).substr(1))) + kEnd},
      {"a row too many",
       kSignature + ihdr(5, 4, 8, 2) + chunk("IDAT", deflated(rows(5, 5, 3))) + kEnd},
      {"stream without its checksum",
       kSignature + ihdr(5, 4, 8, 2) + chunk("IDAT", no_adler) + kEnd},
      {"data after the stream", kSignature + ihdr(5, 4, 8, 2) + chunk("IDAT", data + "x") + kEnd},
      {"no image data", kSignature + ihdr(5, 4, 8, 2) + kEnd},
      {"not a png", "GIF89a"},
  };
  for (const Case& c : cases) EXPECT_FALSE(png_image_data(c.content)) << c.name;
}

}  // namespace
}  // namespace velmora::tools
