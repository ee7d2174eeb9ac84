/*
 * Ends the process after too long without activity, or two seconds after shutdown_server() is
 * called. Both functions block their thread.
 */
#include "host/inactivity.h"

#include <chrono>
#include <thread>

#include "host/console.h"
#include "host/exit_routine.h"
#include "host/process_state.h"
#include "util/date_time.h"

namespace velmora::host {

bool inatividade_excedida(double agora, double ultimo_acesso, double limite) {
  // The limit itself is still allowed: with 3600, an idle time of 3600 stays and 3601 ends the
  // program.
  return agora - ultimo_acesso > limite;
}

void monitorar_inatividade() {
  while (true) {
    std::this_thread::sleep_for(std::chrono::seconds(30));
    if (inatividade_excedida(unix_seconds_now(), ULTIMO_ACESSO.load(), TIMEOUT)) {
      _safe_print("⛔ Inatividade detectada. Encerrando servidor web...");
      encerrar_aplicacao();
    }
    if (!SERVIDOR_RODANDO) return;
  }
}

void shutdown_server() {
  std::this_thread::sleep_for(std::chrono::seconds(2));
  encerrar_aplicacao();
}

}  // namespace velmora::host
