#include "http/spool_file.h"

#include <fstream>
#include <system_error>

#include "platform/crypto.h"
#include "platform/error_text.h"

namespace velmora::http {

namespace fs = std::filesystem;

SpoolFile::~SpoolFile() { release(); }

SpoolFile::SpoolFile(SpoolFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      path_(std::move(other.path_)),
      hold_(std::move(other.hold_)),
      file_(other.file_),
      owned_(other.owned_),
      finished_(other.finished_) {
  other.path_.clear();
  other.hold_.reset();
  other.file_ = kNoSpoolHandle;
}

SpoolFile& SpoolFile::operator=(SpoolFile&& other) noexcept {
  if (this != &other) {
    release();
    folder_ = std::move(other.folder_);
    path_ = std::move(other.path_);
    hold_ = std::move(other.hold_);
    file_ = other.file_;
    owned_ = other.owned_;
    finished_ = other.finished_;
    other.path_.clear();
    other.hold_.reset();
    other.file_ = kNoSpoolHandle;
  }
  return *this;
}

void SpoolFile::release() noexcept {
  if (file_ != kNoSpoolHandle) close_spool_file(file_);
  file_ = kNoSpoolHandle;
  if (!path_.empty() && owned_) {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  path_.clear();
  hold_.reset();
}

Status SpoolFile::make_file() {
  fs::path path = folder_ / ("velmora-spool-" + random_hex_token(8) + ".tmp");
  // Held before it exists: a sweep never finds it unheld while it lives.
  hold_.emplace(path);
  Result<SpoolHandle> file = create_spool_file(path);
  if (!file) {
    hold_.reset();
    return file.error();
  }
  file_ = *file;
  path_ = std::move(path);
  return {};
}

Status SpoolFile::append(const char* data, std::size_t size) {
  if (finished_) return Error(ErrorKind::kInvalid, "upload já encerrado");
  if (size == 0 || folder_.empty()) return {};
  if (path_.empty()) {
    if (Status made = make_file(); !made) return made;
  }
  return write_spool_file(file_, data, size);
}

void SpoolFile::finish() {
  if (file_ != kNoSpoolHandle && !kSpoolFileGoesWithItsHandle) {
    close_spool_file(file_);
    file_ = kNoSpoolHandle;
  }
  finished_ = true;
}

Result<std::uint64_t> SpoolFile::measure() const {
  if (path_.empty()) return std::uint64_t{0};
  if (file_ != kNoSpoolHandle) return spool_file_size(file_);
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path_, ec);
  if (ec) return file_failure(ec, path_);
  return std::uint64_t{size};
}

Result<std::string> SpoolFile::read_all() const {
  std::string out;
  if (path_.empty()) return out;
  Result<std::uint64_t> size = measure();
  if (!size) return size.error();
  out.resize(static_cast<std::size_t>(*size));
  if (file_ != kNoSpoolHandle) {
    if (Status read = read_spool_file(file_, 0, out.data(), out.size()); !read) return read.error();
    return out;
  }
  std::ifstream in(path_, std::ios::binary);
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  if (!in) return system_failure("ler upload", std::make_error_code(std::errc::io_error));
  return out;
}

Status SpoolFile::save_as(const fs::path& target) {
  // Nothing arrived: an empty file, made as the other names are.
  if (path_.empty()) {
    if (Status made = make_file(); !made) return made;
  }
  // A second name costs nothing; where links cannot be made the content is
  // copied, through the open handle where there is one.
  std::error_code ec;
  fs::create_hard_link(path_, target, ec);
  if (ec && file_ != kNoSpoolHandle) {
    Result<std::string> content = read_all();
    if (!content) return content.error();
    std::ofstream out(target, std::ios::binary);
    out.write(content->data(), static_cast<std::streamsize>(content->size()));
    out.close();
    if (!out) {
      fs::remove(target, ec);
      return system_failure("salvar upload", std::make_error_code(std::errc::io_error));
    }
  } else if (ec) {
    fs::copy_file(path_, target, fs::copy_options::none, ec);
    if (ec) return file_failure(ec, path_, target);
  }
  if (file_ != kNoSpoolHandle && kSpoolFileGoesWithItsHandle) {
    // The handle may delete the file, and while it is open others (qpdf) may
    // not open the file under any of its names. Closing it removes only the
    // spool's own name; later saves start from the saved one, which its
    // request removes.
    close_spool_file(file_);
    file_ = kNoSpoolHandle;
    path_ = target;
    owned_ = false;
  }
  return {};
}

}  // namespace velmora::http
