// The sign-in on a Windows machine behind a proxy, and with an SSL_CERT_FILE
// that some other tool set.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "program.h"
#include "wine_support.h"

namespace velmora::testing {
namespace {

// An HTTP proxy on a loopback port: it tunnels CONNECT requests to the port
// they name on 127.0.0.1, and serves /proxy.pac, a configuration script that
// names it. Asked to, it first demands Windows authentication (Negotiate or
// NTLM) as a corporate proxy does, and tunnels only a CONNECT that answers it.
class FakeProxy {
 public:
  explicit FakeProxy(bool demand_authentication = false)
      : demand_authentication_(demand_authentication) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("proxy: cannot listen");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~FakeProxy() {
    stop_ = true;
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    acceptor_.join();
    for (auto& t : connections_) t.join();
  }

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string script_url() const { return "http://" + address() + "/proxy.pac"; }
  // The targets of the tunnels asked for so far ("localhost:PORT").
  std::vector<std::string> tunnels() {
    std::lock_guard lock(mutex_);
    return tunnels_;
  }
  // The Proxy-Authorization values of the CONNECT requests, "" for none.
  std::vector<std::string> authorizations() {
    std::lock_guard lock(mutex_);
    return authorizations_;
  }

 private:
  void accept_loop() {
    while (!stop_) {
      int client = accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      connections_.emplace_back([this, client] { serve(client); });
    }
  }

  static std::string read_head(int client) {
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && read(client, &c, 1) == 1) head += c;
    return head;
  }

  static std::string authorization_of(const std::string& head) {
    const std::string name = "\r\nProxy-Authorization: ";
    std::size_t at = head.find(name);
    if (at == std::string::npos) return "";
    at += name.size();
    return head.substr(at, head.find("\r\n", at) - at);
  }

  void serve(int client) {
    std::string head = read_head(client);
    // Windows authentication is a conversation on one connection: the
    // challenge, then the same CONNECT again with the answer.
    while (demand_authentication_ && head.starts_with("CONNECT ")) {
      const std::string authorization = authorization_of(head);
      {
        std::lock_guard lock(mutex_);
        authorizations_.push_back(authorization);
      }
      if (authorization.starts_with("Negotiate ") || authorization.starts_with("NTLM ")) break;
      const std::string challenge =
          "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Negotiate\r\n"
          "Proxy-Authenticate: NTLM\r\nContent-Length: 0\r\n\r\n";
      if (write(client, challenge.data(), challenge.size()) !=
          static_cast<ssize_t>(challenge.size())) {
        break;
      }
      head = read_head(client);
    }
    if (head.starts_with("GET /proxy.pac")) {
      const std::string script =
          "function FindProxyForURL(url, host) { return \"PROXY " + address() + "\"; }\n";
      const std::string answer =
          "HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\n"
          "Content-Length: " +
          std::to_string(script.size()) + "\r\nConnection: close\r\n\r\n" + script;
      (void)!write(client, answer.data(), answer.size());
    } else if (head.starts_with("CONNECT ")) {
      const std::string target = head.substr(8, head.find(' ', 8) - 8);
      {
        std::lock_guard lock(mutex_);
        tunnels_.push_back(target);
      }
      tunnel(client, std::stoi(target.substr(target.rfind(':') + 1)));
    }
    close(client);
  }

  static void tunnel(int client, int port) {
    int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(server);
      return;
    }
    const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
    (void)!write(client, established.data(), established.size());
    pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    char buffer[16384];
    while (poll(ends, 2, 15000) > 0) {
      bool closed = false;
      for (int i = 0; i < 2 && !closed; ++i) {
        if (!(ends[i].revents & (POLLIN | POLLHUP))) continue;
        ssize_t n = read(ends[i].fd, buffer, sizeof buffer);
        closed = n <= 0 || write(ends[1 - i].fd, buffer, static_cast<std::size_t>(n)) != n;
      }
      if (closed) break;
    }
    close(server);
  }

  const bool demand_authentication_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::vector<std::thread> connections_;  // only the acceptor adds; joined at the end
  std::mutex mutex_;                      // guards tunnels_ and authorizations_
  std::vector<std::string> tunnels_;
  std::vector<std::string> authorizations_;
};

// The user's Internet settings as Windows keeps them in the registry
// (DefaultConnectionSettings): a fixed proxy, or a configuration script.
std::string connection_settings(int flags, const std::string& proxy, const std::string& script) {
  std::string blob;
  auto add_number = [&](uint32_t n) {
    for (int i = 0; i < 4; ++i) blob += static_cast<char>((n >> (8 * i)) & 0xff);
  };
  auto add_text = [&](const std::string& text) {
    add_number(static_cast<uint32_t>(text.size()));
    blob += text;
  };
  add_number(0x46);  // the version of the layout
  add_number(1);     // the count of changes
  add_number(static_cast<uint32_t>(flags));
  add_text(proxy);
  add_text("");  // no bypass list
  add_text(script);
  blob += std::string(32, '\0');
  std::string hex;
  for (unsigned char byte : blob) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", byte);
    hex += digits;
  }
  return hex;
}

constexpr int kDirect = 1, kFixedProxy = 2, kScript = 4;

TEST(WindowsSignIn, GoesThroughTheProxyOfTheUsersInternetSettings) {
  FakeProxy proxy;
  struct Case {
    const char* name;
    std::string settings;
  } cases[] = {
      {"fixed proxy", connection_settings(kDirect | kFixedProxy, proxy.address(), "")},
      {"configuration script", connection_settings(kDirect | kScript, "", proxy.script_url())},
  };
  std::size_t tunnels = 0;
  for (const Case& c : cases) {
    RegistryValue settings(
        "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections",
        "DefaultConnectionSettings", "REG_BINARY", c.settings);
    Program program;
    Browser browser;
    EXPECT_TRUE(browser.sign_in()) << c.name << "\n" << program.console();
    const std::string directory = program.directory().url();
    const std::string port = directory.substr(directory.rfind(':') + 1,
                                              directory.find('/', 8) - directory.rfind(':') - 1);
    ASSERT_EQ(proxy.tunnels().size(), ++tunnels) << c.name;
    EXPECT_EQ(proxy.tunnels().back(), "localhost:" + port) << c.name;
  }
}

// Behind a corporate proxy that asks for Windows authentication, the sign-in
// answers the challenge with the user's own logon, and a refusal's console
// line is followed by curl's text, so that support can read "407".
TEST(WindowsSignIn, AnswersAProxysWindowsAuthenticationWithTheUsersLogon) {
  FakeProxy proxy(true);
  RegistryValue settings(
      "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections",
      "DefaultConnectionSettings", "REG_BINARY",
      connection_settings(kDirect | kFixedProxy, proxy.address(), ""));
  Program program;
  Browser browser;
  const bool signed_in = browser.sign_in();
  const std::vector<std::string> asked = proxy.authorizations();
  // The challenge was taken up: the CONNECT came again on its connection
  // (told nothing, curl gives up at the first 407).
  ASSERT_GE(asked.size(), 2u) << program.console();
  EXPECT_EQ(asked[0], "");
  if (asked.back().starts_with("Negotiate ") || asked.back().starts_with("NTLM ")) {
    EXPECT_TRUE(signed_in) << program.console();
    EXPECT_EQ(proxy.tunnels().size(), 1u);
  } else {
    // Wine can make no token for the session's logon: its NTLM needs
    // winbind's ntlm_auth and daemon, its Kerberos a ticket.
    EXPECT_FALSE(signed_in);
    EXPECT_TRUE(program.wait_for(
        "❌ Erro de conexão com Firebase\n📋 Detalhes da falha: CONNECT tunnel failed, response "
        "407\n"))
        << program.console();
  }
}

// Another tool's SSL_CERT_FILE naming no file must not leave the sign-in
// without the system's certificates; the console says which are used.
TEST(WindowsSignIn, AnSslCertFileThatNamesNoFileLeavesTheSystemsCertificates) {
  {
    ProgramOptions options;
    options.env["SSL_CERT_FILE"] = "/ferramenta/que/sumiu/ca.pem";
    Program program(options);
    Browser browser;
    browser.sign_in();  // accepted or not as the system's store decides
    EXPECT_TRUE(program.wait_for(
        "⚠️  SSL_CERT_FILE ignorada (Z:\\ferramenta\\que\\sumiu\\ca.pem não é um arquivo "
        "legível); usando os certificados do sistema\n"))
        << program.console();
    EXPECT_GE(program.directory().requests(), 1);
    browser.sign_in();
    EXPECT_EQ(program.count("SSL_CERT_FILE"), 1) << program.console();
  }

  Program named;  // the fake directory's own CA, a readable file
  Browser second;
  EXPECT_TRUE(second.sign_in()) << named.console();
  EXPECT_TRUE(
      named.wait_for("⚠️  SSL_CERT_FILE em uso: o diretório de usuários só é aceito com "
                     "as autoridades de Z:\\"))
      << named.console();
}

}  // namespace
}  // namespace velmora::testing
