#include "tools/pdf_restrictions.h"

namespace velmora::tools {

Result<Restrictions> restrictions_from(const std::vector<std::string>& values) {
  Restrictions restrictions;
  for (const std::string& value : values) {
    if (value == "imprimir") {
      restrictions.print = true;
    } else if (value == "copiar") {
      restrictions.copy = true;
    } else if (value == "editar") {
      restrictions.edit = true;
    } else {
      return Error(ErrorKind::kRefused,
                   "Restrição desconhecida. Escolha entre imprimir, copiar e editar.");
    }
  }
  return restrictions;
}

}  // namespace velmora::tools
