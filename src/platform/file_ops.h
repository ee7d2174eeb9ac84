// The file operations that the program's own files need beyond
// std::filesystem: creating folders whatever the length of their path, and
// removing and replacing files that another program may hold open for a
// moment.
//
// Virus scanners, the search indexer, OneDrive and PDF viewers open new files
// briefly, and Windows refuses to remove or replace a file while another
// program has it open. remove_file and replace_file are tried again every
// 50 ms while they fail for that reason, until `until` has passed; elsewhere
// nothing holds a file that way and a failure is final at once. The errors
// are the system's own.
#pragma once

#include <chrono>
#include <filesystem>
#include <system_error>

namespace velmora {

using HeldFileClock = std::chrono::steady_clock;

// How long an operation waits for a file that another program holds.
inline constexpr std::chrono::milliseconds kHeldFileWait{2000};

inline HeldFileClock::time_point held_file_deadline() {
  return HeldFileClock::now() + kHeldFileWait;
}

// Creates the folder `path` with its missing parents; an existing folder is
// fine, a file in the way is an error. Paths beyond the classic length limit
// work on Windows too (std::filesystem cannot create those there).
std::error_code create_folders(const std::filesystem::path& path);

// Removes the file or link `path` (never a folder). An error when there is
// nothing to remove.
std::error_code remove_file(const std::filesystem::path& path,
                            HeldFileClock::time_point until = held_file_deadline());

// Renames the file `from` to `to`, replacing a file that is there.
std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to,
                             HeldFileClock::time_point until = held_file_deadline());

// The platform's parts: creating the folders of an extended-length path one
// by one (Windows only), single attempts at removing and renaming, and whether a failure says that
// another program holds the file (only ever true on Windows).
std::error_code create_extended_length_folders(const std::filesystem::path& path);
std::error_code remove_file_once(const std::filesystem::path& path);
std::error_code replace_file_once(const std::filesystem::path& from,
                                  const std::filesystem::path& to);
bool held_by_another_program(const std::error_code& ec);

}  // namespace velmora
