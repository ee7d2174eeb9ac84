// Folders and files that no other user of the machine can reach: the work
// folder lies in a temporary directory that every local user may write to
// (/tmp), where another user can make a folder of that name first.
//
// On Windows the temporary directory is in the user's own profile, which
// other users cannot enter: a folder there counts as private, and nothing
// needs narrowing.
#pragma once

#include <filesystem>
#include <string>

#include "util/result.h"

namespace velmora {

enum class FolderTrust {
  kMissing,       // nothing is there
  kPrivate,       // a folder of the current user that others cannot enter
  kNotAFolder,    // a file (or anything but a folder) of the current user
  kOtherOwner,    // something of another user's
  kOpenToOthers,  // a folder of the current user that others may enter or read
  kLink,          // a symbolic link (or junction), whoever made it
};

// What stands at `path`; a link there is never followed.
FolderTrust inspect_private_folder(const std::filesystem::path& path);

// Creates the folder `path`, whose parent exists, open to the current user
// only (mode 0700). A file_failure at `path`, of code std::errc::file_exists
// when something is there already.
Status create_private_folder(const std::filesystem::path& path);

// Makes the file `path` readable and writable by the current user only (mode
// 0600); a file_failure at `path`. Nothing to do on Windows.
Status restrict_to_owner(const std::filesystem::path& path);

// A short text that tells the current user from the machine's other users,
// fit for a file name: the user id, or on Windows the user name.
std::string user_tag();

}  // namespace velmora
