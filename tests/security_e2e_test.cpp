// The program's guarantees against other people and other pages on the
// machine that only the installed program shows: it can be reached on
// 127.0.0.1 only, does no work on another site's word (its shutdown
// included), accepts no Session that an earlier run signed, and never uses a
// work folder another user could reach. Those of its routes are in
// routes/security_test.cpp.
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>

#include <cstring>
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
  // Non-blocking, so that connect returns at once and the poll below sets how long the attempt may
  // take.
  int fd = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  // A family the machine does not offer, such as IPv6 when it is switched off, gives no socket.
  // That counts as not accepted, which is what the test wants of every address but one.
  if (fd < 0) return false;
  bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  // EINPROGRESS alone means still undecided. With any other error the attempt is over, and
  // `connected` stays false.
  if (!connected && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    // poll also wakes for an attempt that was refused, so its 1 says only that the attempt has
    // ended. SO_ERROR then tells how: 0 for connected, or an error such as ECONNREFUSED. After
    // 2000 ms without an end poll gives 0, and the address counts as closed.
    connected = poll(&p, 1, 2000) == 1 &&
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
  }
  close(fd);
  return connected;
}

// The result is a sockaddr_storage, which has room for either family, so that accepts can take
// IPv4 and IPv6 addresses alike. `text` has to be a dotted IPv4 address, as the result of
// inet_pton is not looked at.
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
  for (const TcpSocket& socket : listeners_on_port(5000)) found.push_back(socket.local_address);
  return found;
}

// Looks at the same promise from two sides: the kernel's list of listening sockets, then real
// connection attempts. Nothing else on the machine may listen on port 5000 meanwhile, or its
// socket is counted too.
TEST(Security, AcceptsConnectionsOnTheLoopbackAddressOnly) {
  Program program;
  EXPECT_EQ(listeners_on_port_5000(), std::vector<std::string>{"0100007F"});
  // This one must succeed for the refusals below to mean anything: a program that listened nowhere
  // would pass them all.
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
    // getifaddrs may list an interface that has no address, with a null pointer here.
    if (i->ifa_addr == nullptr) continue;
    const int family = i->ifa_addr->sa_family;
    // Other families, such as the link-layer entries of Linux, have no TCP port to try.
    if (family != AF_INET && family != AF_INET6) continue;
    sockaddr_storage address{};
    // Copies only as much as the family's own structure holds, since the source need not be as
    // large as a sockaddr_storage. For IPv6 the copy brings the scope id along, without which a
    // link-local address could not be connected to.
    std::memcpy(&address, i->ifa_addr,
                family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
    char text[INET6_ADDRSTRLEN] = {};
    if (family == AF_INET) {
      auto* in = reinterpret_cast<sockaddr_in*>(&address);
      in->sin_port = htons(5000);
      inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
      // The one address that has to accept, already tried above.
      if (std::string(text) == "127.0.0.1") continue;
    } else {
      auto* in = reinterpret_cast<sockaddr_in6*>(&address);
      in->sin6_port = htons(5000);
      inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
    }
    // The interface name goes into the label so that a failure tells which network the port was
    // open to.
    others.emplace_back(std::string(text) + " (" + i->ifa_name + ")", address);
  }
  // The addresses were copied by value, so the list can go before the connections are tried.
  freeifaddrs(interfaces);
  for (const auto& [name, address] : others) {
    // connect is given the size of the family's own structure, not that of the larger storage.
    const socklen_t length =
        address.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    EXPECT_FALSE(accepts(address, length)) << name;
  }
}

TEST(Security, RequestsThatAnotherSiteMadeTheBrowserSendDoNothing) {
  TempFolder output;
  ProgramOptions options;
  // The folder dialog, were it ever opened, says so.
  options.fake_commands["zenity"] = "#!/bin/sh\necho aberto >> \"$HOME/zenity.log\"\nexit 1\n";
  Program program(options);
  Browser user = signed_in(program, output.path());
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
    refused(forged.post_multipart("/juntar", {pdf_part("pdfs", "a.pdf", pdf("a")),
                                              pdf_part("pdfs", "b.pdf", pdf("b"))}),
            "a merge");
    refused(forged.get("/logout"), "the sign-out");
    refused(forged.get("/login"), "the sign-in page, which would end the sign-in");
    refused(forged.get("/encerrar"), "the shutdown");
    refused(forged.post_form("/pasta/abrir", {}), "opening the output folder");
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
  // xdg-open, which would show the folder, was asked for nothing but the
  // program's own address.
  EXPECT_EQ(program.browser_log().find(output.path().string()), std::string::npos)
      << program.browser_log();
  // The user's own pages, in every browser, still do all of it.
  for (const std::vector<std::string>& headers : std::vector<std::vector<std::string>>{
           {"Sec-Fetch-Site: same-origin", "Origin: " + own},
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

TEST(SignInRestart, CookieOfAnEarlierRunIsNotAccepted) {
  Browser browser;
  {
    Program program;
    ASSERT_TRUE(browser.sign_in());
  }
  Program again;
  EXPECT_EQ(browser.get("/").header("location"), "/login");
}

TEST(Security, CookiesNotSignedByThisRunAreAnEmptySession) {
  Browser earlier;
  {
    Program first;
    ASSERT_TRUE(earlier.sign_in());
  }
  Program program;
  TempFolder output;
  Browser genuine = signed_in(program, output.path());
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
    Browser browser = signed_in(program, output.path());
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

}  // namespace
}  // namespace velmora::testing
