#include "web/running_instance.h"

#include <thread>

#include "host/console.h"
#include "host/windows_integration.h"
#include "http/local_client.h"
#include "util/program_constants.h"
#include "web/status_routes.h"

namespace velmora::web {

void trazer_programa_aberto() {
  host::ceder_primeiro_plano();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  Result<http::LocalAnswer> asked = Error(ErrorKind::kUnreachable, "");
  // The copy that runs may still be starting, its port not yet open.
  while (true) {
    asked =
        http::post_local(kServerAddress, kServerPort, "/janela/frente", std::chrono::seconds(5));
    if (asked || asked.error().kind() != ErrorKind::kUnreachable ||
        std::chrono::steady_clock::now() > deadline) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  if (asked && asked->status == 200 && asked->body == kTrazidaAnswer) {
    _safe_print("🪟 O Velmora já está aberto: a janela dele foi trazida para a frente.");
    return;
  }
  const std::string why = asked ? "resposta HTTP " + std::to_string(asked->status) +
                                      " de outro programa na porta " + std::to_string(kServerPort)
                                : asked.error().text();
  _safe_print(
      "⚠️  O Velmora já está aberto, mas não atendeu ao pedido de mostrar a janela: " + why);
}

}  // namespace velmora::web
