// The settings page /config/salvar.
#pragma once

#include "web/request.h"

namespace velmora::output {

// GET and POST /config/salvar: sets the output folder from the typed path or
// from the folder dialog (?dialog=1) and shows the settings page.
web::Response configurar_pasta_saida(web::Request& request);

}  // namespace velmora::output
