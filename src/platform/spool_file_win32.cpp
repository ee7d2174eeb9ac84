#include <windows.h>

#include <system_error>

#include "platform/error_text.h"
#include "platform/long_path.h"
#include "platform/spool_file.h"

namespace velmora {

namespace {

HANDLE handle_of(SpoolHandle file) { return reinterpret_cast<HANDLE>(file); }

Error failure(const char* context) { return system_failure(context, last_system_error()); }

}  // namespace

const bool kSpoolFileGoesWithItsHandle = true;

Result<SpoolHandle> create_spool_file(const std::filesystem::path& path) {
  // Delete-on-close: Windows removes the file when its last handle goes, also
  // when the program is killed. Others may delete it (the sweep) and read or
  // write it; the handle is not inherited, and the file takes the folder's
  // permissions, the user's own in the temporary folder.
  HANDLE file =
      CreateFileW(long_path_safe(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return failure("arquivo temporário");
  return reinterpret_cast<SpoolHandle>(file);
}

Status write_spool_file(SpoolHandle file, const char* data, std::size_t size) {
  LARGE_INTEGER end{};
  if (!SetFilePointerEx(handle_of(file), end, nullptr, FILE_END)) return failure("gravar upload");
  while (size > 0) {
    DWORD piece = static_cast<DWORD>(size > (1u << 30) ? (1u << 30) : size);
    DWORD written = 0;
    if (!WriteFile(handle_of(file), data, piece, &written, nullptr)) {
      return failure("gravar upload");
    }
    data += written;
    size -= written;
  }
  return {};
}

Result<std::uint64_t> spool_file_size(SpoolHandle file) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_of(file), &size)) return failure("ler upload");
  return static_cast<std::uint64_t>(size.QuadPart);
}

Status read_spool_file(SpoolHandle file, std::uint64_t at, char* out, std::size_t size) {
  while (size > 0) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xffffffffu);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD piece = static_cast<DWORD>(size > (1u << 30) ? (1u << 30) : size);
    DWORD got = 0;
    if (!ReadFile(handle_of(file), out, piece, &got, &where)) return failure("ler upload");
    if (got == 0) return system_failure("ler upload", std::make_error_code(std::errc::io_error));
    out += got;
    at += got;
    size -= got;
  }
  return {};
}

void close_spool_file(SpoolHandle file) noexcept { CloseHandle(handle_of(file)); }

}  // namespace velmora
