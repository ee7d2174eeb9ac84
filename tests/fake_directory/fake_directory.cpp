#include "fake_directory.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <fstream>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "loopback_certificates.h"
#include "util/paths.h"

namespace velmora {
namespace {

constexpr char kDocumentPath[] = "/usuarios.json";
// Held requests each keep a worker, and tests may hold several at once.
constexpr std::size_t kWorkers = 16;

std::filesystem::path make_temp_folder() {
  std::string pattern =
      path_to_utf8(std::filesystem::temp_directory_path() / "velmora-fake-directory-XXXXXX");
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "creating a folder from " + pattern);
  }
  return path_from_utf8(buffer.data());
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) throw std::runtime_error("writing " + path_to_utf8(path) + ": failed");
}

// Ends the connection under `request` without an answer. Shutting the socket
// down (rather than closing it) leaves the descriptor to the server, which
// then finds every write failing and closes it as usual.
void drop_connection(const httplib::Request& request) {
  if (request.ssl != nullptr) ::shutdown(SSL_get_fd(request.ssl), SHUT_RDWR);
}

}  // namespace

FakeDirectory::FakeDirectory() {
  temp_folder_ = make_temp_folder();
  try {
    start();
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(temp_folder_, ignored);
    throw;
  }
}

void FakeDirectory::start() {
  LoopbackCertificates certificates = make_loopback_certificates();
  ca_file_ = temp_folder_ / "ca.pem";
  write_file(ca_file_, certificate_pem(*certificates.ca));

  // The server takes its own references to the certificate and the key.
  server_ = std::make_unique<httplib::SSLServer>(certificates.server.get(),
                                                 certificates.server_key.get());
  if (!server_->is_valid()) throw std::runtime_error("setting up TLS: the server refused the key");
  server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  // The library's default adds SO_REUSEPORT, which would let another server
  // share the port.
  server_->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server_->set_keep_alive_timeout(1);
  server_->Get(kDocumentPath, [this](const httplib::Request& request, httplib::Response& response) {
    answer(request, response);
  });

  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("binding 127.0.0.1: no free port");

  server_thread_ = std::thread([this] {
    // Workers inherit this mask: a write to a dropped connection must fail
    // with EPIPE rather than end the process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    server_->listen_after_bind();
    listen_ended_ = true;
  });

  // The socket already queues connections, but stop() is ignored until the
  // accept loop runs, so the destructor could wait forever without this.
  while (!server_->is_running()) {
    if (listen_ended_) {
      server_thread_.join();
      throw std::runtime_error("serving on 127.0.0.1: the server ended at once");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

FakeDirectory::~FakeDirectory() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  server_->stop();
  server_thread_.join();
  std::error_code ignored;
  std::filesystem::remove_all(temp_folder_, ignored);
}

void FakeDirectory::set_document(std::string json) {
  std::lock_guard lock(mutex_);
  document_ = std::move(json);
}

void FakeDirectory::set_mode(Mode mode) {
  {
    std::lock_guard lock(mutex_);
    mode_ = mode;
    ++mode_generation_;
  }
  changed_.notify_all();
}

void FakeDirectory::set_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delay_ = delay;
}

void FakeDirectory::set_error_status(int status) {
  std::lock_guard lock(mutex_);
  error_status_ = status;
}

std::string FakeDirectory::url() const {
  return "https://127.0.0.1:" + std::to_string(port_) + kDocumentPath;
}

std::filesystem::path FakeDirectory::ca_file() const { return ca_file_; }

int FakeDirectory::requests() const { return requests_.load(); }

void FakeDirectory::answer(const httplib::Request& request, httplib::Response& response) {
  ++requests_;
  std::unique_lock lock(mutex_);
  switch (mode_) {
    case Mode::kDocument:
      break;
    case Mode::kSlow:
      if (changed_.wait_for(lock, delay_, [this] { return stopping_; })) {
        drop_connection(request);
        return;
      }
      break;
    case Mode::kErrorStatus:
      response.status = error_status_;
      response.set_content("fake directory error\n", "text/plain");
      return;
    case Mode::kNotJson:
      response.set_content("<!DOCTYPE html><html><body><h1>Manutenção</h1></body></html>\n",
                           "text/html; charset=utf-8");
      return;
    case Mode::kNoAnswer: {
      const unsigned generation = mode_generation_;
      changed_.wait(lock, [&] { return stopping_ || mode_generation_ != generation; });
      drop_connection(request);
      return;
    }
    case Mode::kClose:
      drop_connection(request);
      return;
  }
  response.set_content(document_, "application/json; charset=utf-8");
}

}  // namespace velmora
