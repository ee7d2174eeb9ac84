/*
 * Checks the browser choice, the application-mode arguments and the Windows quoting without a
 * registry, a real browser or a new process. The search tests pass lambdas in place of the
 * registry reader and the file check, backed by a list, a map and a set. The table-driven tests
 * put their inputs beside the expected result, so a new case is one more row.
 */
#include "window/app_browser.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "util/paths.h"

namespace velmora::window {
namespace {

namespace fs = std::filesystem;
using Root = AppPathsKey::Root;

// Spelled out here instead of taken from app_browser_keys(), so that a changed order or name there
// fails the first test.
const AppPathsKey kUserEdge{Root::kCurrentUser, "msedge.exe"};
const AppPathsKey kMachineEdge{Root::kLocalMachine, "msedge.exe"};
const AppPathsKey kUserChrome{Root::kCurrentUser, "chrome.exe"};
const AppPathsKey kMachineChrome{Root::kLocalMachine, "chrome.exe"};

// The reader records each key and never has a value, which forces the search through the whole
// list. As the file check accepts everything, the missing result can come only from the reader.
TEST(FindAppBrowserTest, AsksEdgeThenChromeEachPerUserThenPerMachine) {
  std::vector<AppPathsKey> asked;
  auto found = find_app_browser(
      [&](const AppPathsKey& key) {
        asked.push_back(key);
        return std::nullopt;
      },
      [](const fs::path&) { return true; });
  EXPECT_FALSE(found);
  EXPECT_EQ(asked,
            (std::vector<AppPathsKey>{kUserEdge, kMachineEdge, kUserChrome, kMachineChrome}));
}

TEST(FindAppBrowserTest, TakesTheFirstRegisteredFileThatIsThere) {
  const std::string user_edge = R"(C:\Users\José\AppData\Local\Microsoft\Edge\msedge.exe)";
  const std::string machine_edge = R"(C:\Program Files (x86)\Microsoft\Edge\msedge.exe)";
  const std::string user_chrome = R"(C:\Users\José\AppData\Local\Google\Chrome\chrome.exe)";
  const std::string machine_chrome = R"(C:\Program Files\Google\Chrome\chrome.exe)";
  // Each row gives the registered values, the files that exist and the path expected. In the row
  // "an empty value" the empty path is itself listed as an existing file, so the search must drop
  // empty text before it asks is_file; otherwise it would return an empty path instead of no
  // value.
  struct Case {
    const char* name;
    std::map<std::string, std::string> registry;  // executable + root -> value
    std::set<std::string> files;
    std::string expected;  // "" for none
  } cases[] = {
      {"every key, every file",
       {{"edge user", user_edge},
        {"edge machine", machine_edge},
        {"chrome user", user_chrome},
        {"chrome machine", machine_chrome}},
       {user_edge, machine_edge, user_chrome, machine_chrome},
       user_edge},
      {"Edge per machine comes before Chrome per user",
       {{"edge machine", machine_edge}, {"chrome user", user_chrome}},
       {machine_edge, user_chrome},
       machine_edge},
      {"a registered file that is gone is passed over",
       {{"edge user", user_edge}, {"edge machine", machine_edge}},
       {machine_edge},
       machine_edge},
      {"Chrome alone", {{"chrome machine", machine_chrome}}, {machine_chrome}, machine_chrome},
      {"a quoted value", {{"chrome user", "\"" + user_chrome + "\""}}, {user_chrome}, user_chrome},
      {"an empty value", {{"edge user", ""}, {"edge machine", "\"\""}}, {""}, ""},
      {"registered, but no file anywhere",
       {{"edge user", user_edge}, {"chrome machine", machine_chrome}},
       {},
       ""},
  };
  for (const Case& c : cases) {
    // Adds the row's name to a failure message, since all rows share the same EXPECT_EQ.
    SCOPED_TRACE(c.name);
    auto found = find_app_browser(
        [&](const AppPathsKey& key) -> std::optional<std::string> {
          // Turns a key into the map's short form: msedge.exe under the current user becomes "edge
          // user". Any executable other than msedge.exe counts as chrome.
          std::string name = std::string(key.executable == "msedge.exe" ? "edge" : "chrome") +
                             (key.root == Root::kCurrentUser ? " user" : " machine");
          auto it = c.registry.find(name);
          if (it == c.registry.end()) return std::nullopt;
          return it->second;
        },
        [&](const fs::path& path) { return c.files.count(path_to_utf8(path)) > 0; });
    EXPECT_EQ(found ? path_to_utf8(*found) : "", c.expected);
  }
}

// The profile path holds a space and an accented letter: it must come back as one argument,
// unquoted and with its UTF-8 text unchanged, as quoting belongs to windows_command_line.
TEST(AppModeArgumentsTest, OpenTheAddressInAWindowOfItsOwnProfile) {
  const fs::path profile =
      path_from_utf8(R"(C:\Users\José Silva\AppData\Local\QuilletCreator\janela\1)");
  std::vector<std::string> arguments =
      app_mode_arguments("http://127.0.0.1:5000", profile, 1200, 800);
  EXPECT_EQ(arguments,
            (std::vector<std::string>{
                "--app=http://127.0.0.1:5000",
                R"(--user-data-dir=C:\Users\José Silva\AppData\Local\QuilletCreator\janela\1)",
                "--window-size=1200,800",
                "--no-first-run",
                "--no-default-browser-check",
            }));
  // Guards the promise that no debugging port is opened, by rejecting the word in any argument.
  for (const std::string& argument : arguments) {
    EXPECT_EQ(argument.find("debugging"), std::string::npos) << argument;
  }
}

TEST(WindowsCommandLineTest, QuotesOnlyWhatTheSplittingWouldChange) {
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;
  } cases[] = {
      {{R"(C:\Edge\msedge.exe)", "--no-first-run"}, R"(C:\Edge\msedge.exe --no-first-run)"},
      {{R"(C:\Program Files\Edge\msedge.exe)"}, R"("C:\Program Files\Edge\msedge.exe")"},
      {{R"(--user-data-dir=C:\Users\José Silva\janela)"},
       R"("--user-data-dir=C:\Users\José Silva\janela")"},
      {{""}, R"("")"},
      {{"a\tb"}, "\"a\tb\""},
      {{R"(diz "oi")"}, R"("diz \"oi\"")"},
      {{R"(C:\pasta com espaço\)"}, R"("C:\pasta com espaço\\")"},
      {{R"(a\\"b c)"}, R"("a\\\\\"b c")"},
      {{R"(a\\b c)"}, R"("a\\b c")"},
      {{R"(sem\espaço\)"}, R"(sem\espaço\)"},
  };
  for (const Case& c : cases) {
    // The first argument labels a failure, so each row needs at least one argument.
    EXPECT_EQ(windows_command_line(c.arguments), c.expected) << c.arguments[0];
  }
}

}  // namespace
}  // namespace velmora::window
