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
// to the call, with the same folder.
TEST(ConsoleEventsDeathTest, ClosingTheConsoleRunsTheExitRoutineBeforeTheProcessEnds) {
  const fs::path upload = temp_folder() / "velmora-console-close-test";
  fs::create_directories(upload);
  std::ofstream(upload / "resultado.pdf") << "%PDF";
  Folders folders;
  folders.upload_folder = upload;
  set_folders(folders);
  for (DWORD event : {CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
    std::ofstream(upload / "resultado.pdf") << "%PDF";
    EXPECT_EXIT(on_console_event(event), ::testing::ExitedWithCode(0), "") << event;
    EXPECT_FALSE(fs::exists(upload / "resultado.pdf")) << event;
  }
  fs::remove_all(upload);
}

}  // namespace
}  // namespace velmora::host
