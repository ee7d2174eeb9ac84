/*
 * Wraps a Windows DLL handle in an object that owns it. open() either returns that owner or
 * returns null and writes the path with the system's reason to *error when the caller gave one.
 * symbol() looks names up through the kept handle, and the destructor gives the handle back, so
 * addresses from symbol() must not be used after the object is gone.
 */
#include <windows.h>

#include "host/dynamic_library.h"
#include "util/paths.h"

namespace velmora::host {
namespace {

std::string last_error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // Some codes have no system text; the number then stands in, as "erro 99999" for 99999.
  if (length == 0 || buffer == nullptr) return "erro " + std::to_string(code);
  std::wstring text(buffer, length);
  // FormatMessageW allocated this buffer itself, so it is released here, once text holds a copy.
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) text.pop_back();
  return path_to_utf8(std::filesystem::path(text));
}

}  // namespace

std::unique_ptr<DynamicLibrary> DynamicLibrary::open(const std::filesystem::path& path,
                                                     std::string* error) {
  // Look for the module's own dependencies beside it, not in the current folder.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    if (error != nullptr) *error = path_to_utf8(path) + ": " + last_error_text(GetLastError());
    return nullptr;
  }
  return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(module));
}

DynamicLibrary::~DynamicLibrary() { FreeLibrary(static_cast<HMODULE>(handle_)); }

void* DynamicLibrary::symbol(const std::string& name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name.c_str()));
}

std::string shared_library_file_name(std::string_view name) { return std::string(name) + ".dll"; }

}  // namespace velmora::host
