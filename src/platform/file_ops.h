// The file operations that the program's own files need beyond
// std::filesystem: creating folders whatever the length of their path, and
// removing and replacing files that another program may hold open for a
// moment.
//
// Virus scanners, the search indexer, OneDrive and PDF viewers open new files
// briefly, and Windows refuses to remove or replace a file while another
// program has it open. remove_file and replace_file are tried again every
// 50 ms while they fail for that reason, until `until` has passed; elsewhere
// nothing holds a file that way and a failure is final at once. A failure is
// a file_failure (platform/error_text.h): the system's description and code,
// and the path concerned.
#pragma once

#include <chrono>
#include <filesystem>
#include <system_error>

#include "util/result.h"

namespace velmora {

using HeldFileClock = std::chrono::steady_clock;

// How long an operation waits for a file that another program holds.
inline constexpr std::chrono::milliseconds kHeldFileWait{2000};

inline HeldFileClock::time_point held_file_deadline() {
  return HeldFileClock::now() + kHeldFileWait;
}

// Creates the folder `path` with its missing parents; an existing folder is
// fine, a file in the way is an error (at `path`). Paths beyond the classic
// length limit work on Windows too (std::filesystem cannot create those there).
Status create_folders(const std::filesystem::path& path);

// Removes the file or link `path` (never a folder). An error (at `path`) when
// there is nothing to remove.
Status remove_file(const std::filesystem::path& path,
                   HeldFileClock::time_point until = held_file_deadline());

// Renames the file `from` to `to`, replacing a file that is there. A failure
// is reported at `to`.
Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to,
                    HeldFileClock::time_point until = held_file_deadline());

// The platform's parts: creating the folders of an extended-length path one
// by one (Windows only), single attempts at removing and renaming, each
// failing as the operations above do, and whether a failure's code says that
// another program holds the file (only ever true on Windows).
Status create_extended_length_folders(const std::filesystem::path& path);
Status remove_file_once(const std::filesystem::path& path);
Status replace_file_once(const std::filesystem::path& from, const std::filesystem::path& to);
bool held_by_another_program(const std::error_code& ec);

}  // namespace velmora
