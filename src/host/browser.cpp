/*
 * Reduces the platform launch's Status to a bool; the error text goes to the console warning, not
 * the caller.
 */
#include "host/browser.h"

#include "host/console.h"

namespace velmora::host {

bool abrir_navegador_padrao(const std::string& url) {
  Status launched = launch_default_browser(url);
  if (launched) return true;
  _safe_print("⚠️  Não foi possível abrir o navegador padrão: " + launched.error().text() +
              ". Abra " + url + " no seu navegador.");
  return false;
}

}  // namespace velmora::host
