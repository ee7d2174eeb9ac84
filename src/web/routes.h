// The route table.
#pragma once

#include "web/app.h"

namespace velmora::web {

// Registers every route, the before-request hook and the page-context
// provider on `app`. Start-up only.
void registrar_rotas(App& app);

}  // namespace velmora::web
