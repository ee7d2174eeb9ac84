/*
 * Keeps uploaded bytes in a self-deleting file through the C run-time's descriptor calls. The
 * descriptor in fd_ is opened by the first append or save_as and closed by the destructor or by a
 * move assignment that replaces it. Reads and writes share one file position, so append first
 * seeks to the end, and read_all and save_as start from the beginning.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

#include "host/environment.h"
#include "util/random_token.h"
#include "web/spool_file.h"

namespace velmora::web {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Windows removes the file when its last handle closes (_O_TEMPORARY).
int open_anonymous(const fs::path& dir) {
  // The random part keeps spools open at the same time apart; _O_EXCL turns a name clash into an
  // error instead of sharing a file.
  fs::path path = dir / ("velmora-spool-" + random_hex_token(8) + ".tmp");
  // _O_BINARY keeps the bytes as sent: text mode would turn each "\n" into "\r\n" on writing.
  int fd = _wopen(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_TEMPORARY,
                  _S_IREAD | _S_IWRITE);
  if (fd < 0) fail("arquivo temporário");
  return fd;
}

}  // namespace

SpoolFile::~SpoolFile() {
  if (fd_ >= 0) _close(fd_);
}

SpoolFile::SpoolFile(SpoolFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

SpoolFile& SpoolFile::operator=(SpoolFile&& other) noexcept {
  // Without this test, assigning an object to itself would close its own descriptor and lose the
  // content.
  if (this != &other) {
    if (fd_ >= 0) _close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void SpoolFile::open_if_needed() {
  if (fd_ < 0) fd_ = open_anonymous(host::temp_folder());
}

void SpoolFile::append(const char* data, std::size_t size) {
  open_if_needed();
  // measure leaves the position at the start, where a later append would overwrite the first
  // bytes.
  _lseeki64(fd_, 0, SEEK_END);
  while (size > 0) {
    // _write returns an int, so a chunk is held to 1 GiB (1073741824), which fits in one; 2.5 GiB
    // go out in at least three writes.
    int n = _write(fd_, data, static_cast<unsigned>(size > (1u << 30) ? (1u << 30) : size));
    if (n < 0) fail("gravar upload");
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

std::uint64_t SpoolFile::measure() {
  if (fd_ < 0) return 0;
  __int64 end = _lseeki64(fd_, 0, SEEK_END);
  if (end < 0) fail("medir upload");
  _lseeki64(fd_, 0, SEEK_SET);
  return static_cast<std::uint64_t>(end);
}

std::string SpoolFile::read_all() {
  std::string out;
  if (fd_ < 0) return out;
  // Besides giving the length, measure rewinds the file, which the _read loop below relies on.
  out.resize(static_cast<std::size_t>(measure()));
  std::size_t done = 0;
  while (done < out.size()) {
    int n = _read(fd_, out.data() + done, static_cast<unsigned>(out.size() - done));
    if (n < 0) fail("ler upload");
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return out;
}

void SpoolFile::save_as(const fs::path& target) {
  open_if_needed();
  // A file that deletes itself on close cannot be given a second name, so
  // the content is copied.
  int out = _wopen(target.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                   _S_IREAD | _S_IWRITE);
  if (out < 0) {
    throw fs::filesystem_error("salvar upload", target,
                               std::error_code(errno, std::generic_category()));
  }
  // After an append the position is at the end, and the copy would come out empty without this
  // rewind.
  _lseeki64(fd_, 0, SEEK_SET);
  char buffer[1 << 16];
  int n;
  while ((n = _read(fd_, buffer, sizeof buffer)) > 0) {
    if (_write(out, buffer, static_cast<unsigned>(n)) != n) {
      int saved = errno;
      _close(out);
      throw fs::filesystem_error("salvar upload", target,
                                 std::error_code(saved, std::generic_category()));
    }
  }
  _close(out);
}

}  // namespace velmora::web
