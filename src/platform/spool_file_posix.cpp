/*
 * Creates, fills and closes a spool file through plain POSIX descriptors.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/spool_file.h"

namespace velmora {

int create_spool_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "arquivo temporário");
  return fd;
}

void write_spool_file(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      // A signal arrived before any byte was written, so the same bytes are tried again.
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "gravar upload");
    }
    // A write may take fewer bytes than asked: after 4096 of 10000, the next round offers the
    // remaining 5904.
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void close_spool_file(int fd) noexcept { ::close(fd); }

}  // namespace velmora
