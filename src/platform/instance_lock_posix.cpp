#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_text.h"
#include "platform/instance_lock.h"

namespace velmora {

Result<InstanceLock> take_instance_lock(const std::filesystem::path& runtime_dir) {
  const std::filesystem::path file = runtime_dir / "velmora.lock";
  // Kept open, and so locked, until the process ends; never inherited, so
  // that a browser the program started cannot keep it after the program.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return file_failure(last_system_error(), file);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const std::error_code ec = last_system_error();
    ::close(fd);
    if (ec == std::errc::operation_would_block) return InstanceLock::kHeldElsewhere;
    return file_failure(ec, file);
  }
  return InstanceLock::kTaken;
}

}  // namespace velmora
