// The system's side of an upload's spool file (http/spool_file.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "util/result.h"

namespace velmora {

// A file descriptor on POSIX systems, a HANDLE on Windows.
using SpoolHandle = std::intptr_t;
inline constexpr SpoolHandle kNoSpoolHandle = -1;

// Whether the system removes a spool file once its handle is closed, also
// when the process ends without closing it (killed, or ended at once by the
// exit routine): true on Windows, where spool files are delete-on-close, so
// that not even a killed program leaves an upload behind. Where it is true
// the handle stays open for as long as the content is needed, and other
// programs may open the file only once it has another name (save_as).
extern const bool kSpoolFileGoesWithItsHandle;

// Each failure is a system_failure (platform/error_text.h): "arquivo
// temporário", "gravar upload" or "ler upload", the system's description and
// its code.

// A new file at `path` that only this user may read, open for reading and
// writing and kept from child processes. An error also when the name exists.
Result<SpoolHandle> create_spool_file(const std::filesystem::path& path);

// Writes all of `data` at the end.
Status write_spool_file(SpoolHandle file, const char* data, std::size_t size);

// The size of the content.
Result<std::uint64_t> spool_file_size(SpoolHandle file);

// Reads `size` bytes from offset `at` into `out`; an error (io_error) also
// when the file is shorter.
Status read_spool_file(SpoolHandle file, std::uint64_t at, char* out, std::size_t size);

void close_spool_file(SpoolHandle file) noexcept;

}  // namespace velmora
