/*
 * Lets the start-up wait for the web server. ServerBound carries the server thread's own report
 * across threads, while aguardar_servidor probes the port by connecting to it. The probe pauses
 * through pausa_interrompivel, so a raised INTERRUPTED reaches its caller as an error, distinct
 * from the false given when the attempts run out.
 */
#include "host/server_readiness.h"

#include <chrono>
#include <string>
#include <thread>

#include "host/console.h"
#include "host/process_state.h"
#include "platform/tcp_probe.h"

namespace velmora::host {

void ServerBound::signal(bool bound) {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
    failed_ = !bound;
  }
  cv_.notify_all();
}

bool ServerBound::failed() {
  std::lock_guard lock(mutex_);
  return failed_;
}

void ServerBound::wait(double seconds) {
  std::unique_lock lock(mutex_);
  // The predicate makes a signal() sent before this wait count; a timeout leaves failed() false.
  cv_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return done_; });
}

Error interrupcao_do_console() {
  return Error(ErrorKind::kInterrupted, "interrompido pelo console (Ctrl+C)");
}

Status parar_se_interrompido() {
  if (INTERRUPTED) return interrupcao_do_console();
  return {};
}

Status pausa_interrompivel(double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (INTERRUPTED) return interrupcao_do_console();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Catches an interrupt raised during the last 50 ms sleep, or when `seconds` is zero and the
  // loop never runs.
  return parar_se_interrompido();
}

Result<bool> aguardar_servidor(int port) {
  for (int attempt = 1; attempt <= 30; ++attempt) {
    if (tcp_connect_succeeds(kServerAddress, port, std::chrono::seconds(1), true)) {
      _safe_print("✅ Servidor web disponível!");
      return true;
    }
    _safe_print("⏳ Aguardando servidor web... (" + std::to_string(attempt) + "/30)");
    if (Status paused = pausa_interrompivel(1.0); !paused) return paused.error();
  }
  _safe_print("❌ Tempo esgotado aguardando o servidor web.");
  return false;
}

}  // namespace velmora::host
