// The system's side of an upload's spool file (http/spool_file.h): a file
// descriptor of the C library on every platform.
#pragma once

#include <cstddef>
#include <filesystem>

namespace velmora {

// A new file at `path` that only this user may read, open for writing and
// kept from child processes. Throws std::system_error, also when the name
// exists.
int create_spool_file(const std::filesystem::path& path);

// Writes all of `data`. Throws std::system_error.
void write_spool_file(int fd, const char* data, std::size_t size);

void close_spool_file(int fd) noexcept;

}  // namespace velmora
