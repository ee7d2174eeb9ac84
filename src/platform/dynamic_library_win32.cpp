#include <windows.h>

#include "platform/dynamic_library.h"
#include "platform/error_text.h"
#include "util/paths.h"

namespace velmora {

Result<std::unique_ptr<DynamicLibrary>> DynamicLibrary::open(const std::filesystem::path& path) {
  // The module's own dependencies are looked for beside it and in the system
  // folder only, never in the current folder or on PATH.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) {
    std::error_code ec = last_system_error();
    return system_failure(path_to_utf8(path), ec);
  }
  return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(module));
}

DynamicLibrary::~DynamicLibrary() { FreeLibrary(static_cast<HMODULE>(handle_)); }

void* DynamicLibrary::symbol(const std::string& name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name.c_str()));
}

std::string shared_library_file_name(std::string_view name) { return std::string(name) + ".dll"; }

}  // namespace velmora
