/*
 * Keeps an upload's bytes in a randomly named file, created by the first non-empty append() and
 * removed by release(). An empty path_ means empty content for the reading methods, and a negative
 * fd_ means nothing is open.
 */
#include "http/spool_file.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

#include "platform/crypto.h"
#include "platform/spool_file.h"

namespace velmora::http {

namespace fs = std::filesystem;

SpoolFile::~SpoolFile() { release(); }

SpoolFile::SpoolFile(SpoolFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      path_(std::move(other.path_)),
      fd_(other.fd_),
      finished_(other.finished_) {
  // Cleared by hand, as a moved-from path need not be empty and the other destructor would remove
  // the file now owned here.
  other.path_.clear();
  other.fd_ = -1;
}

SpoolFile& SpoolFile::operator=(SpoolFile&& other) noexcept {
  if (this != &other) {
    // Removes the file held so far; on a self-move that would be the content itself, hence the
    // check above.
    release();
    folder_ = std::move(other.folder_);
    path_ = std::move(other.path_);
    fd_ = other.fd_;
    finished_ = other.finished_;
    other.path_.clear();
    other.fd_ = -1;
  }
  return *this;
}

void SpoolFile::release() noexcept {
  if (fd_ >= 0) close_spool_file(fd_);
  fd_ = -1;
  if (!path_.empty()) {
    // The error_code overload keeps a failed removal from throwing out of a noexcept function.
    std::error_code ignored;
    fs::remove(path_, ignored);
    path_.clear();
  }
}

void SpoolFile::append(const char* data, std::size_t size) {
  if (finished_) throw std::logic_error("upload já encerrado");
  if (size == 0 || folder_.empty()) return;
  if (path_.empty()) {
    fs::path path = folder_ / ("velmora-spool-" + random_hex_token(8) + ".tmp");
    fd_ = create_spool_file(path);
    // Set only once creation has succeeded, so after a failure release() has no file to remove.
    path_ = std::move(path);
  }
  write_spool_file(fd_, data, size);
}

void SpoolFile::finish() {
  if (fd_ >= 0) close_spool_file(fd_);
  fd_ = -1;
  finished_ = true;
}

std::uint64_t SpoolFile::measure() const {
  if (path_.empty()) return 0;
  return fs::file_size(path_);
}

std::string SpoolFile::read_all() const {
  std::string out;
  if (path_.empty()) return out;
  std::ifstream in(path_, std::ios::binary);
  out.resize(static_cast<std::size_t>(measure()));
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  // A file shorter than measured fails here instead of returning a partly filled string.
  if (!in) throw std::system_error(std::make_error_code(std::errc::io_error), "ler upload");
  return out;
}

void SpoolFile::save_as(const fs::path& target) const {
  if (path_.empty()) {
    // Nothing arrived: an empty file, made as the other names are.
    close_spool_file(create_spool_file(target));
    return;
  }
  // A second name costs nothing; across file systems the content is copied.
  std::error_code ec;
  // The link survives the removal of path_ in release().
  fs::create_hard_link(path_, target, ec);
  if (!ec) return;
  // With no options set, an existing target is an error and is not overwritten.
  fs::copy_file(path_, target, fs::copy_options::none);
}

}  // namespace velmora::http
