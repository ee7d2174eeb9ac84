// The directory module's table, built into the module on Linux and into the
// program on Windows.
#include "modules/directory/directory_module.h"

namespace velmora::web {
namespace {

constexpr DirectoryModule kTable{kDirectoryModuleApiVersion, start_https_client, fetch_directory};

}  // namespace
}  // namespace velmora::web

const velmora::web::DirectoryModule* velmora_directory_module() { return &velmora::web::kTable; }
