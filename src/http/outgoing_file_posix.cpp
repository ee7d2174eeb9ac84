#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "http/outgoing_file.h"
#include "platform/error_text.h"

namespace velmora::http {

namespace {

constexpr std::uintptr_t kClosed = ~std::uintptr_t{0};
// One call sends at most this much, so that a fast reader does not keep the
// I/O thread from its other connections for long.
constexpr std::size_t kMostInOneCall = std::size_t{4} << 20;

}  // namespace

Status OutgoingFile::open(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return file_failure(last_system_error(), path);
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    Error failed = file_failure(last_system_error(), path);
    ::close(fd);
    return failed;
  }
  handle_ = static_cast<std::uintptr_t>(fd);
  size_ = static_cast<std::uint64_t>(status.st_size);
  sent_ = 0;
  return {};
}

OutgoingFile::~OutgoingFile() {
  if (handle_ != kClosed) ::close(static_cast<int>(handle_));
}

OutgoingFile::Progress OutgoingFile::send_some(std::uintptr_t socket) {
  while (sent_ < size_) {
    off_t offset = static_cast<off_t>(sent_);
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(size_ - sent_, kMostInOneCall));
    const ssize_t n =
        ::sendfile(static_cast<int>(socket), static_cast<int>(handle_), &offset, want);
    if (n > 0) {
      sent_ += static_cast<std::uint64_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Progress::kWouldBlock;
    // 0: the file ended before its promised length.
    return Progress::kFailed;
  }
  return Progress::kDone;
}

}  // namespace velmora::http
