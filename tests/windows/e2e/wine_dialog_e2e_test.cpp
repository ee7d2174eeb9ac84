// The folder dialog of the settings page on the Wine session's desktop, with
// a Windows program standing in for the person in front of it.
#include <gtest/gtest.h>

#include <thread>

#include "program.h"
#include "wine_support.h"

namespace velmora::testing {
namespace {

const std::string kDialogUser =
    (fs::path(VELMORA_WINDOWS_BUILD) / "tests/windows/unit/velmora_dialog_user.exe").string();
constexpr char kTitle[] = "Escolha a pasta para salvar os arquivos";

// The page was asked for by a browser in front of everything; a dialog owned
// by a hidden window of a program in the background opened behind it, with
// no taskbar button to find it by.
TEST(WindowsDialog, OpensOwnedByATopmostWindowOfTheProgramWithATaskbarButton) {
  Program program;
  Browser browser;
  ASSERT_TRUE(browser.sign_in());
  TempFolder world;
  const fs::path chosen = world.path() / "Pasta escolhida çã";
  fs::create_directories(chosen);
  for (const std::string action : {"cancel", "choose"}) {
    Answer page;
    std::thread request([&] {
      Browser waiting;
      waiting.cookie = browser.cookie;
      page = waiting.get("/config/salvar?dialog=1");
    });
    auto [status, out] = run_in_wine({kDialogUser, kTitle, action, windows_path(chosen)});
    request.join();
    EXPECT_EQ(status, 0) << action << ": " << out;
    EXPECT_NE(out.find("dono: visível=1 topo=1 barra=1 título=Velmora\r\n"), std::string::npos)
        << action << ": " << out;
    const std::string expected = action == "cancel" ? "Nenhuma pasta selecionada."
                                                    : "Pasta definida: " + windows_path(chosen);
    EXPECT_NE(page.body.find(expected), std::string::npos) << action << "\n"
                                                           << page.body.substr(0, 1500);
  }
}

}  // namespace
}  // namespace velmora::testing
