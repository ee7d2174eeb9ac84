/*
 * Hands the URL to the platform's launcher and turns any reason text it returns into a console
 * warning and false.
 */
#include "host/browser.h"

#include "host/console.h"

namespace velmora::host {

bool abrir_navegador_padrao(const std::string& url) {
  std::string failure = launch_default_browser(url);
  if (failure.empty()) return true;
  _safe_print("⚠️  Não foi possível abrir o navegador padrão: " + failure + ". Abra " + url +
              " no seu navegador.");
  return false;
}

}  // namespace velmora::host
