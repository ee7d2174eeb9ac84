// The desktop window as the program sees it: the window's C functions
// (window/velmora_window.h), loaded once, behind an interface that tests can
// replace.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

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

// What the program asks of the desktop window. The real one is the window's
// C functions; tests of the window start give a fake. Every call but close
// must be made on the thread that runs the event loop.
class WindowFacility {
 public:
  virtual ~WindowFacility() = default;
  // Opens the display. False with *error when there is none.
  virtual bool init(std::string* error) = 0;
  // Creates the window, not yet shown. False with *error on failure.
  virtual bool create(const WindowParams& params, std::string* error) = 0;
  // Shows the window and runs its event loop until the window is closed; with
  // `icon`, the window takes that icon file first. `shown` (may be empty) is
  // called once, as soon as the window is on screen. False with *error when
  // the loop cannot run (for instance, the icon file is not usable as an icon).
  virtual bool run(const std::optional<std::filesystem::path>& icon, const WindowShown& shown,
                   std::string* error) = 0;
  // Asks the window to close. Safe from any thread, also before the window
  // exists.
  virtual void close() = 0;
};

// The window, loaded at the first call; every later call gives the same
// result. nullptr with *error when it cannot be had: on Linux, when the module
// or a library that it needs is missing, or the module is of another build.
// Safe from any thread.
WindowFacility* load_window_module(std::string* error);

}  // namespace velmora::host
