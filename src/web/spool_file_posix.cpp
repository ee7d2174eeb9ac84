/*
 * Keeps uploaded bytes in a file without a name, reached through the descriptor in fd_. The first
 * append or save_as opens it in the temp folder; until then fd_ is -1, and measure and read_all
 * treat the content as empty. measure moves the file position, while read_all and save_as read
 * with pread at offsets of their own. Failed system calls surface as exceptions carrying errno.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include "host/environment.h"
#include "web/spool_file.h"

namespace velmora::web {

namespace fs = std::filesystem;

namespace {

// Reads errno, so it must run before any other call that could change it.
[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

int open_anonymous(const fs::path& dir) {
#ifdef O_TMPFILE
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  // mkostemp writes the chosen name over the X's, so the pattern must be a writable string; unlink
  // then uses that same name.
  std::string pattern = (dir / "velmora-spool-XXXXXX").string();
  int fd2 = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd2 < 0) fail("arquivo temporário");
  ::unlink(pattern.c_str());
  return fd2;
}

}  // namespace

SpoolFile::~SpoolFile() {
  if (fd_ >= 0) ::close(fd_);
}

// The source is left at -1, so its destructor does not close the descriptor that moved here.
SpoolFile::SpoolFile(SpoolFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

SpoolFile& SpoolFile::operator=(SpoolFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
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
  // write may take fewer bytes than asked: if 65536 of 100000 go out, the next pass sends the
  // other 34464.
  while (size > 0) {
    ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("gravar upload");
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

std::uint64_t SpoolFile::measure() {
  if (fd_ < 0) return 0;
  off_t end = ::lseek(fd_, 0, SEEK_END);
  if (end < 0) fail("medir upload");
  ::lseek(fd_, 0, SEEK_SET);
  return static_cast<std::uint64_t>(end);
}

std::string SpoolFile::read_all() {
  std::string out;
  if (fd_ < 0) return out;
  out.resize(static_cast<std::size_t>(measure()));
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("ler upload");
    }
    // End of file before the measured length; the final resize cuts off the unfilled tail.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return out;
}

void SpoolFile::save_as(const fs::path& target) {
  open_if_needed();
  // Linking the anonymous file gives it a name without a second copy; where
  // that is not possible (another file system, no /proc) the content is copied.
  std::string proc = "/proc/self/fd/" + std::to_string(fd_);
  // The /proc entry is a symbolic link, so AT_SYMLINK_FOLLOW is needed to link the file behind it
  // and not the entry itself.
  if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
  // O_EXCL makes an existing target an error, so the copy never overwrites a file.
  int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    throw fs::filesystem_error("salvar upload", target,
                               std::error_code(errno, std::generic_category()));
  }
  char buffer[1 << 16];
  off_t offset = 0;
  while (true) {
    ssize_t n = ::pread(fd_, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    ssize_t written = 0;
    while (written < n) {
      ssize_t w = ::write(out, buffer + written, static_cast<std::size_t>(n - written));
      if (w < 0) {
        if (errno == EINTR) continue;
        // close may change errno, so the code of the failed write is kept first.
        int saved = errno;
        ::close(out);
        throw fs::filesystem_error("salvar upload", target,
                                   std::error_code(saved, std::generic_category()));
      }
      written += w;
    }
    offset += n;
  }
  ::close(out);
}

}  // namespace velmora::web
