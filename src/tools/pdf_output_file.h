// The file a QPDFWriter writes, gathered into large writes.
//
// The writer hands its output over in pieces of a few bytes (a token, one
// 16-byte block of an encrypted stream); through stdio each piece is a locked
// call, and those calls took half of the time of writing an encrypted
// document. Header only: both the program and the image module write PDFs.
#pragma once

#include <cerrno>
#include <cstdio>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>
#include <string>
#include <system_error>
#include <vector>

#include "platform/error_text.h"
#include "util/result.h"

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
  // Creates or empties the file named `name` (UTF-8); write() reports when
  // it cannot be opened.
  explicit PdfOutputFile(std::string name)
      : Pipeline("pdf output", nullptr), name_(std::move(name)) {
    // QUtil opens a UTF-8 name on Windows too, and throws with the C
    // library's errno when it cannot.
    try {
      file_ = QUtil::safe_fopen(name_.c_str(), "wb");
    } catch (const QPDFSystemError& e) {
      open_failure_ = std::error_code(e.getErrno(), std::generic_category());
    }
    buffer_.reserve(kBufferBytes);
  }
  ~PdfOutputFile() override {
    if (file_) std::fclose(file_);
  }
  PdfOutputFile(const PdfOutputFile&) = delete;
  PdfOutputFile& operator=(const PdfOutputFile&) = delete;

  // Writes `pdf` with the settings of `writer` (made for `pdf`), its filtered
  // streams as they are, into the file and closes it. Returns the failure to
  // open or write the file, and one that a stream's data provider carried
  // out of the writer (ErrorException); qpdf's own exceptions pass.
  Status write(QPDF& pdf, QPDFWriter& writer) {
    if (file_ == nullptr) return system_failure("criar " + name_, open_failure_);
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
    try {
      writer.write();
      flush();
    } catch (const ErrorException& e) {
      return e.error();
    }
    errno = 0;
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0) return failure();
    return {};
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
  // The writer calls write() and knows only exceptions: a failed write
  // leaves it as an ErrorException, which write(pdf, writer) returns.
  void put(unsigned char const* data, std::size_t length) {
    errno = 0;
    if (length > 0 && std::fwrite(data, 1, length, file_) != length)
      throw ErrorException(failure());
  }
  // The C library's errno of the write or close that just failed.
  Error failure() const {
    return system_failure("gravar " + name_,
                          std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
  }

  std::string name_;
  std::FILE* file_ = nullptr;
  std::error_code open_failure_;  // why file_ could not be opened
  std::vector<unsigned char> buffer_;
};

}  // namespace velmora::tools
