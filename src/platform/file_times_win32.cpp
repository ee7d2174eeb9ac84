/*
 * Copies the access and modification times through two short-lived handles, one to read the source
 * and one to change the target. Each failure goes through fail, which throws with the thread's
 * last error and the path concerned.
 */
#include <windows.h>

#include <system_error>

#include "platform/error_text.h"
#include "platform/file_times.h"

namespace velmora {

namespace {
HANDLE open_for(const std::filesystem::path& path, DWORD access) {
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

[[noreturn]] void fail(const char* what, const std::filesystem::path& path) {
  throw std::filesystem::filesystem_error(what, path, last_system_error());
}
}  // namespace

void copy_file_times(const std::filesystem::path& source, const std::filesystem::path& target) {
  HANDLE in = open_for(source, GENERIC_READ);
  if (in == INVALID_HANDLE_VALUE) fail("ler datas do arquivo", source);
  FILETIME accessed, modified;
  // The null stands for the creation time, which is neither read here nor set below.
  BOOL ok = GetFileTime(in, nullptr, &accessed, &modified);
  CloseHandle(in);
  if (!ok) fail("ler datas do arquivo", source);
  // Setting times needs only the right to write attributes, not access to the file's contents.
  HANDLE out = open_for(target, FILE_WRITE_ATTRIBUTES);
  if (out == INVALID_HANDLE_VALUE) fail("definir datas do arquivo", target);
  ok = SetFileTime(out, nullptr, &accessed, &modified);
  CloseHandle(out);
  if (!ok) fail("definir datas do arquivo", target);
}

}  // namespace velmora
