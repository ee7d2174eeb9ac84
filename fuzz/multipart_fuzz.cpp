// Request bodies as the program sees them: the real application object, with
// its real route table, served on a loopback port of its own, gets each input
// as the body of a signed-in POST to one of the routes that read a form. The
// first byte picks the route, the first line is the Content-Type header (its
// boundary included) and the rest is the body.
//
// Whatever the body, the program answers, never with a server error (the
// routes that read forms answer every failure with their own page), and
// leaves nothing in the work folder but results.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <regex>
#include <thread>

#include "fuzz_support.h"
#include "host/console.h"
#include "host/folders.h"
#include "http/session_cookie.h"
#include "output/output_folder.h"
#include "platform/crypto.h"
#include "platform/local_clock.h"
#include "tools/image_module.h"
#include "web/app.h"
#include "web/routes.h"
#include "web/sign_in.h"
#include "web/user_directory.h"

namespace {

namespace fs = std::filesystem;
using namespace velmora;

constexpr std::array<const char*, 5> kRoutes = {"/proteger", "/separar", "/juntar", "/imagens",
                                                "/login"};
constexpr std::size_t kBodyLimit = 209715200;

struct Server {
  fs::path upload_folder;
  fs::path output_folder;
  std::unique_ptr<web::App> app;
  int port = 0;

  Server() {
    tools::prepare_image_module_environment();
    _force_utf8_console();
    _install_safe_print();
    const fs::path root = fuzz::scratch_folder();
    host::Folders folders;
    folders.kind = host::RunKind::kPackaged;
    folders.base_dir = fs::path(VELMORA_TEMPLATES).parent_path();
    folders.runtime_dir = root / "runtime";
    folders.upload_folder = upload_folder = root / "quillet_temp";
    output_folder = root / "saida";
    const fs::path spool = root / "spool";
    for (const auto& dir : {folders.runtime_dir, upload_folder, output_folder, spool}) {
      fs::create_directories(dir);
    }
    host::set_folders(folders);
    output::set_config_path(folders.runtime_dir / "output_config.json");
    // No user directory is read (the setting stays empty): a sign-in is
    // refused without leaving the machine.

    app = std::make_unique<web::App>(VELMORA_TEMPLATES, std::nullopt, random_hex_token(32));
    web::registrar_rotas(*app);
    app->set_body_limit(kBodyLimit);
    std::mutex mutex;
    std::condition_variable changed;
    bool bound = false;
    std::thread([&, this, spool] {
      // A failed bind is reported through the callback; what serve returns
      // after that adds nothing here.
      (void)app->serve("127.0.0.1", 0, spool, [&](unsigned short bound_port) {
        std::lock_guard lock(mutex);
        bound = true;
        port = bound_port;
        changed.notify_all();
      });
    }).detach();
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return bound; });
    fuzz::check(port != 0, "the application serves on a loopback port");
  }

  // A signed-in Session with the output folder set, as a cookie value.
  std::string cookie() const {
    http::Session session;
    web::record_sign_in(session, "fuzz@exemplo.com.br", local_now());
    session.set("output_dir", output_folder.string());
    return http::encode_session(session, app->signing_key()).value();
  }
};

// Connects `fd` to `addr`. libFuzzer's timer interrupts calls with SIGALRM,
// and a connect it interrupts goes on in the background: its outcome is
// waited for. False with errno set when the connection failed.
bool connect_to(int fd, const sockaddr_in& addr) {
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return true;
  if (errno != EINTR) return false;
  pollfd ready{fd, POLLOUT, 0};
  int polled;
  while ((polled = ::poll(&ready, 1, 60000)) < 0 && errno == EINTR) {
  }
  if (polled <= 0) {
    if (polled == 0) errno = ETIMEDOUT;
    return false;
  }
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return false;
  errno = error;
  return error == 0;
}

// Sends `request` and reads the whole answer; empty when nothing came.
std::string send_and_read(int port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval timeout{60, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string answer;
  if (connect_to(fd, addr)) {
    // libFuzzer's timer interrupts calls with SIGALRM; they are resumed.
    std::size_t sent = 0;
    while (sent < request.size()) {
      ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    char buffer[65536];
    while (true) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) answer += std::string("\n[recv: ") + std::strerror(errno) + "]";
      if (n <= 0) break;
      answer.append(buffer, static_cast<std::size_t>(n));
    }
    // The program closes first, so its side of each finished connection
    // stays in TIME_WAIT; at thousands of connections a minute this client
    // soon takes a local port again whose old connection is still there,
    // and the new one can be reset. Once the whole answer is read, an
    // abortive close ends the old connection on both sides.
    const linger abort{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  } else {
    answer = std::string("[connect: ") + std::strerror(errno) + "]";
  }
  ::close(fd);
  return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Server server;
  static const std::regex kResult(
      "protegido_[0-9a-f]{16}_.+|paginas_.*_[0-9a-f]{8}\\.zip|pdfs_juntados_[0-9a-f]{16}\\.pdf|"
      "imagens_convertidas_[0-9a-f]{16}\\.pdf");
  if (size == 0) return 0;
  const char* route = kRoutes[data[0] % kRoutes.size()];
  std::string_view rest = fuzz::as_text(data + 1, size - 1);
  const std::size_t line_end = rest.find('\n');
  std::string content_type;
  for (char c : rest.substr(0, std::min<std::size_t>(line_end, 512))) {
    if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') content_type += c;
  }
  const std::string_view body =
      line_end == std::string_view::npos ? std::string_view() : rest.substr(line_end + 1);

  std::string request =
      std::string("POST ") + route + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) +
      "\r\nCookie: velmora_session=" + server.cookie() + "\r\nContent-Type: " + content_type +
      "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  request.append(body);
  const auto started = std::chrono::steady_clock::now();
  const std::string answer = send_and_read(server.port, request);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);

  fuzz::check(answer.rfind("HTTP/1.1 ", 0) == 0 && answer.size() >= 12, "the program answers",
              std::string(route) + " after " + std::to_string(took.count()) +
                  " ms: " + answer.substr(0, 300));
  const int status = std::atoi(answer.substr(9, 3).c_str());
  fuzz::check(status < 500, "no server error", answer.substr(0, 600));
  for (const auto& entry : fs::directory_iterator(server.upload_folder)) {
    const std::string name = entry.path().filename().string();
    fuzz::check(std::regex_match(name, kResult), "nothing but results in the work folder", name);
  }
  fuzz::empty_folder(server.upload_folder);
  fuzz::empty_folder(server.output_folder);
  return 0;
}
