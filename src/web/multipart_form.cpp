/*
 * Sends each piece of content the parser finds to the part it belongs to: file bytes through one
 * shared buffer into that part's spool file, text into a local list. The head callback picks the
 * target and the content callback follows it until the next head. Text fields reach the form only
 * after the whole body has parsed, whereas files are added at their heads and remain there if the
 * read then fails.
 */
#include "web/multipart_form.h"

#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "web/multipart_parser.h"

namespace velmora::web {
namespace {

// The body comes in pieces of a few KiB; gathering a file's content into
// large writes saves most of the system calls of spooling it.
constexpr std::size_t kSpoolWrite = 1 << 20;

class SpoolBuffer {
 public:
  SpoolBuffer() { buffer_.reserve(kSpoolWrite); }

  void start(SpoolFile* file) {
    // The bytes held belong to the previous file, so they must leave before the switch.
    flush();
    file_ = file;
  }
  void add(std::string_view bytes) {
    // Flushing first keeps the order: with 1,000,000 bytes held, 100,000 more would pass
    // 1,048,576.
    if (buffer_.size() + bytes.size() > kSpoolWrite) flush();
    if (bytes.size() >= kSpoolWrite) {
      file_->append(bytes.data(), bytes.size());
    } else {
      buffer_.append(bytes);
    }
  }
  void flush() {
    if (file_ && !buffer_.empty()) file_->append(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

 private:
  SpoolFile* file_ = nullptr;
  std::string buffer_;
};

}  // namespace

void read_multipart_form(const std::string& boundary, std::size_t limit, const RawBodyReader& read,
                         Form& form) {
  SpoolBuffer spool;
  std::string* current_text = nullptr;
  std::vector<std::pair<std::string, std::string>> texts;
  MultipartParser parser(
      boundary,
      [&](const PartHead& head) {
        // A file part always carries a content type, a text field none.
        if (!head.content_type.empty() || !head.filename.empty()) {
          UploadedFile& file = form.add_file(head.name);
          file.filename = head.filename;
          file.content_type = head.content_type;
          spool.start(&file.content);
          current_text = nullptr;
        } else {
          spool.start(nullptr);
          texts.emplace_back(head.name, "");
          // Taken again for each text part, since growing the vector may move the earlier strings.
          current_text = &texts.back().second;
        }
      },
      [&](std::string_view content) {
        if (current_text) {
          current_text->append(content);
        } else {
          spool.add(content);
        }
      });

  std::size_t received = 0;
  bool too_large = false;
  bool malformed = false;
  std::exception_ptr failure;
  bool read_whole = read([&](const char* data, std::size_t size) {
    received += size;
    if (received > limit) {
      too_large = true;
      return false;
    }
    if (malformed) return true;
    try {
      malformed = !parser.feed(std::string_view(data, size));
    } catch (...) {
      failure = std::current_exception();
      return false;
    }
    return true;
  });
  // Checked first, because a stopped read also returns false and would pass for a malformed body.
  if (too_large) throw TooLargeError();
  if (failure) std::rethrow_exception(failure);
  if (!read_whole || malformed || !parser.complete()) {
    throw std::runtime_error("corpo multipart malformado");
  }
  // No further head follows the last file to flush it.
  spool.flush();
  for (auto& [name, value] : texts) form.add_field(std::move(name), std::move(value));
}

}  // namespace velmora::web
