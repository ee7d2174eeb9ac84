#include "host/process_state.h"

#include <atomic>

namespace velmora::host {

std::atomic<double> ULTIMO_ACESSO{0.0};
std::atomic<bool> SERVIDOR_RODANDO{false};
std::atomic<bool> WEBVIEW_AVAILABLE{false};
std::atomic<bool> WEBVIEW_WINDOW{false};
std::atomic<bool> INTERRUPTED{false};

namespace {
// Microseconds of the local start date-time; written once before other threads start.
std::atomic<long long> servidor_iniciado_us{0};
}  // namespace

LocalDateTime servidor_iniciado() {
  return LocalDateTime(std::chrono::microseconds(servidor_iniciado_us.load()));
}

void set_servidor_iniciado(LocalDateTime when) {
  servidor_iniciado_us.store(when.time_since_epoch().count());
}

}  // namespace velmora::host
