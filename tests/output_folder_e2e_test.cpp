// The output folder as the installed program remembers it across runs; the
// settings page and the tools' guards are in routes/output_folder_test.cpp.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "program.h"

namespace velmora::testing {
namespace {

// Drives the running program through its web pages and checks how the output folder is chosen,
// set, stored and refused. A test builds a Program and then a Browser, and apart from the last
// test the browser signs in before it sets a folder or asks /appinfo for the one in force. The
// outcome is read from the answer's body, the program's console and the settings file at
// config_path(). Console text can arrive late, so a count that expects a line comes after a
// wait_for.
std::string output_dir(Browser& browser) {
  return nlohmann::json::parse(browser.get("/appinfo").body)["output_dir"].get<std::string>();
}

TEST(OutputFolder, PersistedFolderDeletedStaysInForceAfterRestart) {
  TempFolder world;  // HOME and APPDATA shared by both runs
  fs::path chosen = world.path() / "escolhida";
  ProgramOptions options;
  options.env["HOME"] = world.path().string();
  options.env["APPDATA"] = (world.path() / "appdata").string();
  // Downloads exists, so a program that dropped the deleted choice would have a usable suggestion
  // to fall back on, and the check on /appinfo would notice.
  fs::create_directories(world.path() / "Downloads");
  {
    // This first run ends with the block, before the second one starts on the same HOME and
    // APPDATA.
    Program program(options);
    Browser browser;
    ASSERT_TRUE(browser.sign_in());
    ASSERT_TRUE(browser.set_output_folder(chosen));
  }
  fs::remove_all(chosen);
  Program program(options);
  Browser browser;
  ASSERT_TRUE(browser.sign_in());
  EXPECT_EQ(output_dir(browser), chosen.string());
  // The stored folder is still in force but is missing, so the tool sends the user to the settings
  // page instead of choosing another folder.
  Answer refused = browser.post_multipart("/separar", {});
  EXPECT_EQ(refused.header("location"), "/config/salvar");
}

// A kill while the settings file is being written leaves its temporary.
TEST(OutputFolder, TemporariesOfInterruptedSettingsWritesGoAtTheNextStart) {
  TempFolder appdata;
  const fs::path runtime = appdata.path() / "QuilletCreator";
  fs::create_directories(runtime);
  write_file(runtime / "output_config.json", R"({"output_dir": "/tmp"})");
  for (const char* name : {"output_config.json.tmp-0badc0de", "output_config.json.tmp-1a2b3c4d",
                           "output_config.json.invalido", "outro.json.tmp-0badc0de"}) {
    write_file(runtime / name, R"({"output_dir": "/pela)");
  }
  ProgramOptions options;
  options.env["APPDATA"] = appdata.path().string();
  Program program(options);
  // velmora.lock is the running program's instance lock.
  EXPECT_EQ(list_names(runtime),
            (std::vector<std::string>{"output_config.json", "output_config.json.invalido",
                                      "outro.json.tmp-0badc0de", "velmora.lock"}));
  EXPECT_EQ(read_file(runtime / "output_config.json"), R"({"output_dir": "/tmp"})");
}

}  // namespace
}  // namespace velmora::testing
