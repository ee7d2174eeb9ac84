// The desktop window: whether it can be used, running it on the main thread
// with the program's icon, and closing it from the exit routine.
#pragma once

#include <functional>
#include <string>

#include "host/window_module.h"
#include "util/program_constants.h"

namespace velmora::host {

// Loads the window and opens the display (on Windows: finds the browser and
// makes the window's profile folder). False, after printing that the default
// browser will be used, when either fails. Call once, on the main thread,
// during start-up.
bool decidir_webview_disponivel();

// How the window start ended.
enum class WindowEnd {
  kClosed,       // the window was closed (by the user or the exit routine)
  kInterrupted,  // a console interrupt closed the open window
  kFallback,     // the window could not be started and the browser wait ended
};

// Runs the desktop window on the calling (main) thread and returns once it has
// been closed. When the window cannot be started, opens the default browser
// instead and returns once the running flag is down or a console interrupt
// arrives. A console interrupt while the window is open closes it. Never
// fails. Call only after decidir_webview_disponivel gave true.
WindowEnd iniciar_navegador_embutido();

// The same with its collaborators given: `window` stands for the loaded module
// and `open_browser` for the default-browser launcher.
WindowEnd iniciar_navegador_embutido(const WindowModule& window,
                                     const std::function<bool(const std::string&)>& open_browser);

// For the program started again while it runs: brings the desktop window to
// the front when it runs, else opens the default browser on the program's
// address again. Safe from any thread.
void trazer_para_frente();

// Asks the desktop window to close; safe from any thread. The error of the
// window's load when there is no window module to ask.
Status fechar_janela();

}  // namespace velmora::host
