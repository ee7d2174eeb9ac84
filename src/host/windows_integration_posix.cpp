#include "host/windows_integration.h"

namespace velmora::host {

// The taskbar identity and the class icon are Windows notions; here the window
// module gives the window its icon itself.
void definir_app_user_model_id() {}

bool definir_icone_windows(void*) { return false; }

void ceder_primeiro_plano() {}

}  // namespace velmora::host
