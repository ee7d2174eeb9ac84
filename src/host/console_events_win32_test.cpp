#include "host/console_events_win32.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/folders.h"
#include "host/process_state.h"
#include "platform/environment.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;

TEST(ConsoleEventsTest, CtrlCRaisesTheInterruptAndKeepsTheProcess) {
  INTERRUPTED = false;
  EXPECT_TRUE(on_console_event(CTRL_C_EVENT));
  EXPECT_TRUE(INTERRUPTED);
  INTERRUPTED = false;
}

// Wine sends no console events when its console goes away; the handler is
// called as Windows calls it. The death test's child runs the test again up
// to the call, with the same folder. A second Ctrl+C comes while the first
// is still unhandled, as when the run sequence is held somewhere.
TEST(ConsoleEventsDeathTest, EventsThatEndTheProgramRunTheExitRoutineBeforeTheProcessEnds) {
  const fs::path upload = temp_folder() / "velmora-console-close-test";
  fs::create_directories(upload);
  Folders folders;
  folders.upload_folder = upload;
  set_folders(folders);
  const struct {
    const char* name;
    DWORD event;
    bool interrupted_before;
  } cases[] = {
      {"console closed", CTRL_CLOSE_EVENT, false},
      {"signing out", CTRL_LOGOFF_EVENT, false},
      {"shutting down", CTRL_SHUTDOWN_EVENT, false},
      {"a second Ctrl+C", CTRL_C_EVENT, true},
  };
  for (const auto& c : cases) {
    std::ofstream(upload / "resultado.pdf") << "%PDF";
    INTERRUPTED = c.interrupted_before;
    EXPECT_EXIT(on_console_event(c.event), ::testing::ExitedWithCode(0), "") << c.name;
    EXPECT_FALSE(fs::exists(upload / "resultado.pdf")) << c.name;
  }
  INTERRUPTED = false;
  fs::remove_all(upload);
}

}  // namespace
}  // namespace velmora::host
