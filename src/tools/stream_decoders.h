// The decoding pipelines of the PDF stream filters that expand their data
// (LZW) and of the predictors that Flate and LZW data may carry. qpdf has its
// own, but keeps them inside the library; the program decodes through these
// so that what comes out can be counted as it comes (see pdf_stream_filters.h).
#pragma once

#include <cstdint>
#include <qpdf/Pipeline.hh>
#include <vector>

namespace velmora::tools {

// Rows of a picture or table: `columns` samples of `colors` components of
// `bits` bits each.
struct PredictorRows {
  unsigned columns = 1;
  unsigned colors = 1;
  unsigned bits = 8;

  // The bytes of one row, 0 when the values make no usable row.
  std::uint64_t row_bytes() const;
};

// Gathers what reaches it into rows of one size and decodes each as it is
// complete; a short last row is completed with zeros.
class RowDecoder : public Pipeline {
 public:
  void write(unsigned char const* data, size_t length) override;
  void finish() override;

 protected:
  RowDecoder(const char* name, Pipeline* next, std::size_t row_size);
  // Decodes `row` in place and hands it on.
  virtual void decode_row(unsigned char* row) = 0;

 private:
  std::vector<unsigned char> row_;
  std::size_t filled_ = 0;
};

// Undoes the PNG predictors (PDF's /Predictor 10 to 15): each row comes with
// its filter byte first; an unknown filter byte leaves the row as it is.
class PngPredictorDecoder : public RowDecoder {
 public:
  // `rows` must give row_bytes() > 0.
  PngPredictorDecoder(Pipeline* next, PredictorRows rows);

 private:
  void decode_row(unsigned char* row) override;

  std::size_t row_bytes_;
  std::size_t pixel_bytes_;
  std::vector<unsigned char> above_;
};

// Undoes the TIFF predictor (/Predictor 2) for 8- and 16-bit components:
// each component is the difference from the same component of the pixel to
// its left.
class TiffPredictorDecoder : public RowDecoder {
 public:
  // `rows.bits` must be 8 or 16, and row_bytes() > 0.
  TiffPredictorDecoder(Pipeline* next, PredictorRows rows);

 private:
  void decode_row(unsigned char* row) override;

  std::size_t row_bytes_;
  std::size_t pixel_bytes_;
  bool wide_;
};

// LZW as PDF uses it: 9- to 12-bit codes, most significant bit first, 256
// clears the table, 257 ends the data. With `early_change` (PDF's default)
// the code width grows one code early. Throws std::runtime_error for a code
// that is not in the table yet, and for a table that would pass 4096 codes.
class LzwDecoder : public Pipeline {
 public:
  LzwDecoder(Pipeline* next, bool early_change);
  void write(unsigned char const* data, size_t length) override;
  void finish() override;

 private:
  void take_code(unsigned code);
  void emit(unsigned code);

  struct Entry {
    std::uint16_t prefix;  // the code of every byte but the last
    unsigned char last;
    unsigned char first;
    std::uint16_t length;
  };
  std::vector<Entry> table_;  // codes from 258 on
  std::vector<unsigned char> out_;
  const unsigned early_;
  unsigned width_ = 9;
  std::uint32_t bits_ = 0;
  unsigned bit_count_ = 0;
  unsigned previous_ = 256;
  bool ended_ = false;
};

}  // namespace velmora::tools
