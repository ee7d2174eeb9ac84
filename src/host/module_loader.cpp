/*
 * Builds the Portuguese message that names a module and its unsuitable version.
 */
#include "host/module_loader.h"

namespace velmora::host {

std::string incompatible_module_message(std::string_view what, int version) {
  return "versão do " + std::string(what) + " incompatível: " + std::to_string(version);
}

}  // namespace velmora::host
