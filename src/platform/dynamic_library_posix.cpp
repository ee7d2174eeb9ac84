#include <dlfcn.h>

#include "platform/dynamic_library.h"

namespace velmora {

Result<std::unique_ptr<DynamicLibrary>> DynamicLibrary::open(const std::filesystem::path& path) {
  // RTLD_LOCAL keeps the module's toolkit symbols out of the program's way.
  // RTLD_NODELETE keeps it loaded to the end: GTK and WebKit, once started,
  // keep threads, handlers and state that cannot outlive their code.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    const char* detail = dlerror();
    return Error(ErrorKind::kSystem, detail != nullptr ? detail : path.string());
  }
  return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle));
}

DynamicLibrary::~DynamicLibrary() { dlclose(handle_); }

void* DynamicLibrary::symbol(const std::string& name) const { return dlsym(handle_, name.c_str()); }

std::string shared_library_file_name(std::string_view name) {
  return "lib" + std::string(name) + ".so";
}

}  // namespace velmora
