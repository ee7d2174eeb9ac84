// The file a QPDFWriter writes, gathered into large writes.
//
// The writer hands its output over in pieces of a few bytes (a token, one
// 16-byte block of an encrypted stream); through stdio each piece is a locked
// call, and those calls took half of the time of writing an encrypted
// document. Header only: both the program and the image module write PDFs.
#pragma once

#include <cstdio>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::tools {

// Marks every stream of `pdf` that has filters to be written as it is.
//
// The writer decodes and compresses again every stream whose filters are
// not plain Flate: a stream filtered twice over inflates a thousandfold per
// layer, and a few megabytes of it would keep a worker busy for hours. And a
// stream it cannot decode (an image's DCT, JPX or CCITT data) it reads twice,
// once to try and once to copy: most of the bytes of a document of scans or
// photos. Filtered streams keep their bytes; only unfiltered ones are
// compressed.
inline void write_filtered_streams_as_they_are(QPDF& pdf) {
  for (QPDFObjectHandle object : pdf.getAllObjects()) {
    if (object.isStream() && !object.getDict().getKey("/Filter").isNull()) {
      object.setFilterOnWrite(false);
    }
  }
}

class PdfOutputFile : public Pipeline {
 public:
  // Creates or empties the file named `name` (UTF-8). Throws
  // std::runtime_error (QPDFSystemError) when it cannot be opened.
  explicit PdfOutputFile(std::string name)
      : Pipeline("pdf output", nullptr),
        name_(std::move(name)),
        file_(QUtil::safe_fopen(name_.c_str(), "wb")) {
    buffer_.reserve(kBufferBytes);
  }
  ~PdfOutputFile() override {
    if (file_) std::fclose(file_);
  }
  PdfOutputFile(const PdfOutputFile&) = delete;
  PdfOutputFile& operator=(const PdfOutputFile&) = delete;

  // Writes `pdf` with the settings of `writer` (made for `pdf`), its filtered
  // streams as they are, into the file and closes it. Throws
  // std::runtime_error when a write fails.
  void write(QPDF& pdf, QPDFWriter& writer) {
    // qpdf seeds a new document's identifier with the time and the name of
    // the file it opened; writing here it knows no name, and two documents
    // written in the same second would share one. A document without an
    // identifier gets a random first part; the writer keeps it.
    QPDFObjectHandle trailer = pdf.getTrailer();
    if (!trailer.hasKey("/ID")) {
      unsigned char random[16];
      QUtil::initializeWithRandomBytes(random, sizeof random);
      const std::string id(reinterpret_cast<const char*>(random), sizeof random);
      QPDFObjectHandle ids = QPDFObjectHandle::newArray();
      ids.appendItem(QPDFObjectHandle::newString(id));
      ids.appendItem(QPDFObjectHandle::newString(id));
      trailer.replaceKey("/ID", ids);
    }
    write_filtered_streams_as_they_are(pdf);
    writer.setOutputPipeline(this);
    writer.write();
    flush();
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0) fail();
  }

  void write(unsigned char const* data, size_t length) override {
    if (buffer_.size() + length > kBufferBytes) flush();
    if (length >= kBufferBytes) return put(data, length);
    buffer_.insert(buffer_.end(), data, data + length);
  }
  // The writer finishes its output after every stream; the file is done
  // once the writer is.
  void finish() override {}

 private:
  static constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

  void flush() {
    put(buffer_.data(), buffer_.size());
    buffer_.clear();
  }
  void put(unsigned char const* data, std::size_t length) {
    if (length > 0 && std::fwrite(data, 1, length, file_) != length) fail();
  }
  [[noreturn]] void fail() { throw std::runtime_error("gravar " + name_); }

  std::string name_;
  std::FILE* file_;
  std::vector<unsigned char> buffer_;
};

}  // namespace velmora::tools
