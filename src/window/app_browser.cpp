/*
 * Picks the browser for the program's window and builds the text that starts it. find_app_browser
 * goes through the fixed key order, with registry and file access passed in as functions, so the
 * choice itself touches neither. app_mode_arguments returns plain, unquoted arguments;
 * windows_command_line then does the quoting for the whole list.
 */
#include "window/app_browser.h"

#include "util/paths.h"

namespace velmora::window {

const std::vector<AppPathsKey>& app_browser_keys() {
  using Root = AppPathsKey::Root;
  static const std::vector<AppPathsKey> keys{
      {Root::kCurrentUser, "msedge.exe"},
      {Root::kLocalMachine, "msedge.exe"},
      {Root::kCurrentUser, "chrome.exe"},
      {Root::kLocalMachine, "chrome.exe"},
  };
  return keys;
}

std::optional<std::filesystem::path> find_app_browser(
    const AppPathsReader& read, const std::function<bool(const std::filesystem::path&)>& is_file) {
  for (const AppPathsKey& key : app_browser_keys()) {
    std::optional<std::string> value = read(key);
    if (!value) continue;
    std::string text = *value;
    // The length test keeps a lone quote from counting as both the opening and the closing one. A
    // value of just two quotes becomes empty and is skipped below.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
      text = text.substr(1, text.size() - 2);
    }
    if (text.empty()) continue;
    std::filesystem::path browser = path_from_utf8(text);
    if (is_file(browser)) return browser;
  }
  return std::nullopt;
}

std::vector<std::string> app_mode_arguments(const std::string& url,
                                            const std::filesystem::path& profile, int width,
                                            int height) {
  return {
      "--app=" + url,
      "--user-data-dir=" + path_to_utf8(profile),
      "--window-size=" + std::to_string(width) + "," + std::to_string(height),
      "--no-first-run",
      "--no-default-browser-check",
  };
}

std::string windows_command_line(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    // Even an empty argument adds two quotes to the line, so an empty line here means that this is
    // the first argument.
    if (!line.empty()) line += ' ';
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
      line += argument;
      continue;
    }
    line += '"';
    // Length of the current run of backslashes, held back until the next character shows how to
    // write it. For a\\"b c the run is 2, so 2 * 2 + 1 = 5 backslashes go before the quote; before
    // an ordinary character the 2 stay 2.
    std::size_t backslashes = 0;
    for (char c : argument) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      // Backslashes count as escapes only before a quote: there they are
      // doubled, and the quote itself gets one more.
      line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
      line += c;
      backslashes = 0;
    }
    line.append(2 * backslashes, '\\');  // before the closing quote
    line += '"';
  }
  return line;
}

}  // namespace velmora::window
