#include "tools/split_resources.h"

#include <map>
#include <new>
#include <qpdf/Pipeline.hh>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::tools {
namespace {

// Counts the bytes that reach it, and stops the decode feeding it by throwing
// once they pass `limit`: a few kilobytes of Flate data can inflate to
// gigabytes, and only the first `limit` of them need to be made.
class CountingSink : public Pipeline {
 public:
  explicit CountingSink(std::uint64_t limit)
      : Pipeline("contagem do conteúdo", nullptr), limit_(limit) {}

  void write(unsigned char const*, size_t length) override {
    count_ += length;
    if (count_ > limit_) throw std::length_error("conteúdo da página acima do limite");
  }
  void finish() override {}

  std::uint64_t count() const { return count_; }

 private:
  const std::uint64_t limit_;
  std::uint64_t count_ = 0;
};

// The decoded size of `stream` as the content parser reads it, or a value
// over `limit` when it is larger or cannot be decoded at all.
std::uint64_t decoded_size(QPDFObjectHandle stream, std::uint64_t limit) {
  if (!stream.isStream()) return limit + 1;
  CountingSink sink(limit);
  // qpdf catches what the sink throws and reports the stream as not piped.
  if (!stream.pipeStreamData(&sink, 0, qpdf_dl_specialized, true)) return limit + 1;
  return sink.count();
}

}  // namespace

std::uint64_t content_bytes_to_parse(QPDFPageObjectHelper page, std::uint64_t limit) try {
  std::uint64_t total = 0;
  auto add = [&](std::uint64_t size) { total = size > limit - total ? limit + 1 : total + size; };
  for (const QPDFObjectHandle& stream : page.getPageContents()) {
    if (total > limit) return total;
    add(decoded_size(stream, limit - total));
  }
  // The parser reads a form XObject again for every name it is listed
  // under, so each listing counts; its size is measured only once.
  std::map<QPDFObjGen, std::uint64_t> sizes;
  page.forEachFormXObject(true, [&](QPDFObjectHandle& form, QPDFObjectHandle&, const std::string&) {
    if (total > limit) return;
    auto known = sizes.find(form.getObjGen());
    if (known == sizes.end()) {
      known = sizes.emplace(form.getObjGen(), decoded_size(form, limit - total)).first;
    }
    add(known->second);
  });
  return total;
} catch (const std::bad_alloc&) {
  throw;
} catch (const std::exception&) {
  // Contents or resources that cannot even be listed cannot be parsed.
  return limit + 1;
}

void prune_unused_resources(QPDFPageObjectHelper page, std::uint64_t max_content) {
  if (content_bytes_to_parse(page, max_content) > max_content) return;
  page.removeUnreferencedResources();
}

}  // namespace velmora::tools
