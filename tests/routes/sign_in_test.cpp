// Sign-in against the remote directory, the Session and the HTTP shell's
// answers, through the program's application in process and the fake
// directory.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "in_process_app.h"
#include "reliability/tool_checks.h"

namespace velmora::testing {
namespace {

using reliability::connect_to;

// Sends `request` as it stands and reads until the server closes or 2 s pass.
std::string raw_exchange(const TestedProgram& program, const std::string& request) {
  return reliability::raw_exchange(program, request, 2s);
}

// GoogleTest builds a new fixture object for each test, so no cookie, console line or count of
// wrong passwords passes from one test to another.
class SignIn : public ::testing::Test {
 protected:
  // Both values go out exactly as given, blanks and capitals included, so whatever trimming a test
  // observes was done by the program. A redirect is handed back rather than followed, which lets
  // tests check the 302 itself.
  Answer post_login(const std::string& email, const std::string& senha) {
    return browser.post_form("/login", {{"email", email}, {"senha", senha}});
  }
  // A refused sign-in shows its page again with status 200, so the status is part of the check:
  // the same words in a 403 or 500 answer do not count.
  bool page_says(const Answer& a, const std::string& text) {
    return a.status == 200 && a.body.find(text) != std::string::npos;
  }
  InProcessApp program;
  // Must stay below the program, because members are built in the order they are declared and the
  // browser is built from it.
  Browser browser{program};
};

TEST_F(SignIn, TrimsAndLowerCasesTheAddressAndReachesTheHomePage) {
  EXPECT_EQ(browser.get("/").header("location"), "/login");
  // The password is padded too. The 302 below therefore proves that both fields are trimmed, and
  // that the address is lower-cased before it is compared.
  Answer a = post_login("  ANA@Exemplo.COM.br \t", " segredo123 ");
  ASSERT_EQ(a.status, 302);
  EXPECT_EQ(a.header("location"), "/");
  std::string cookie = a.header("set-cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Lax"), std::string::npos);
  EXPECT_NE(cookie.find("Max-Age=1800"), std::string::npos);
  // Waits for the line instead of reading the console at once, so the check does not depend on the
  // line being out before the answer. The address in it is already trimmed and lower-cased.
  EXPECT_TRUE(program.wait_for("✅ Usuário autenticado: ana@exemplo.com.br\n"));
  Answer home = browser.get("/");
  EXPECT_EQ(home.status, 200);
  EXPECT_NE(home.body.find("ana@exemplo.com.br"), std::string::npos);
  // Unmatched paths send a signed-in user home, others to the sign-in page.
  EXPECT_EQ(browser.get("/nada").header("location"), "/");
  // With its trailing slash this is an unmatched path, not the sign-in page, so the signed-in user
  // goes home and stays signed in.
  EXPECT_EQ(browser.get("/login/").header("location"), "/");
  Answer out = browser.get("/logout");
  EXPECT_EQ(out.header("location"), "/login");
  EXPECT_TRUE(program.wait_for("👋 Logout realizado: ana@exemplo.com.br\n"));
  EXPECT_EQ(browser.get("/nada").header("location"), "/login");
}

TEST_F(SignIn, RefusesBadFormsWithTheirMessages) {
  struct Case {
    const char* email;
    const char* senha;
    const char* erro;
  } cases[] = {
      {"", "x", "Email e senha são obrigatórios."},
      {"ana@exemplo.com.br", "   ", "Email e senha são obrigatórios."},
      {"a@bc", "x", "Email inválido."},
      {"anaexemplo.com", "x", "Email inválido."},
      {"ana@exemplo.com.br", "errada", "Credenciais inválidas ou erro de conexão."},
      {"a@b.c", "x", "Credenciais inválidas ou erro de conexão."},
  };
  for (const auto& c : cases) {
    Answer a = post_login(c.email, c.senha);
    EXPECT_TRUE(page_says(a, c.erro)) << c.email << " / " << c.senha << "\n" << a.body;
  }
  EXPECT_TRUE(program.wait_for("❌ Credenciais inválidas para: ana@exemplo.com.br\n"));
  // One browser went through all the rows, so an empty cookie here means that none of the refusals
  // set one.
  EXPECT_TRUE(browser.cookie.empty());
}

TEST_F(SignIn, RefusedSignInKeepsAnEarlierOne) {
  ASSERT_TRUE(browser.sign_in());
  // Posted with the cookie of the good sign-in. The refusal must leave that Session alone, so the
  // home page below still answers 200 and not a redirect.
  EXPECT_TRUE(page_says(post_login(kEmail, "errada"), "Credenciais inválidas"));
  EXPECT_EQ(browser.get("/").status, 200);
  // Showing the sign-in page ends the sign-in without a sweep or a line.
  EXPECT_EQ(browser.get("/login").status, 200);
  EXPECT_EQ(browser.get("/").header("location"), "/login");
}

TEST_F(SignIn, EachDirectoryFailureHasItsOwnLine) {
  struct Case {
    std::function<void(FakeDirectory&)> set_up;
    const char* line;
  } cases[] = {
      {[](FakeDirectory& d) { d.set_document("null"); }, "⚠️  Base de dados Firebase vazia\n"},
      {[](FakeDirectory& d) { d.set_document("{}"); }, "⚠️  Base de dados Firebase vazia\n"},
      {[](FakeDirectory& d) { d.set_document(R"([{"email":"ana@exemplo.com.br"}])"); },
       "❌ Erro na autenticação: "},
      {[](FakeDirectory& d) {
         // Entry "a" is a string where an object is expected. That makes the whole look-up an
         // error, even though "b" after it holds a complete user.
         d.set_document(
             R"({"a": "texto", "b": {"email": "ana@exemplo.com.br", "senha": "segredo123"}})");
       },
       "❌ Erro na autenticação: "},
      {[](FakeDirectory& d) {
         // A password stored as a JSON number is an ordinary mismatch, reported as wrong
         // credentials and not as an error of the directory.
         d.set_document(R"({"a": {"email": "ana@exemplo.com.br", "senha": 123456}})");
       },
       "❌ Credenciais inválidas para: "},
      {[](FakeDirectory& d) {
         d.set_mode(FakeDirectory::Mode::kErrorStatus);
         d.set_error_status(500);
       },
       "❌ Erro na autenticação: "},
      {[](FakeDirectory& d) { d.set_mode(FakeDirectory::Mode::kNotJson); },
       "❌ Erro na autenticação: "},
  };
  // All seven rows use one address but only the numeric password counts as a wrong one. If
  // directory failures counted too, the sixth row would be told to wait and its page check would
  // fail.
  for (auto& c : cases) {
    c.set_up(program.directory());
    // Several rows expect the same line, so finding it once proves nothing. For "{}" the count is
    // already 1 from the "null" row, and the wait asks for a second one.
    int before = program.count(c.line);
    Answer a = post_login(kEmail, kSenha);
    EXPECT_TRUE(page_says(a, "Credenciais inválidas ou erro de conexão.")) << c.line;
    EXPECT_TRUE(program.wait_for(c.line, 5s, before + 1)) << c.line << "\n" << program.console();
    // The mode outlives the row that set it. Without this reset, the row after the 500 or not-JSON
    // one would not be answered from its document.
    program.directory().set_mode(FakeDirectory::Mode::kDocument);
  }
}

// Guesses went at 164 a second, each downloading the whole directory.
TEST_F(SignIn, WrongPasswordsPastFiveInAMinuteMakeTheAddressWaitWithoutAskingTheDirectory) {
  // The fifth wrong password still gets the ordinary message. It is the attempt after it that has
  // to wait.
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(
        page_says(post_login(kEmail, "errada"), "Credenciais inválidas ou erro de conexão."));
  }
  EXPECT_EQ(program.directory().requests(), 5);
  EXPECT_TRUE(
      program.wait_for("⏳ Senhas erradas demais para ana@exemplo.com.br: a próxima "
                       "tentativa espera 1 s\n"));
  // Even the right password waits, and the directory is not asked.
  const std::string wait =
      "Muitas tentativas com senha errada para este e-mail. Aguarde 1 segundo "
      "e tente novamente.";
  // These two attempts have to fall within the one-second wait that the fifth guess started. The
  // second is written differently but trims and lower-cases to the same address, so it shares the
  // wait.
  EXPECT_TRUE(page_says(post_login(kEmail, kSenha), wait));
  EXPECT_TRUE(page_says(post_login("  ANA@exemplo.com.br ", "errada"), wait));
  EXPECT_EQ(program.directory().requests(), 5);
  // Another address goes on as ever.
  EXPECT_TRUE(page_says(post_login("bia@exemplo.com.br", "x"), "Credenciais inválidas"));
  EXPECT_EQ(program.directory().requests(), 6);
  // Once the wait is over, the next wrong password doubles it; the right
  // one signs in.
  std::this_thread::sleep_for(1100ms);
  // Attempts turned away during the wait did not lengthen it: 1.1 s after a one-second wait, this
  // one is checked against the directory again.
  EXPECT_TRUE(page_says(post_login(kEmail, "errada"), "Credenciais inválidas"));
  EXPECT_TRUE(page_says(post_login(kEmail, kSenha), "Aguarde 2 segundos"));
  std::this_thread::sleep_for(2100ms);
  EXPECT_TRUE(browser.sign_in());
  // Five guesses, one for the other address, the wrong password after the first wait and the final
  // sign-in make 8. The attempts told to wait add nothing.
  EXPECT_EQ(program.directory().requests(), 8);
}

// Does not use the fixture, because the cases need programs started with different settings. Each
// block ends its program before the next one starts.
TEST(SignInNetwork, TimeoutAndRefusedConnectionAndMissingSetting) {
  {
    InProcessApp program;
    program.directory().set_mode(FakeDirectory::Mode::kNoAnswer);
    Browser browser(program);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(browser.sign_in());
    // The lower bound tells a real time-out from a connection that failed at once. It also means
    // this test takes at least nine seconds.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 9s);
    EXPECT_TRUE(program.wait_for("❌ Timeout na conexão com Firebase\n📋 Detalhes da falha: "))
        << program.console();
  }
  {
    WorldOptions options;
    // Relies on nothing listening on port 9 of this machine, so that the connection is refused at
    // once.
    options.env["FIREBASE_DB_URL"] = "https://127.0.0.1:9/usuarios.json";
    InProcessApp program(options);
    EXPECT_FALSE(Browser(program).sign_in());
    // curl's own words follow, for support to read.
    EXPECT_TRUE(program.wait_for(
        "❌ Erro de conexão com Firebase\n📋 Detalhes da falha: Failed to connect to 127.0.0.1 "
        "port 9"))
        << program.console();
  }
  {
    // Without a directory to ask, the program must turn everybody away, never let them in
    // unchecked.
    WorldOptions options;
    options.with_directory = false;
    options.env["FIREBASE_DB_URL"] = "";
    InProcessApp program(options);
    EXPECT_FALSE(Browser(program).sign_in());
    EXPECT_TRUE(program.wait_for(
        "⚠️ FIREBASE_DB_URL não configurada. Bloqueando login por segurança.\n"));
  }
}

TEST_F(SignIn, ShellAnswersForMethodsBodiesHostsAndForgedCookies) {
  // Signing out is done with GET, as in the tests above; POST on the same path is a wrong method.
  EXPECT_EQ(browser.post_form("/logout", {}).status, 405);
  // The body is not a form, so no field can be read from it. The answer is still a page with
  // status 200, as for other refused sign-ins.
  Answer big = browser.post_raw("/login", std::string(16, 'x'), "text/plain");
  EXPECT_EQ(big.status, 200);
  Browser foreign(program);
  // The connection still goes to the program's own port; only the Host header names another site.
  foreign.host = "evil.example:" + std::to_string(program.port());
  EXPECT_EQ(foreign.get("/keepalive").status, 403);
  ASSERT_TRUE(browser.sign_in());
  Browser forger(program);
  forger.cookie = browser.cookie;
  // Flips the lowest bit of one character a third of the way in. The cookie keeps its length, so
  // it is refused for its content.
  forger.cookie[forger.cookie.size() / 3] ^= 1;
  EXPECT_EQ(forger.get("/").header("location"), "/login");
}

TEST_F(SignIn, RequestIsServedWhileABrowserHoldsIdleConnections) {
  // More idle keep-alive connections than a default worker pool holds.
  std::vector<int> idle;
  for (int i = 0; i < 20; ++i) {
    int fd = connect_to(program.port());
    ASSERT_GE(fd, 0);
    std::string request = "GET /keepalive HTTP/1.1\r\nHost: " + program.host() + "\r\n\r\n";
    ASSERT_GT(write(fd, request.data(), request.size()), 0);
    char buffer[2048];
    // Waiting for the answer proves the server has taken this connection and served it, so that it
    // now sits idle and is not merely queued. HTTP/1.1 keeps it open because the request has no
    // "Connection: close".
    ASSERT_GT(read(fd, buffer, sizeof buffer), 0);
    idle.push_back(fd);
  }
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(browser.get("/keepalive").status, 200);
  // If idle connections each held a worker, this request would have to wait for one of them to
  // end.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  for (int fd : idle) close(fd);
}

TEST_F(SignIn, GuardRedirectReadsTheUnreadUploadAndKeepsTheConnection) {
  ASSERT_TRUE(browser.sign_in());  // no output folder exists: the guard refuses
  std::string body =
      "--x\r\nContent-Disposition: form-data; name=\"pdf\"; filename=\"a.pdf\"\r\n"
      "Content-Type: application/pdf\r\n\r\n" +
      std::string(4 << 20, 'p') + "\r\n--x--\r\n";
  int fd = connect_to(program.port());
  ASSERT_GE(fd, 0);
  timeval tv{5, 0};
  // If the server never answers, read gives up after five seconds and the checks below fail, where
  // the test would otherwise hang.
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  auto exchange = [fd](const std::string& request) {
    // One write may take only part of the 4 MiB, so the loop goes on from the bytes already sent.
    // A failed write gives an empty answer, which fails the status check.
    for (std::size_t sent = 0; sent < request.size();) {
      ssize_t n = write(fd, request.data() + sent, request.size() - sent);
      if (n <= 0) return std::string();
      sent += static_cast<std::size_t>(n);
    }
    std::string answer;
    char buffer[4096];
    // Stops at the blank line that ends the headers, since the checks need only the status and
    // Location. Waiting for the close would not work on a connection meant to stay open.
    while (answer.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      answer.append(buffer, static_cast<std::size_t>(n));
    }
    return answer;
  };
  // Content-Length is the exact size of the body. The server finds the start of the next request
  // by it, so a wrong count would break the second exchange and not this one.
  std::string first =
      exchange("POST /proteger HTTP/1.1\r\nHost: " + program.host() +
               "\r\nCookie: velmora_session=" + browser.cookie +
               "\r\nContent-Type: multipart/form-data; boundary=x\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_EQ(first.rfind("HTTP/1.1 302", 0), 0u) << first.substr(0, 200);
  EXPECT_NE(first.find("Location: /config/salvar"), std::string::npos);
  // The next request on the same connection is answered too.
  std::string second = exchange("GET /keepalive HTTP/1.1\r\nHost: " + program.host() + "\r\n\r\n");
  EXPECT_EQ(second.rfind("HTTP/1.1 200", 0), 0u) << second.substr(0, 200);
  close(fd);
  // The refused upload was read off the connection but left no file behind.
  EXPECT_TRUE(list_names(program.upload_folder()).empty());
}

TEST_F(SignIn, LargeUploadLeavesTheNextRequestOnItsConnectionWhole) {
  // The program reads a large body past the HTTP library, straight from the
  // socket: it must take the body's bytes and not one more, so that a
  // request sent right behind it on the same connection is answered.
  TempFolder output;
  ASSERT_TRUE(browser.sign_in());
  // With a folder set, the guard lets the request through, so here the upload takes the normal
  // path and not the redirect of the test above.
  ASSERT_TRUE(browser.set_output_folder(output.path()));
  std::string body =
      "--x\r\nContent-Disposition: form-data; name=\"senha\"\r\n\r\nsegredo\r\n"
      "--x\r\nContent-Disposition: form-data; name=\"pdf\"; filename=\"a.pdf\"\r\n"
      "Content-Type: application/pdf\r\n\r\n" +
      std::string(4 << 20, 'p') + "\r\n--x--\r\n";
  std::string answers = raw_exchange(
      program,
      "POST /proteger HTTP/1.1\r\nHost: " + program.host() + "\r\nCookie: velmora_session=" +
          browser.cookie + "\r\nContent-Type: multipart/form-data; boundary=x\r\nContent-Length: " +
          std::to_string(body.size()) + "\r\n\r\n" + body +
          "GET /keepalive HTTP/1.1\r\nHost: " + program.host() + "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(answers.rfind("HTTP/1.1 200", 0), 0u) << answers.substr(0, 200);
  // The search starts at 1 to step over the first answer's own status line at 0.
  const std::size_t second = answers.find("HTTP/1.1 ", 1);
  ASSERT_NE(second, std::string::npos) << answers.substr(0, 400);
  EXPECT_EQ(answers.compare(second, 12, "HTTP/1.1 200"), 0) << answers.substr(second, 200);
  // Exactly two answers: leftover bytes of the body, read as a request, would have produced a
  // third.
  EXPECT_EQ(answers.find("HTTP/1.1 ", second + 1), std::string::npos);
}

TEST_F(SignIn, BodyOverTheLimitGetsTheTooLargeAnswer) {
  ASSERT_TRUE(browser.sign_in());
  // Declared larger than 200 MiB: refused before any byte of it is read.
  std::string answer = raw_exchange(
      program,
      "POST /proteger HTTP/1.1\r\nHost: " + program.host() +
          "\r\nCookie: velmora_session=" + browser.cookie +
          "\r\nContent-Type: multipart/form-data; boundary=x\r\nContent-Length: 209715201\r\n\r\n");
  // The limit is 200 × 1024 × 1024 = 209715200 bytes, and the request declares one more. It sends
  // no body at all, so a server that waited for one would give no answer within the two seconds.
  EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer;
  // The blank line in the pattern ties the message to the very start of the body, so it is the
  // bare text and not a page around it.
  EXPECT_NE(answer.find("\r\n\r\nArquivo muito grande. Reduza o tamanho e tente novamente."),
            std::string::npos);
}

}  // namespace
}  // namespace velmora::testing
