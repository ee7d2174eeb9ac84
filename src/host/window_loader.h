// The embedded web-view module (libvelmora-window), opened at run time so that
// the program has no link-time dependency on the toolkit behind it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

// What the program asks of the embedded web view. The real one is the loaded
// module; tests of the window start give a fake. Every call but close must be
// made on the thread that runs the event loop.
class WindowFacility {
 public:
  virtual ~WindowFacility() = default;
  // Opens the display. False with *error when there is none.
  virtual bool init(std::string* error) = 0;
  // Creates the window, not yet shown. False with *error on failure.
  virtual bool create(const WindowParams& params, std::string* error) = 0;
  // Shows the window and runs its event loop until the window is closed; with
  // `icon`, the window takes that icon file first. False with *error when the
  // loop cannot run (for instance, the icon file is not usable as an icon).
  virtual bool run(const std::optional<std::filesystem::path>& icon, std::string* error) = 0;
  // Asks the window to close. Safe from any thread, also before the window
  // exists.
  virtual void close() = 0;
};

// Where the module is looked for, in order, for an executable at `executable`:
// the installed layout first, then the build tree.
std::vector<std::filesystem::path> window_module_candidates(
    const std::filesystem::path& executable);

// The module, loaded at the first call; every later call gives the same result.
// nullptr with *error when no candidate exists or none can be loaded (the
// module itself or a library that it needs is missing). Safe from any thread.
WindowFacility* load_window_module(std::string* error);

}  // namespace velmora::host
