#include <windows.h>

#include "platform/error_text.h"
#include "platform/file_times.h"

namespace velmora {

namespace {
HANDLE open_for(const std::filesystem::path& path, DWORD access) {
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}
}  // namespace

Status copy_file_times(const std::filesystem::path& source, const std::filesystem::path& target) {
  HANDLE in = open_for(source, GENERIC_READ);
  if (in == INVALID_HANDLE_VALUE) return file_failure(last_system_error(), source);
  FILETIME accessed, modified;
  BOOL ok = GetFileTime(in, nullptr, &accessed, &modified);
  // Read before CloseHandle, which may set it again.
  std::error_code failed = ok ? std::error_code() : last_system_error();
  CloseHandle(in);
  if (!ok) return file_failure(failed, source);
  HANDLE out = open_for(target, FILE_WRITE_ATTRIBUTES);
  if (out == INVALID_HANDLE_VALUE) return file_failure(last_system_error(), target);
  ok = SetFileTime(out, nullptr, &accessed, &modified);
  failed = ok ? std::error_code() : last_system_error();
  CloseHandle(out);
  if (!ok) return file_failure(failed, target);
  return {};
}

}  // namespace velmora
