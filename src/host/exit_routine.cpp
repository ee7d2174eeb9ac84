#include "host/exit_routine.h"

#include <cstdlib>
#include <string>

#include "host/console.h"
#include "host/desktop_window.h"
#include "host/process_state.h"
#include "host/sweep.h"

namespace velmora::host {

void encerrar_aplicacao() {
  _safe_print("🔄 Iniciando processo de encerramento...");
  limpar_arquivos_temp();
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

}  // namespace velmora::host
