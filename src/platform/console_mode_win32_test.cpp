#include "platform/console_mode_win32.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Wine's consoles have no QuickEdit selection to show; the mode the program
// asks for is checked here.
TEST(ConsoleModeTest, TurnsQuickEditOffAndKeepsTheRest) {
  const DWORD others = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                       ENABLE_INSERT_MODE | ENABLE_MOUSE_INPUT;
  struct Case {
    DWORD before;
    DWORD after;
  } cases[] = {
      {others | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS, others | ENABLE_EXTENDED_FLAGS},
      // Without the extended flags Windows would ignore the QuickEdit bit.
      {others | ENABLE_QUICK_EDIT_MODE, others | ENABLE_EXTENDED_FLAGS},
      {others, others | ENABLE_EXTENDED_FLAGS},
      {0, ENABLE_EXTENDED_FLAGS},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(console_mode_without_selection(c.before), c.after) << std::hex << c.before;
  }
}

}  // namespace
}  // namespace velmora
