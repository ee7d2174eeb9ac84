// The desktop window as the program sees it: a module of the program (see
// host/program_module.h), libvelmora-window on Linux, whose table is built
// from the window's C functions (window/velmora_window.h), the interface at
// the edge of that library.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "host/program_module.h"
#include "window/velmora_window.h"

namespace velmora::host {

// The parameters of the desktop window.
struct WindowParams {
  std::string title;
  std::string url;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

// Hears, on the thread of the run, that the window is on screen; given the
// platform's handle of it (an HWND on Windows).
using WindowShown = std::function<void(void* native_window)>;

// What the program asks of the desktop window; tests of the window start give
// a table of their own. Every function but close must be called on the thread
// that runs the event loop. A failure is a kSystem error with the window's
// own description.
struct WindowModule {
  // VELMORA_WINDOW_API_VERSION of the build that made the module.
  int api_version = 0;
  // Nothing to start for the process: the display opens with init, on the
  // thread of the loop.
  Status (*start)() = nullptr;
  // Opens the display; an error when there is none.
  Status (*init)() = nullptr;
  // Creates the window, not yet shown.
  Status (*create)(const WindowParams& params) = nullptr;
  // Shows the window and runs its event loop until the window is closed; with
  // `icon`, the window takes that icon file first. `shown` (may be empty) is
  // called once, as soon as the window is on screen. An error when the loop
  // cannot run (for instance, the icon file is not usable as an icon).
  Status (*run)(const std::optional<std::filesystem::path>& icon,
                const WindowShown& shown) = nullptr;
  // Asks the window to close. Safe from any thread, also before the window
  // exists.
  void (*close)() = nullptr;
  // Brings the running window to the front. Safe from any thread; nothing
  // when no window runs.
  void (*present)() = nullptr;
};

// The window's C functions, as the platform reaches them.
struct WindowFunctions {
  int (*api_version)();
  int (*init)(char* error, int error_size);
  int (*create)(const char* title, const char* url, int width, int height, int min_width,
                int min_height, char* error, int error_size);
  int (*run)(const char* icon_path, velmora_window_shown_fn shown, void* context, char* error,
             int error_size);
  void (*close)();
  void (*present)();
};

// The table over `functions`, which it keeps. Call once, from the platform's
// open_window_module.
const WindowModule* window_module_over(const WindowFunctions& functions);

// The platform's way to the table, unchecked (see host::ModuleLoader): the
// module beside the program (lib/velmora/, or src/window/ in a build tree) on
// Linux, where a module without the six functions is kIncompatible "PATH: o
// módulo da janela não tem as funções esperadas"; the code linked in on
// Windows.
Result<const WindowModule*> open_window_module(std::string_view what);

// The window, loaded at the first get(): on Linux an error when the module or
// a library that it needs is missing, or the module is of another build.
inline ModuleLoader<WindowModule>& window_module() {
  static auto* loader = new ModuleLoader<WindowModule>(
      open_window_module, VELMORA_WINDOW_API_VERSION, "módulo da janela");
  return *loader;
}

}  // namespace velmora::host
