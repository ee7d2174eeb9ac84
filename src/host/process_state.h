// Process-wide state shared by all threads without locks: each value is
// atomic and written whole.
#pragma once

#include <atomic>
#include <chrono>

#include "util/date_time.h"

namespace velmora::host {

// Inactivity limit, in seconds.
inline constexpr double TIMEOUT = 3600;

// ULTIMO_ACESSO: last-activity time, wall-clock seconds since the epoch.
extern std::atomic<double> ULTIMO_ACESSO;
// SERVIDOR_RODANDO: the running flag.
extern std::atomic<bool> SERVIDOR_RODANDO;
// WEBVIEW_AVAILABLE: decided once at start-up.
extern std::atomic<bool> WEBVIEW_AVAILABLE;
// WEBVIEW_WINDOW: whether the desktop window has been created (it is never
// cleared; closing goes through the window module).
extern std::atomic<bool> WEBVIEW_WINDOW;
// Raised by the console interrupt (Ctrl+C) handler.
extern std::atomic<bool> INTERRUPTED;

// SERVIDOR_INICIADO: the local date-time of start-up.
LocalDateTime servidor_iniciado();
void set_servidor_iniciado(LocalDateTime when);

}  // namespace velmora::host
