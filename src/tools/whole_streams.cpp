#include "tools/whole_streams.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QUtil.hh>
#include <string>
#include <system_error>
#include <vector>

#include "platform/error_text.h"
#include "util/paths.h"
#include "util/result.h"

namespace velmora::tools {
namespace {

class WholeStreamReader : public QPDFObjectHandle::StreamDataProvider {
 public:
  explicit WholeStreamReader(const std::filesystem::path& path)
      : name_(path_to_utf8(path.filename())),
        file_(QUtil::safe_fopen(path_to_utf8(path).c_str(), "rb")) {}
  ~WholeStreamReader() override { std::fclose(file_); }
  WholeStreamReader(const WholeStreamReader&) = delete;
  WholeStreamReader& operator=(const WholeStreamReader&) = delete;

  void add(QPDFObjGen stream, qpdf_offset_t offset, std::size_t length) {
    places_[stream] = {offset, length};
  }

  void provideStreamData(QPDFObjGen const& stream, Pipeline* pipeline) override {
    const Place& place = places_.at(stream);
    auto data = std::make_unique_for_overwrite<unsigned char[]>(place.length);
    errno = 0;
    if (QUtil::seek(file_, place.offset, SEEK_SET) != 0 ||
        std::fread(data.get(), 1, place.length, file_) != place.length) {
      // A file cut short since it was opened sets no errno.
      const int code = errno != 0 ? errno : EIO;
      throw ErrorException(
          system_failure("ler " + name_, std::error_code(code, std::generic_category())));
    }
    pipeline->write(data.get(), place.length);
    pipeline->finish();
  }

 private:
  struct Place {
    qpdf_offset_t offset;
    std::size_t length;
  };

  std::string name_;
  std::FILE* file_;
  std::map<QPDFObjGen, Place> places_;
};

// Object and cross-reference streams hold the file's own structure, which
// qpdf reads on its own terms; the writer never copies them.
bool holds_structure(QPDFObjectHandle dict) {
  QPDFObjectHandle type = dict.getKey("/Type");
  return type.isNameAndEquals("/ObjStm") || type.isNameAndEquals("/XRef");
}

}  // namespace

void read_streams_whole(QPDF& pdf, const std::filesystem::path& path) {
  // Reading every object first makes qpdf check every stream's length
  // against the file, and warn where it had to recover one.
  std::vector<QPDFObjectHandle> streams;
  try {
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
      if (object.isStream()) streams.push_back(object);
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return;  // an object no page uses may be past reading; qpdf reads the rest
  }
  if (pdf.anyWarnings()) return;

  auto reader = std::make_shared<WholeStreamReader>(path);
  for (QPDFObjectHandle& stream : streams) {
    QPDFObjectHandle dict = stream.getDict();
    const qpdf_offset_t offset = stream.getParsedOffset();
    QPDFObjectHandle length = dict.getKey("/Length");
    if (offset <= 0 || !length.isInteger() || length.getIntValue() < 0 || holds_structure(dict)) {
      continue;
    }
    reader->add(stream.getObjGen(), offset, static_cast<std::size_t>(length.getIntValue()));
    stream.replaceStreamData(reader, dict.getKey("/Filter"), dict.getKey("/DecodeParms"));
  }
}

}  // namespace velmora::tools
