// The browser that shows the program's pages as a window of their own on
// Windows, in its application mode: where it is registered, and what it is
// started with. Only text and paths here; app_window_win32.cpp reads the
// registry and starts the process.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::window {

// A key "Software\Microsoft\Windows\CurrentVersion\App Paths\<executable>"
// of the current user's or of the machine's registry; its default value
// names the executable's full path.
struct AppPathsKey {
  enum class Root { kCurrentUser, kLocalMachine };
  Root root;
  std::string executable;  // "msedge.exe", "chrome.exe"

  bool operator==(const AppPathsKey&) const = default;
};

// The keys in the order they are tried: Microsoft Edge per user, then per
// machine, then Google Chrome the same way.
const std::vector<AppPathsKey>& app_browser_keys();

// The default value of a key as UTF-8 text (environment references already
// expanded), or no value when the key or its value is missing.
using AppPathsReader = std::function<std::optional<std::string>(const AppPathsKey&)>;

// The first browser of app_browser_keys() whose value names a file that
// `is_file` accepts; a value in double quotes counts without them. No value
// when none is registered or no registered file is there.
std::optional<std::filesystem::path> find_app_browser(
    const AppPathsReader& read, const std::function<bool(const std::filesystem::path&)>& is_file);

// The browser's arguments for a window on `url`: its application mode, the
// profile folder `profile` (so that the process started is the window's own
// browser, not a tab handed to a browser already running), the initial size,
// and neither the first-run pages nor the default-browser question. Nothing
// here opens a debugging port.
std::vector<std::string> app_mode_arguments(const std::string& url,
                                            const std::filesystem::path& profile, int width,
                                            int height);

// A Windows command line that the usual splitting (CommandLineToArgvW, the C
// run-time's argv) turns back into `arguments` exactly: an argument that is
// empty or holds a blank, a tab or a double quote is quoted, with its
// backslashes doubled where they come before a quote.
std::string windows_command_line(const std::vector<std::string>& arguments);

}  // namespace velmora::window
