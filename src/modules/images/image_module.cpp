// The image module's table, built into the module on Linux and into the
// program on Windows.
#include "modules/images/image_module.h"

#include <exception>

#include "modules/images/image_decode.h"

namespace velmora::tools {
namespace {

Status start() {
  try {
    ensure_vips_started();
    return Status();
  } catch (const std::exception& e) {
    return Error(ErrorKind::kSystem, e.what());
  }
}

constexpr ImageModule kTable{kImageModuleApiVersion, start, prepare_page};

}  // namespace
}  // namespace velmora::tools

const velmora::tools::ImageModule* velmora_images_module() { return &velmora::tools::kTable; }
