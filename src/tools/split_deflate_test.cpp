#include "tools/split_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace velmora::tools {
namespace {

// `length` bytes that compress, but not to nothing: words from a small set.
std::string text_of(std::size_t length, unsigned seed) {
  static const char* const kWords[] = {"página ", "fonte ", "imagem ", "/Type ", "obj\n", "0 R "};
  std::string text;
  while (text.size() < length) {
    seed = seed * 1103515245 + 12345;
    text += kWords[(seed >> 16) % 6];
    text += static_cast<char>('a' + (seed >> 8) % 26);
  }
  text.resize(length);
  return text;
}

std::string inflated(const DeflatedMember& member) {
  std::string deflate(member.deflate_size(), '\0');
  member.read_deflate(0, deflate.data(), deflate.size());
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
  stream.next_in = reinterpret_cast<Bytef*>(deflate.data());
  stream.avail_in = static_cast<uInt>(deflate.size());
  std::string out;
  char buffer[65536];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  EXPECT_EQ(status, Z_STREAM_END);
  EXPECT_EQ(stream.avail_in, 0u) << "data after the end of the stream";
  inflateEnd(&stream);
  return out;
}

// Writes `pieces` into a member through `shared`, checks that it inflates to
// exactly their bytes with their CRC-32 and size, and gives its Deflate size.
std::uint64_t check_member(const std::vector<std::string>& pieces, SharedBlocks& shared,
                           const std::string& name) {
  DeflatedMember member;
  std::string all;
  {
    MemberDeflater deflater(member, shared);
    for (const std::string& piece : pieces) {
      deflater.write(reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
      deflater.finish();  // as the writer does after every stream
      all += piece;
    }
    deflater.done();
  }
  EXPECT_EQ(inflated(member), all) << name;
  EXPECT_EQ(member.size, all.size()) << name;
  EXPECT_EQ(member.crc, crc32_z(0, reinterpret_cast<const Bytef*>(all.data()), all.size())) << name;
  return member.deflate_size();
}

TEST(MemberDeflaterTest, PagesSharingLargePiecesInflateToExactlyTheirBytes) {
  const std::string font = text_of(300000, 1);
  const std::string picture = text_of(SharedBlocks::kMinPiece, 2);
  const std::string own = text_of(200000, 3);
  // The small pieces repeat what went before the large ones, so that a
  // match reaching back across a large piece would show as wrong bytes.
  const std::vector<std::vector<std::string>> pages = {
      {"%PDF-1.3\n", font, font.substr(0, 5000), picture, "endstream", own, "%%EOF"},
      {text_of(5000, 4), picture, picture.substr(100, 4000), font, text_of(100, 5)},
      {font},
      {"", text_of(SharedBlocks::kMinPiece - 1, 6), "x"},
  };
  struct Case {
    std::string name;
    std::uint64_t max_bytes;
  };
  const Case cases[] = {{"shared", std::uint64_t{64} << 20}, {"nothing kept", 0}};
  for (const Case& c : cases) {
    SharedBlocks shared(c.max_bytes);
    for (std::size_t p = 0; p < pages.size(); ++p) {
      const std::uint64_t size =
          check_member(pages[p], shared, c.name + " page " + std::to_string(p));
      std::uint64_t raw = 0;
      for (const std::string& piece : pages[p]) raw += piece.size();
      EXPECT_LT(size, raw / 2) << c.name << " page " << p << " compresses";
    }
  }
}

}  // namespace
}  // namespace velmora::tools
