// What a protected PDF forbids whoever opens it with its password: the form's
// `restringir[]`.
#pragma once

#include <string>
#include <vector>

#include "util/result.h"

namespace velmora::tools {

struct Restrictions {
  bool print = false;  // "imprimir": no printing at all
  bool copy = false;   // "copiar": no copying of text and images (reading aloud stays)
  bool edit = false;   // "editar": no changes to pages, content or comments
                       // (filling in the form's fields stays)
  bool any() const { return print || copy || edit; }
};

// The restrictions that `values` (the posted `restringir[]`) name: each of
// "imprimir", "copiar" and "editar" forbids its own; none forbids nothing.
// Fails with kRefused and the refusal that the page shows for any other value.
Result<Restrictions> restrictions_from(const std::vector<std::string>& values);

}  // namespace velmora::tools
