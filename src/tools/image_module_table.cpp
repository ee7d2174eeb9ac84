/*
 * Builds the function table the program calls the image code through; start turns a standard
 * exception from starting libvips into false and a message.
 */
#include <exception>

#include "tools/image_decode.h"
#include "tools/image_module.h"

namespace velmora::tools {
namespace {

bool start(std::string* error) {
  try {
    ensure_vips_started();
    return true;
  } catch (const std::exception& e) {
    if (error != nullptr) *error = e.what();
    return false;
  }
}

constexpr ImageModule kTable{kImageModuleApiVersion, start, prepare_page};

}  // namespace
}  // namespace velmora::tools

const velmora::tools::ImageModule* velmora_images_module() { return &velmora::tools::kTable; }
