/*
 * Hands the folder to xdg_open as UTF-8 text and passes its Status back unchanged.
 */
#include "output/file_manager.h"
#include "platform/xdg_open.h"
#include "util/paths.h"

namespace velmora::output {

Status abrir_no_gerenciador(const std::filesystem::path& folder, const std::filesystem::path&) {
  return xdg_open(path_to_utf8(folder));
}

}  // namespace velmora::output
