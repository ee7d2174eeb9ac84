/*
 * Checks the stream decoders by coding data with small encoders written here and comparing what
 * comes back, and by decoding short byte strings worked out by hand. feed() cuts the coded data
 * into pieces, so that rows and LZW codes split between write() calls are covered too, and then
 * finishes the decoder. Each decoder writes into a Pl_String that fills `out`, which is complete
 * only after that finish.
 */
#include "tools/stream_decoders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <qpdf/Pl_String.hh>
#include <string>

namespace velmora::tools {
namespace {

// Feeds `data` to `decoder` in pieces of `piece` bytes and finishes it.
void feed(Pipeline& decoder, const std::string& data, std::size_t piece) {
  for (std::size_t at = 0; at < data.size(); at += piece) {
    decoder.write(reinterpret_cast<const unsigned char*>(data.data()) + at,
                  std::min(piece, data.size() - at));
  }
  decoder.finish();
}

// Rows of `row_bytes` of varied bytes.
std::string sample_rows(std::size_t rows, std::size_t row_bytes) {
  std::string out;
  for (std::size_t i = 0; i < rows * row_bytes; ++i) {
    // The second term shifts the pattern from row to row, on top of the step along the row.
    out += static_cast<char>((i * 37 + i / row_bytes * 11) % 256);
  }
  return out;
}

// `raw` with every row PNG-filtered by `filter` (as encoders compute it:
// from the original bytes), its filter byte first.
std::string png_filtered(const std::string& raw, std::size_t row_bytes, std::size_t bpp,
                         int filter) {
  auto at = [&](std::size_t row, std::size_t i) -> int {
    return static_cast<unsigned char>(raw[row * row_bytes + i]);
  };
  std::string out;
  for (std::size_t row = 0; row * row_bytes < raw.size(); ++row) {
    out += static_cast<char>(filter);
    for (std::size_t i = 0; i < row_bytes; ++i) {
      const int left = i >= bpp ? at(row, i - bpp) : 0;
      const int up = row > 0 ? at(row - 1, i) : 0;
      const int upper_left = row > 0 && i >= bpp ? at(row - 1, i - bpp) : 0;
      int predicted = 0;
      if (filter == 1) predicted = left;
      if (filter == 2) predicted = up;
      if (filter == 3) predicted = (left + up) / 2;
      if (filter == 4) {
        const int p = left + up - upper_left;
        const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upper_left);
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upper_left;
      }
      // The cast keeps the difference modulo 256, and the decoder's addition wraps the same way: 5
      // after 250 is stored as 11, and 250 + 11 gives 5 again.
      out += static_cast<char>(at(row, i) - predicted);
    }
  }
  return out;
}

TEST(StreamDecodersTest, PngPredictorsGiveTheRowsBackInAnyPieces) {
  const PredictorRows rows{5, 3, 8};  // 15 bytes a row, 3 a pixel
  const std::string raw = sample_rows(6, 15);
  for (int filter = 0; filter <= 4; ++filter) {
    // A coded row has 16 bytes, so pieces of 7 straddle rows and 1000 brings all six rows at once.
    for (std::size_t piece : {1u, 7u, 1000u}) {
      std::string out;
      Pl_String sink("out", nullptr, out);
      PngPredictorDecoder decoder(&sink, rows);
      feed(decoder, png_filtered(raw, 15, 3, filter), piece);
      EXPECT_EQ(out, raw) << "filter " << filter << ", pieces of " << piece;
    }
  }
}

TEST(StreamDecodersTest, APngRowCutShortIsCompletedWithZeros) {
  std::string out;
  Pl_String sink("out", nullptr, out);
  PngPredictorDecoder decoder(&sink, {4, 1, 8});
  // The second row has filter 2 and a single byte, 1. Padded to 1 0 0 0 and added to the row
  // above, 1 2 3 4, it gives 2 2 3 4. The length is given because the data starts with a zero
  // byte.
  feed(decoder, std::string("\x00\x01\x02\x03\x04\x02\x01", 7), 100);
  EXPECT_EQ(out, std::string("\x01\x02\x03\x04\x02\x02\x03\x04", 8));
}

TEST(StreamDecodersTest, TiffPredictorAddsEachComponentToTheOneOnItsLeft) {
  struct Case {
    PredictorRows rows;
    std::string coded;
    std::string decoded;
  } cases[] = {
      {{3, 2, 8},
       std::string("\x10\x20\x01\x02\xFF\x01", 6),
       std::string("\x10\x20\x11\x22\x10\x23", 6)},
      {{2, 1, 16}, std::string("\x01\xFF\x00\x02", 4), std::string("\x01\xFF\x02\x01", 4)},
  };
  // In the 8-bit case the last pixel wraps: 0xFF + 0x11 gives 0x10, and 0x01 + 0x22 gives 0x23. In
  // the 16-bit case 0x01FF + 0x0002 carries into the high byte, 0x0201.
  for (const Case& c : cases) {
    std::string out;
    Pl_String sink("out", nullptr, out);
    TiffPredictorDecoder decoder(&sink, c.rows);
    feed(decoder, c.coded, 1);
    EXPECT_EQ(out, c.decoded) << c.rows.bits << "-bit";
  }
}

// PDF's LZW coding of `data`, with or without the early change, with a clear
// code before the table fills.
std::string lzw_coded(const std::string& data, bool early) {
  std::string out;
  std::uint64_t bits = 0;
  int count = 0;
  unsigned next = 258;
  // The width the decoder reads the next code at: it makes each entry one
  // code after the encoder, and widens one code early with `early`.
  auto put = [&](unsigned code) {
    // When this code is read, the decoder's newest entry is next - 2. With `early`, next = 512
    // gives 511 and so 10 bits, matching the decoder, which widens after adding 510.
    const unsigned made = next - 2 + (early ? 1 : 0);
    const int width = 9 + (made >= 511) + (made >= 1023) + (made >= 2047);
    bits = bits << width | code;
    count += width;
    while (count >= 8) {
      count -= 8;
      out += static_cast<char>(bits >> count);
    }
  };
  std::map<std::string, unsigned> table;
  auto code_of = [&](const std::string& s) {
    return s.size() == 1 ? static_cast<unsigned char>(s[0]) : table.at(s);
  };
  put(256);
  std::string current;
  for (char c : data) {
    if (!current.empty() && table.count(current + c) == 0) {
      put(code_of(current));
      table[current + c] = next++;
      // Clearing at 4000 stays below the decoder's limit of 4096 codes. The clear code goes out
      // before `next` is reset, because the decoder still reads it at the old width.
      if (next == 4000) {
        put(256);
        table.clear();
        next = 258;
      }
      current.clear();
    }
    current += c;
  }
  // Needs `data` not to be empty: an empty string has no code, and table.at would throw.
  put(code_of(current));
  put(257);
  // Fills the last byte with zero bits on the right, as codes start at the highest bit.
  if (count > 0) out += static_cast<char>(bits << (8 - count));
  return out;
}

TEST(StreamDecodersTest, LzwGivesBackWhatWasCodedThroughWidthChangesAndClears) {
  // The repeated text moves up by one character value every 997 bytes, so that new strings keep
  // entering the table.
  std::string data;
  for (int i = 0; i < 20000; ++i)
    data += static_cast<char>("abcab rarely repeats"[i % 20] + i / 997);
  for (bool early : {true, false}) {
    std::string out;
    Pl_String sink("out", nullptr, out);
    LzwDecoder decoder(&sink, early);
    feed(decoder, lzw_coded(data, early), 5);
    EXPECT_EQ(out, data) << "early change " << early;
  }
}

TEST(StreamDecodersTest, LzwRefusesACodeNotInTheTableYet) {
  std::string out;
  Pl_String sink("out", nullptr, out);
  LzwDecoder decoder(&sink, true);
  // 9-bit codes: 65, then 300, which is not made yet.
  const std::string coded("\x20\xCB\x00", 3);
  // 65 comes first and adds no entry. 300 would be index 42 of a table that is still empty, where
  // only index 0, the entry being made, is accepted.
  EXPECT_THROW(feed(decoder, coded, 4), std::runtime_error);
}

}  // namespace
}  // namespace velmora::tools
