#include "host/program_module.h"
#include "tools/image_module_loader.h"
#include "util/paths.h"

namespace velmora::tools {

const ImageModule* open_image_module(std::string* error) {
  host::OpenedModule opened = host::open_program_module("velmora-images", {}, "módulo de imagens");
  if (!opened.library) {
    *error = opened.error;
    return nullptr;
  }
  using EntryFn = const ImageModule* (*)();
  auto entry = reinterpret_cast<EntryFn>(opened.library->symbol("velmora_images_module"));
  if (entry == nullptr) {
    *error = path_to_utf8(opened.path) + ": o módulo de imagens não tem a função esperada";
    return nullptr;
  }
  // Open to the end (and the loader never unloads it): libvips, once
  // started, keeps threads and state that cannot outlive its code.
  static std::unique_ptr<host::DynamicLibrary> library;
  library = std::move(opened.library);
  return entry();
}

}  // namespace velmora::tools
