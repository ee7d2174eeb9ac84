// The program's guarantees against other people and other pages on the
// machine that its routes give, checked on its application in process: it
// answers only to its own Host names, sets its Session cookie out of
// scripts' reach, accepts no Session that was signed out, opens no window
// for another site, and the PDFs it protects open without their password in
// no common reader.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "in_process_app.h"
#include "reliability/pdf_text.h"
#include "reliability/tool_checks.h"

namespace velmora::testing {
namespace {

using namespace reliability;

TEST(Security, AnswersOnlyToItsOwnHostNames) {
  InProcessApp program;
  const std::string port = std::to_string(program.port());
  const std::string other_port = std::to_string(program.port() == 65535 ? 1 : program.port() + 1);
  struct Case {
    const char* name;
    std::string host_line;  // the whole Host header line, or none
    bool allowed;
  } cases[] = {
      {"127.0.0.1 and its port", "Host: 127.0.0.1:" + port + "\r\n", true},
      {"localhost and its port", "Host: localhost:" + port + "\r\n", true},
      {"no Host at all", "", false},
      {"no port", "Host: 127.0.0.1\r\n", false},
      {"another port", "Host: 127.0.0.1:" + other_port + "\r\n", false},
      {"a name that only starts the same", "Host: 127.0.0.1:" + port + ".exemplo.com\r\n", false},
      {"a rebinding name", "Host: rebind.exemplo.com:" + port + "\r\n", false},
      {"IPv6 loopback", "Host: [::1]:" + port + "\r\n", false},
      {"user info", "Host: ana@127.0.0.1:" + port + "\r\n", false},
  };
  const int directory_requests = program.directory().requests();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string keepalive = raw_exchange(
        program, "GET /keepalive HTTP/1.1\r\n" + c.host_line + "Connection: close\r\n\r\n", 10s);
    const std::string form = "email=ana%40exemplo.com.br&senha=segredo123";
    const std::string login =
        raw_exchange(program,
                     "POST /login HTTP/1.1\r\n" + c.host_line +
                         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                         std::to_string(form.size()) + "\r\nConnection: close\r\n\r\n" + form,
                     10s);
    if (c.allowed) {
      EXPECT_EQ(status_of(keepalive), 200) << keepalive.substr(0, 200);
      EXPECT_EQ(status_of(login), 302) << login.substr(0, 200);
    } else {
      EXPECT_EQ(status_of(keepalive), 403) << keepalive.substr(0, 200);
      EXPECT_EQ(status_of(login), 403) << login.substr(0, 200);
      EXPECT_EQ(login.find("Set-Cookie"), std::string::npos);
    }
  }
  // Only the allowed sign-ins asked the directory.
  EXPECT_EQ(program.directory().requests(), directory_requests + 2);
}

TEST(Security, SecondHostHeaderNamingAnotherSiteIsRefused) {
  InProcessApp program;
  const std::string own = "Host: " + program.host() + "\r\n";
  for (const std::string& hosts :
       {own + "Host: exemplo.com:5000\r\n", "Host: exemplo.com:5000\r\n" + own, own + own}) {
    const std::string answer = raw_exchange(
        program, "GET /keepalive HTTP/1.1\r\n" + hosts + "Connection: close\r\n\r\n", 10s);
    EXPECT_EQ(status_of(answer), 403) << hosts << answer.substr(0, 200);
  }
}

TEST(Security, ACookieFromBeforeTheSignOutOpensNothing) {
  InProcessApp program;
  Browser browser(program);
  ASSERT_TRUE(browser.sign_in());
  Browser copy = browser;  // what a page, a proxy or a log kept of the cookie
  EXPECT_EQ(browser.get("/logout").header("location"), "/login");
  EXPECT_EQ(copy.get("/").header("location"), "/login");
  EXPECT_EQ(copy.get("/proteger").header("location"), "/login");
  // Signing in again ends the sign-in before it, too.
  ASSERT_TRUE(browser.sign_in());
  Browser before = browser;
  ASSERT_TRUE(browser.sign_in());
  EXPECT_EQ(before.get("/").header("location"), "/login");
  EXPECT_EQ(browser.get("/").status, 200);
}

TEST(Security, EveryAnswerThatSetsTheSessionCookieKeepsItFromScripts) {
  InProcessApp program;
  TempFolder output;
  Browser browser(program);
  std::vector<std::pair<std::string, Answer>> answers;
  answers.emplace_back("sign-in",
                       browser.post_form("/login", {{"email", kEmail}, {"senha", kSenha}}));
  answers.emplace_back("home", browser.get("/"));
  answers.emplace_back("settings",
                       browser.post_form("/config/salvar", {{"pasta", output.path().string()}}));
  answers.emplace_back("tool page", browser.get("/proteger"));
  answers.emplace_back("download",
                       browser.post_multipart("/proteger", {pdf_part("pdf", "a.pdf", good_pdf()),
                                                            Part::text("senha", "segredo")}));
  answers.emplace_back("sign-out", browser.get("/logout"));
  for (const auto& [name, answer] : answers) {
    SCOPED_TRACE(name);
    auto range = answer.headers.equal_range("set-cookie");
    ASSERT_EQ(std::distance(range.first, range.second), 1);
    const std::string cookie = range.first->second;
    EXPECT_EQ(cookie.rfind("velmora_session=", 0), 0u) << cookie;
    for (const char* flag : {"; HttpOnly", "; SameSite=Lax", "; Path=/"}) {
      EXPECT_NE(cookie.find(flag), std::string::npos) << flag << " in " << cookie;
    }
    // Set for this host only, and never sent to any other.
    EXPECT_EQ(cookie.find("Domain"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find(name == "sign-out" ? "Max-Age=0" : "Max-Age=1800"), std::string::npos)
        << cookie;
  }
}

TEST(Security, ProtectedPdfsNeedTheirPasswordInPypdf) {
  const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  if (run_command({python, "-c", "import pypdf"}).first != 0) GTEST_SKIP() << "no pypdf";
  InProcessApp program;
  TempFolder output;
  TempFolder scratch;
  Browser browser = signed_in(program, output.path());
  // Prints, for the file and passwords given, what pypdf makes of each:
  // whether the file is encrypted, then per password 0 (refused) or the
  // text of the first page.
  const std::string script = R"(
import sys, pypdf
reader = pypdf.PdfReader(sys.argv[1])
print(reader.is_encrypted)
try:
    reader.pages[0].extract_text()
    print("read without a password")
except Exception:
    print("refused without a password")
for password in sys.argv[2:]:
    reader = pypdf.PdfReader(sys.argv[1])
    if reader.decrypt(password) == 0:
        print(0)
    else:
        print(reader.pages[0].extract_text().strip())
)";
  for (const std::string& senha :
       std::vector<std::string>{"segredo", "çãoé日本語", std::string(100, 'p')}) {
    SCOPED_TRACE(senha);
    Answer a = browser.post_multipart(
        "/proteger", {pdf_part("pdf", "a.pdf", good_pdf("Sigilo")), Part::text("senha", senha)});
    ASSERT_TRUE(is_download(a, "protegido_a.pdf"));
    write_file(scratch.path() / "p.pdf", a.body);
    auto [status, out] = run_command({python, "-c", script, (scratch.path() / "p.pdf").string(), "",
                                      "errada", senha + "x", senha});
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "True\nrefused without a password\n0\n0\n0\nSigilo\n");
  }
}

// A page of another site cannot make the program open windows.
TEST(SecondStart, TheRequestToBringTheWindowForwardIsRefusedFromAnotherSite) {
  InProcessApp program;
  Browser browser(program);
  browser.extra_headers = {"Sec-Fetch-Site: cross-site", "Origin: http://example.com"};
  EXPECT_EQ(browser.post_form("/janela/frente", {}).status, 403);
  EXPECT_EQ(browser.get("/janela/frente").status, 405);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(program.count("aberto de novo"), 0);
}

}  // namespace
}  // namespace velmora::testing
