/*
 * Creates, fills and closes a spool file through the C runtime's descriptors, opened by wide path.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "platform/spool_file.h"

namespace velmora {

int create_spool_file(const std::filesystem::path& path) {
  // Without _O_BINARY the runtime would write every line feed byte as two bytes and so alter the
  // upload.
  int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "arquivo temporário");
  return fd;
}

void write_spool_file(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // _write returns its count as an int, so a piece is at most 2^30 bytes: 2.5 GiB goes out as 1,
    // 1 and 0.5 GiB when each write is complete.
    unsigned piece = static_cast<unsigned>(size > (1u << 30) ? (1u << 30) : size);
    int n = _write(fd, data, piece);
    if (n < 0) throw std::system_error(errno, std::generic_category(), "gravar upload");
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void close_spool_file(int fd) noexcept { _close(fd); }

}  // namespace velmora
