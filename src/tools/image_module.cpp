// The image module's table, built into the module on Linux and into the
// program on Windows.
#include "tools/image_module.h"

#include "tools/image_decode.h"

namespace velmora::tools {
namespace {

constexpr ImageModule kTable{kImageModuleApiVersion, ensure_vips_started, prepare_page};

}  // namespace
}  // namespace velmora::tools

const velmora::tools::ImageModule* velmora_images_module() { return &velmora::tools::kTable; }
