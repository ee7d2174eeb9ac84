// The JSON status routes: /keepalive, /appinfo and /status.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "in_process_app.h"

namespace velmora::testing {
namespace {

using nlohmann::json;

TEST(Status, KeepaliveAnswersWithAndWithoutASignIn) {
  InProcessApp program;
  Browser browser(program);
  Answer a = browser.get("/keepalive");
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.header("content-type"), "application/json");
  json doc = json::parse(a.body);
  EXPECT_EQ(doc["status"], "alive");
  EXPECT_TRUE(doc["timestamp"].is_number_float());
  EXPECT_TRUE(
      std::regex_match(doc["uptime"].get<std::string>(), std::regex(R"(0:00:\d\d(\.\d{6})?)")))
      << doc["uptime"];
  EXPECT_TRUE(browser.cookie.empty());  // nothing written for a visitor
  ASSERT_TRUE(browser.sign_in());
  std::string before = browser.cookie;
  browser.get("/keepalive");
  EXPECT_NE(browser.cookie, before);  // ultimo_keepalive went into the Session
}

TEST(Status, AppinfoReportsStateAndTheFolderOnlyWhenSignedIn) {
  InProcessApp program;
  Browser browser(program);
  json out = json::parse(browser.get("/appinfo").body);
  EXPECT_EQ(out["status"], "running");
  // The version, as the pages' footer shows it too.
  EXPECT_EQ(out["versao"], VELMORA_VERSION);
  EXPECT_NE(browser.get("/login").body.find(std::string("Velmora ") + VELMORA_VERSION + "</p>"),
            std::string::npos);
  EXPECT_EQ(out["usuario_logado"], false);
  EXPECT_TRUE(out["output_dir"].is_null());
  EXPECT_TRUE(out["icone_disponivel"].is_boolean());
  EXPECT_EQ(out["webview_disponivel"], false);
  EXPECT_TRUE(out["ultimo_acesso"].is_number());
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(browser.sign_in());
  json in = json::parse(browser.get("/appinfo").body);
  EXPECT_EQ(in["usuario_logado"], true);
  EXPECT_EQ(in["output_dir"], (program.home() / "Downloads").string());
  EXPECT_GE(in["ultimo_acesso"].get<double>() - out["ultimo_acesso"].get<double>(), 0.9);
}

TEST(Status, OfflineMachineAnswersFalseQuickly) {
  // This machine has no route to the public host; the look-up or the
  // connection fails and the answer is false within the time-out.
  InProcessApp program;
  Browser browser(program);
  auto start = std::chrono::steady_clock::now();
  Answer a = browser.get("/status");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 6s);
  EXPECT_EQ(json::parse(a.body), json({{"online", false}}));
}

}  // namespace
}  // namespace velmora::testing
