#include "tools/image_module_loader.h"

#include <thread>

namespace velmora::tools {
namespace {

struct Loaded {
  const ImageModule* module = nullptr;
  std::string error;
};

Loaded load() {
  Loaded loaded;
  const ImageModule* module = open_image_module(&loaded.error);
  if (module == nullptr) return loaded;
  if (module->api_version != kImageModuleApiVersion) {
    loaded.error =
        "versão do módulo de imagens incompatível: " + std::to_string(module->api_version);
    return loaded;
  }
  if (!module->start(&loaded.error)) return loaded;
  loaded.module = module;
  return loaded;
}

}  // namespace

const ImageModule* image_module(std::string* error) {
  // A static's initialisation runs once, and other threads wait for it.
  static const Loaded loaded = load();
  if (loaded.module == nullptr && error != nullptr) *error = loaded.error;
  return loaded.module;
}

const ImageModule& required_image_module() {
  std::string error;
  const ImageModule* module = image_module(&error);
  if (module == nullptr) throw std::runtime_error(error);
  return *module;
}

void preload_image_module() {
  // A failure is kept: each request of the tool then answers it.
  std::thread([] { image_module(nullptr); }).detach();
}

}  // namespace velmora::tools
