#include "host/shutdown.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/console.h"
#include "host/desktop_window.h"
#include "host/process_state.h"
#include "host/sweep.h"
#include "util/date_time.h"

namespace velmora::host {

void encerrar_aplicacao() {
  _safe_print("🔄 Iniciando processo de encerramento...");
  // Nothing of a request still running outlives the process, so its files
  // (an upload still arriving, its saved uploads) go too: the user's
  // documents never stay behind in the temporary folder.
  limpar_arquivos_temp(HeldFiles::kRemoved);
  SERVIDOR_RODANDO = false;
  if (WEBVIEW_WINDOW) {
    _safe_print("🪟 Fechando janela webview...");
    if (Status closed = fechar_janela(); !closed) {
      _safe_print("⚠️  Erro ao fechar webview: " + closed.error().text());
    }
  }
  _safe_print("✅ Aplicação encerrada");
  // The console's own thread writes the last lines; nothing else needs the
  // usual clean-up of other threads.
  finish_console();
  std::_Exit(0);
}

bool inatividade_excedida(double agora, double ultimo_acesso, double limite) {
  return agora - ultimo_acesso > limite;
}

void monitorar_inatividade() {
  while (true) {
    std::this_thread::sleep_for(std::chrono::seconds(30));
    if (inatividade_excedida(unix_seconds_now(), ULTIMO_ACESSO.load(), TIMEOUT)) {
      _safe_print("⛔ Inatividade detectada. Encerrando servidor web...");
      encerrar_aplicacao();
    }
    // Looked at only after each sleep, so a lowered flag may take up to 30 seconds to end the
    // thread.
    if (!SERVIDOR_RODANDO) return;
  }
}

void shutdown_server() {
  std::this_thread::sleep_for(std::chrono::seconds(2));
  encerrar_aplicacao();
}

}  // namespace velmora::host
