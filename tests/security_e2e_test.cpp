// The program's guarantees against other people and other pages on the
// machine, checked on the real binary: it can be reached on 127.0.0.1 only,
// answers only to its own Host names, does no work on another site's word,
// sets its Session cookie out of scripts' reach, accepts no Session it did
// not sign in this run or that was signed out, and the PDFs it protects
// open without their password in no common reader.
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <thread>

#include "http/session_cookie.h"
#include "program.h"
#include "reliability/pdf_text.h"
#include "reliability/tool_checks.h"
#include "util/hex.h"

namespace velmora::testing {
namespace {

using namespace reliability;

// Whether a TCP connection to `address` port 5000 is accepted within 2 s.
bool accepts(const sockaddr_storage& address, socklen_t length) {
  int fd = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  if (!connected && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    connected = poll(&p, 1, 2000) == 1 &&
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
  }
  close(fd);
  return connected;
}

sockaddr_storage ipv4(const char* text) {
  sockaddr_storage storage{};
  auto* in = reinterpret_cast<sockaddr_in*>(&storage);
  in->sin_family = AF_INET;
  in->sin_port = htons(5000);
  inet_pton(AF_INET, text, &in->sin_addr);
  return storage;
}

// The local addresses of the listening TCP sockets on port 5000, as
// /proc/net/tcp and tcp6 write them.
std::vector<std::string> listeners_on_port_5000() {
  std::vector<std::string> found;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::smatch m;
      if (std::regex_search(line, m,
                            std::regex("^\\s*\\d+: ([0-9A-F]+):1388 [0-9A-F]+:[0-9A-F]+ 0A"))) {
        found.push_back(m[1]);
      }
    }
  }
  return found;
}

TEST(Security, AcceptsConnectionsOnTheLoopbackAddressOnly) {
  Program program;
  EXPECT_EQ(listeners_on_port_5000(), std::vector<std::string>{"0100007F"});
  EXPECT_TRUE(accepts(ipv4("127.0.0.1"), sizeof(sockaddr_in)));
  // Other loopback addresses and every address of every interface.
  std::vector<std::pair<std::string, sockaddr_storage>> others = {{"127.0.0.2", ipv4("127.0.0.2")}};
  sockaddr_storage ipv6_loopback{};
  auto* in6 = reinterpret_cast<sockaddr_in6*>(&ipv6_loopback);
  in6->sin6_family = AF_INET6;
  in6->sin6_port = htons(5000);
  in6->sin6_addr = in6addr_loopback;
  others.emplace_back("::1", ipv6_loopback);
  ifaddrs* interfaces = nullptr;
  ASSERT_EQ(getifaddrs(&interfaces), 0);
  for (ifaddrs* i = interfaces; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr) continue;
    const int family = i->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    sockaddr_storage address{};
    std::memcpy(&address, i->ifa_addr,
                family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
    char text[INET6_ADDRSTRLEN] = {};
    if (family == AF_INET) {
      auto* in = reinterpret_cast<sockaddr_in*>(&address);
      in->sin_port = htons(5000);
      inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
      if (std::string(text) == "127.0.0.1") continue;
    } else {
      auto* in = reinterpret_cast<sockaddr_in6*>(&address);
      in->sin6_port = htons(5000);
      inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
    }
    others.emplace_back(std::string(text) + " (" + i->ifa_name + ")", address);
  }
  freeifaddrs(interfaces);
  for (const auto& [name, address] : others) {
    const socklen_t length =
        address.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    EXPECT_FALSE(accepts(address, length)) << name;
  }
}

TEST(Security, AnswersOnlyToItsOwnHostNames) {
  Program program;
  struct Case {
    const char* name;
    std::string host_line;  // the whole Host header line, or none
    bool allowed;
  } cases[] = {
      {"127.0.0.1:5000", "Host: 127.0.0.1:5000\r\n", true},
      {"localhost:5000", "Host: localhost:5000\r\n", true},
      {"no Host at all", "", false},
      {"no port", "Host: 127.0.0.1\r\n", false},
      {"another port", "Host: 127.0.0.1:5001\r\n", false},
      {"a name that only starts the same", "Host: 127.0.0.1:5000.exemplo.com\r\n", false},
      {"a rebinding name", "Host: rebind.exemplo.com:5000\r\n", false},
      {"IPv6 loopback", "Host: [::1]:5000\r\n", false},
      {"user info", "Host: ana@127.0.0.1:5000\r\n", false},
  };
  const int directory_requests = program.directory().requests();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string keepalive = raw_exchange(
        "GET /keepalive HTTP/1.1\r\n" + c.host_line + "Connection: close\r\n\r\n", 10s);
    const std::string form = "email=ana%40exemplo.com.br&senha=segredo123";
    const std::string login =
        raw_exchange("POST /login HTTP/1.1\r\n" + c.host_line +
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
  Program program;
  for (const char* hosts : {"Host: 127.0.0.1:5000\r\nHost: exemplo.com:5000\r\n",
                            "Host: exemplo.com:5000\r\nHost: 127.0.0.1:5000\r\n",
                            "Host: 127.0.0.1:5000\r\nHost: 127.0.0.1:5000\r\n"}) {
    const std::string answer = raw_exchange(
        std::string("GET /keepalive HTTP/1.1\r\n") + hosts + "Connection: close\r\n\r\n", 10s);
    EXPECT_EQ(status_of(answer), 403) << hosts << answer.substr(0, 200);
  }
}

TEST(Security, RequestsThatAnotherSiteMadeTheBrowserSendDoNothing) {
  TempFolder output;
  ProgramOptions options;
  // The folder dialog, were it ever opened, says so.
  options.fake_commands["zenity"] = "#!/bin/sh\necho aberto >> \"$HOME/zenity.log\"\nexit 1\n";
  Program program(options);
  Browser user = signed_in(output.path());
  const std::string own = "http://127.0.0.1:5000";
  auto pdf = [](const char* text) {
    tools::testing::TestPdf shape;
    shape.page_texts = {text};
    return pdf_bytes(shape);
  };
  // What a browser adds to a request that a page of another site made it send.
  struct Case {
    const char* name;
    std::vector<std::string> headers;
  } cases[] = {
      {"a page of another site", {"Sec-Fetch-Site: cross-site", "Origin: http://exemplo.com"}},
      {"a page on another port of this machine", {"Sec-Fetch-Site: same-site"}},
      {"an older browser, by Origin", {"Origin: http://localhost:8888"}},
      {"an older browser, by Referer", {"Referer: http://127.0.0.1:8888/ataque.html"}},
      {"a sandboxed frame", {"Origin: null"}},
  };
  for (const Case& c : cases) {
    Browser forged = user;
    forged.extra_headers = c.headers;
    auto refused = [&](const Answer& a, const char* what) {
      EXPECT_EQ(a.status, 403) << c.name << ", " << what;
      EXPECT_EQ(a.body, "Acesso negado.") << c.name << ", " << what;
    };
    refused(forged.post_form("/config/salvar", {{"pasta", (output.path() / "outra").string()}}),
            "the settings page");
    refused(forged.get("/config/salvar?dialog=1"), "the dialog");
    refused(forged.post_multipart(
                "/juntar", {pdf_part("pdfs", "a.pdf", pdf("a")), pdf_part("pdfs", "b.pdf", pdf("b"))}),
            "a merge");
    refused(forged.get("/logout"), "the sign-out");
    refused(forged.get("/login"), "the sign-in page, which would end the sign-in");
    refused(forged.get("/encerrar"), "the shutdown");
    // What changes nothing is answered as ever, the sign-in page too when
    // there is no sign-in for it to end.
    EXPECT_EQ(forged.get("/keepalive").status, 200) << c.name;
    Browser visitor;
    visitor.extra_headers = c.headers;
    const Answer page = visitor.get("/login");
    EXPECT_EQ(page.status, 200) << c.name;
    EXPECT_NE(page.body.find("senha"), std::string::npos) << c.name;
  }
  std::this_thread::sleep_for(2500ms);
  EXPECT_TRUE(program.running());
  EXPECT_FALSE(fs::exists(program.home() / "zenity.log"));
  EXPECT_FALSE(fs::exists(output.path() / "outra"));
  EXPECT_EQ(program.count("👋 Logout realizado"), 0);
  EXPECT_TRUE(list_names(output.path()).empty());
  // The user's own pages, in every browser, still do all of it.
  for (const std::vector<std::string>& headers :
       std::vector<std::vector<std::string>>{{"Sec-Fetch-Site: same-origin", "Origin: " + own},
                                             {"Origin: " + own, "Referer: " + own + "/config/salvar"},
                                             {"Origin: http://localhost:5000"},
                                             {}}) {
    Browser page = user;
    page.extra_headers = headers;
    if (headers.size() == 1) page.host = "localhost:5000";
    EXPECT_TRUE(page.set_output_folder(output.path()));
  }
  Browser typed = user;
  typed.extra_headers = {"Sec-Fetch-Site: none"};
  EXPECT_EQ(typed.get("/encerrar").status, 200);
  EXPECT_TRUE(program.wait_exit(10s));
}

TEST(Security, ACookieFromBeforeTheSignOutOpensNothing) {
  Program program;
  Browser browser;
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
  Program program;
  TempFolder output;
  Browser browser;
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

TEST(Security, CookiesNotSignedByThisRunAreAnEmptySession) {
  Browser earlier;
  {
    Program first;
    ASSERT_TRUE(earlier.sign_in());
  }
  Program program;
  TempFolder output;
  Browser genuine = signed_in(output.path());
  const std::string real = genuine.cookie;
  const std::string payload = real.substr(0, real.find('.'));
  const std::string signature = real.substr(real.find('.') + 1);
  // A Session that says what an attacker would like it to say.
  http::Session wished;
  wished.set("usuario", "intruso@exemplo.com");
  wished.set("ultimo_login", "2999-01-01T00:00:00");
  wished.set("output_dir", output.path().string());
  const std::string wished_payload =
      base64url_encode(R"({"v":[["usuario","intruso@exemplo.com"],["output_dir",")" +
                       output.path().string() + R"("]],"f":[]})");
  std::string standard_base64 = signature;
  for (char& c : standard_base64) c = c == '-' ? '+' : c == '_' ? '/' : c;
  struct Case {
    const char* name;
    std::string cookie;
  } cases[] = {
      {"signed by an earlier run", earlier.cookie},
      {"signed with a key of the attacker's",
       http::encode_session(wished, std::string(64, 'a')).value()},
      {"signed with an empty key", http::encode_session(wished, "").value()},
      {"wished payload, genuine signature", wished_payload + "." + signature},
      {"genuine payload, no signature", payload + "."},
      {"genuine payload alone", payload},
      {"signature alone", "." + signature},
      {"signature written in standard Base64", payload + "." + standard_base64 + "="},
      {"genuine cookie with a byte more", real + "A"},
      {"two genuine halves swapped", signature + "." + payload},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Browser forger;
    forger.cookie = c.cookie;
    EXPECT_EQ(forger.get("/").header("location"), "/login");
    Answer tool = forger.post_multipart(
        "/proteger", {pdf_part("pdf", "a.pdf", good_pdf()), Part::text("senha", "segredo")});
    EXPECT_EQ(tool.status, 302);
    EXPECT_EQ(tool.header("location"), "/login");
    EXPECT_EQ(list_names(program.upload_folder()), std::vector<std::string>{});
  }
  EXPECT_EQ(list_names(output.path()), std::vector<std::string>{});
  // The genuine Session still works, and was not changed by any of it.
  EXPECT_EQ(genuine.get("/").status, 200);
}

// Another user of the machine who made quillet_temp first could read and
// rename what the tools put there.
TEST(Security, AWorkFolderAnotherUserCouldReachIsNotUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  const std::string own = "quillet_temp-" + std::to_string(geteuid());
  struct Case {
    const char* name;
    uid_t owner;
    const char* reason;
  } cases[] = {
      {"made beforehand by another user, open to all", 4242, "pertence a outro usuário"},
      {"the user's own, open to all", geteuid(), "outros usuários têm acesso a ela"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder world;
    const fs::path planted = world.path() / "quillet_temp";
    fs::create_directory(planted);
    fs::permissions(planted, fs::perms::all, fs::perm_options::replace);
    ASSERT_EQ(chown(planted.c_str(), c.owner, c.owner), 0);
    ProgramOptions options;
    options.env["TMPDIR"] = world.path().string();
    Program program(options);
    const fs::path work = world.path() / own;
    EXPECT_EQ(program.count("\n⚠️  Pasta de trabalho " + planted.string() + " não usada (" +
                            c.reason + "). Usando a pasta privada " + work.string() + "\n"),
              1)
        << program.console();
    EXPECT_EQ(fs::status(work).permissions(), fs::perms::owner_all);

    TempFolder output;
    Browser browser = signed_in(output.path());
    Answer a = browser.post_multipart(
        "/proteger", {pdf_part("pdf", "a.pdf", good_pdf()), Part::text("senha", "segredo")});
    ASSERT_TRUE(is_download(a)) << a.body;
    const std::vector<std::string> results = list_names(work);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(is_result_name(results[0])) << results[0];
    EXPECT_EQ(fs::status(work / results[0]).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(list_names(planted), std::vector<std::string>{});
    EXPECT_EQ(list_names(output.path()).size(), 1u);
  }
}

TEST(Security, ProtectedPdfsNeedTheirPasswordInPypdf) {
  const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  if (run_command({python, "-c", "import pypdf"}).first != 0) GTEST_SKIP() << "no pypdf";
  Program program;
  TempFolder output;
  TempFolder scratch;
  Browser browser = signed_in(output.path());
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

}  // namespace
}  // namespace velmora::testing
