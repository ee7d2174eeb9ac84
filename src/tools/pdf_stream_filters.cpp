#include "tools/pdf_stream_filters.h"

#include <memory>
#include <mutex>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_RunLength.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFStreamFilter.hh>
#include <vector>

#include "tools/stream_decoders.h"

namespace velmora::tools {
namespace {

// Hands on what the decoder before it makes, holding it from the budget of
// the calling thread's request first.
class Meter : public Pipeline {
 public:
  explicit Meter(Pipeline* next)
      : Pipeline("medidor de dados descompactados", next),
        decode_(pdf_inflate_budget(), InflateBudget::Request::current()) {}

  void write(unsigned char const* data, size_t length) override {
    decode_.hold(length);
    getNext()->write(data, length);
  }
  void finish() override { getNext()->finish(); }

 private:
  InflateBudget::Decode decode_;
};

// The pipelines of one decode, from its last stage to its first.
class Stages {
 public:
  template <typename Stage, typename... Args>
  Pipeline* add(Args&&... args) {
    stages_.push_back(std::make_unique<Stage>(std::forward<Args>(args)...));
    return stages_.back().get();
  }

 private:
  std::vector<std::unique_ptr<Pipeline>> stages_;
};

enum class Predictor { kNone, kTiff, kPng };

// /FlateDecode and /LZWDecode with the /DecodeParms that qpdf reads for them.
class FlateOrLzw : public QPDFStreamFilter {
 public:
  explicit FlateOrLzw(bool lzw) : lzw_(lzw) {}

  bool setDecodeParms(QPDFObjectHandle parms) override {
    if (parms.isNull()) return true;
    if (!parms.isDictionary()) return false;
    int predictor = 1;
    int columns = 0;
    int colors = 1;
    int bits = 8;
    for (const std::string& key : parms.getKeys()) {
      QPDFObjectHandle value = parms.getKey(key);
      int* target = key == "/Predictor"          ? &predictor
                    : key == "/Columns"          ? &columns
                    : key == "/Colors"           ? &colors
                    : key == "/BitsPerComponent" ? &bits
                                                 : nullptr;
      if (lzw_ && key == "/EarlyChange") {
        if (!value.isInteger() || (value.getIntValue() != 0 && value.getIntValue() != 1)) {
          return false;
        }
        early_change_ = value.getIntValue() == 1;
      } else if (target != nullptr) {
        if (!value.isInteger() || value.getIntValue() < 0 || value.getIntValue() > 1 << 24) {
          return false;
        }
        *target = value.getIntValueAsInt();
      }
    }
    if (predictor == 1) return true;
    if (columns < 1 || colors < 1) return false;
    rows_ = {static_cast<unsigned>(columns), static_cast<unsigned>(colors),
             static_cast<unsigned>(bits)};
    if (rows_.row_bytes() == 0) return false;
    if (predictor == 2) {
      predictor_ = Predictor::kTiff;
      return bits == 8 || bits == 16;
    }
    if (predictor >= 10 && predictor <= 15) {
      predictor_ = Predictor::kPng;
      return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
    }
    return false;
  }

  Pipeline* getDecodePipeline(Pipeline* next) override {
    if (predictor_ == Predictor::kPng) next = stages_.add<PngPredictorDecoder>(next, rows_);
    if (predictor_ == Predictor::kTiff) next = stages_.add<TiffPredictorDecoder>(next, rows_);
    next = stages_.add<Meter>(next);
    if (lzw_) return stages_.add<LzwDecoder>(next, early_change_);
    return stages_.add<Pl_Flate>("inflate", next, Pl_Flate::a_inflate);
  }

 private:
  const bool lzw_;
  bool early_change_ = true;
  Predictor predictor_ = Predictor::kNone;
  PredictorRows rows_;
  Stages stages_;
};

class RunLength : public QPDFStreamFilter {
 public:
  Pipeline* getDecodePipeline(Pipeline* next) override {
    return stages_.add<Pl_RunLength>("run-length", stages_.add<Meter>(next),
                                     Pl_RunLength::a_decode);
  }

 private:
  Stages stages_;
};

}  // namespace

InflateBudget& pdf_inflate_budget() {
  static auto* budget = new InflateBudget(kPdfInflateBytes, kPdfRequestInflateBytes);
  return *budget;
}

void use_metered_stream_filters() {
  static std::once_flag once;
  std::call_once(once, [] {
    QPDF::registerStreamFilter("/FlateDecode", [] { return std::make_shared<FlateOrLzw>(false); });
    QPDF::registerStreamFilter("/LZWDecode", [] { return std::make_shared<FlateOrLzw>(true); });
    QPDF::registerStreamFilter("/RunLengthDecode", [] { return std::make_shared<RunLength>(); });
  });
}

}  // namespace velmora::tools
