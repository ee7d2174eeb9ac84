#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/error_text.h"
#include "platform/spool_file.h"

namespace velmora {

// A spool file keeps its name after its descriptor is closed, so that a
// request of many parts holds no more than one descriptor; the sweep covers
// what a killed program leaves.
const bool kSpoolFileGoesWithItsHandle = false;

Result<SpoolHandle> create_spool_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return system_failure("arquivo temporário", last_system_error());
  return SpoolHandle{fd};
}

Status write_spool_file(SpoolHandle file, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(static_cast<int>(file), data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_failure("gravar upload", last_system_error());
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

Result<std::uint64_t> spool_file_size(SpoolHandle file) {
  struct stat st {};
  if (::fstat(static_cast<int>(file), &st) != 0) {
    return system_failure("ler upload", last_system_error());
  }
  return static_cast<std::uint64_t>(st.st_size);
}

Status read_spool_file(SpoolHandle file, std::uint64_t at, char* out, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::pread(static_cast<int>(file), out, size, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return system_failure("ler upload", last_system_error());
    if (n == 0) return system_failure("ler upload", std::make_error_code(std::errc::io_error));
    out += n;
    at += static_cast<std::uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

void close_spool_file(SpoolHandle file) noexcept { ::close(static_cast<int>(file)); }

}  // namespace velmora
