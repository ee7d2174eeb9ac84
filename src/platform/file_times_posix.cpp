#include <fcntl.h>
#include <sys/stat.h>

#include "platform/error_text.h"
#include "platform/file_times.h"

namespace velmora {

Status copy_file_times(const std::filesystem::path& source, const std::filesystem::path& target) {
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) return file_failure(last_system_error(), source);
  timespec times[2] = {st.st_atim, st.st_mtim};
  if (::utimensat(AT_FDCWD, target.c_str(), times, 0) != 0) {
    return file_failure(last_system_error(), target);
  }
  return {};
}

}  // namespace velmora
