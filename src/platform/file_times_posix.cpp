/*
 * Copies access and modification times with stat and utimensat, at the full resolution of
 * timespec. Both calls follow symbolic links, so the times are those of the files linked to.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <system_error>

#include "platform/error_text.h"
#include "platform/file_times.h"

namespace velmora {

void copy_file_times(const std::filesystem::path& source, const std::filesystem::path& target) {
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) {
    throw std::filesystem::filesystem_error("ler datas do arquivo", source, last_system_error());
  }
  // utimensat expects the access time first and the modification time second.
  timespec times[2] = {st.st_atim, st.st_mtim};
  if (::utimensat(AT_FDCWD, target.c_str(), times, 0) != 0) {
    throw std::filesystem::filesystem_error("definir datas do arquivo", target,
                                            last_system_error());
  }
}

}  // namespace velmora
