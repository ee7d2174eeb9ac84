// The settings page /config/salvar.
#pragma once

#include "output/page_request.h"

namespace velmora::output {

// GET and POST /config/salvar: sets the output folder from the typed path or
// from the folder dialog (?dialog=1) and shows the settings page.
http::Response configurar_pasta_saida(PageRequest& request);

}  // namespace velmora::output
