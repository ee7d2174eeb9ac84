/*
 * Judges and sets privacy by owner and mode bits, and turns a failed change into a file_failure
 * that carries errno's code.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_text.h"
#include "platform/private_files.h"

namespace velmora {

FolderTrust inspect_private_folder(const std::filesystem::path& path) {
  struct stat st {};
  // Only ENOENT counts as missing; a path that cannot be examined for another reason is reported
  // as not ours.
  if (::lstat(path.c_str(), &st) != 0) {
    return errno == ENOENT ? FolderTrust::kMissing : FolderTrust::kOtherOwner;
  }
  if (S_ISLNK(st.st_mode)) return FolderTrust::kLink;
  if (st.st_uid != ::geteuid()) return FolderTrust::kOtherOwner;
  if (!S_ISDIR(st.st_mode)) return FolderTrust::kNotAFolder;
  // Any group or other bit counts: 0750 & 077 leaves 050, so open; 0700 leaves 0.
  if ((st.st_mode & 077) != 0) return FolderTrust::kOpenToOthers;
  return FolderTrust::kPrivate;
}

Status create_private_folder(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0) return file_failure(last_system_error(), path);
  // The umask may have taken more than the others' bits.
  if (::chmod(path.c_str(), 0700) != 0) return file_failure(last_system_error(), path);
  return {};
}

Status restrict_to_owner(const std::filesystem::path& path) {
  if (::chmod(path.c_str(), 0600) != 0) return file_failure(last_system_error(), path);
  return {};
}

std::string user_tag() { return std::to_string(::geteuid()); }

}  // namespace velmora
