// The program started again while it runs, as a user double-clicks its
// shortcut once more: one copy per user session.
#include <gtest/gtest.h>

#include <thread>

#include "program.h"

namespace velmora::testing {
namespace {

TEST(SecondStart, BringsTheRunningProgramForwardSweepsNothingAndEndsWithStatusZero) {
  Program first;
  Browser browser;
  ASSERT_TRUE(browser.sign_in());
  // A result of the first program waiting in the work folder for its sweep.
  write_file(first.upload_folder() / "protegido_contrato.pdf", "%PDF-1.7 resultado");

  // The same user: the same home, settings and temporary folder.
  ProgramOptions options;
  options.wait_ready = false;
  options.env["HOME"] = first.home().string();
  options.env["APPDATA"] = first.appdata().string();
  options.env["TMPDIR"] = first.tmpdir().string();
  Program second(options);
  EXPECT_EQ(second.wait_exit(20s).value_or(-1), 0) << second.console();
  // One line, and none of a start: no banner, no sweep, no server.
  EXPECT_EQ(second.console(),
            "🪟 O Velmora já está aberto: a janela dele foi trazida para a frente.\n");
  EXPECT_EQ(second.browser_log(), "");

  // Without a window, the first program opens the browser on itself again.
  EXPECT_TRUE(first.wait_for("🌐 O Velmora foi aberto de novo: abrindo em navegador padrão..."))
      << first.console();
  for (int i = 0;
       i < 100 && first.browser_log() != "http://127.0.0.1:5000\nhttp://127.0.0.1:5000\n"; ++i) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(first.browser_log(), "http://127.0.0.1:5000\nhttp://127.0.0.1:5000\n");
  EXPECT_EQ(read_file(first.upload_folder() / "protegido_contrato.pdf"), "%PDF-1.7 resultado");
  EXPECT_EQ(browser.get("/").status, 200);  // still signed in, still serving
  EXPECT_EQ(first.count("🧹"), 0);

  // Once the first has ended, a start is a start again.
  EXPECT_EQ(browser.get("/encerrar").status, 200);
  ASSERT_EQ(first.wait_exit(20s).value_or(-1), 0);
  Program third(options);
  EXPECT_TRUE(third.wait_for("✅ SERVIDOR WEB INICIADO COM SUCESSO!")) << third.console();
}

}  // namespace
}  // namespace velmora::testing
