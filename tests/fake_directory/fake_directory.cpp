/*
 * Runs an HTTPS server on a loopback port that serves one settable JSON document and can be told
 * to answer late, wrongly or not at all. Construction writes the CA certificate to a temporary
 * folder, binds the port and starts an accept thread, which gives each accepted connection a
 * thread of its own. Setters and connection threads share the document, mode, delay and status
 * under one mutex, and a condition variable wakes requests that are being held. Destruction wakes
 * and joins the threads before it removes the folder.
 */
#include "fake_directory.h"

#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "loopback_certificates.h"
#include "util/paths.h"

namespace velmora {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr char kDocumentPath[] = "/usuarios.json";

// mkdtemp replaces the six X's in place, so it needs a writable, NUL-terminated copy of the
// pattern; the name it made is read back from that buffer.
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
  // Closing before the check flushes the buffer, so a write that fails only then, as on a full
  // disk, is reported too.
  out.close();
  if (!out) throw std::runtime_error("writing " + path_to_utf8(path) + ": failed");
}

// A write to a dropped connection must fail with EPIPE rather than end the
// process.
void ignore_broken_pipes() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  // The mask belongs to the calling thread alone, which is why the accept loop and the connection
  // threads make this call themselves.
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

}  // namespace

struct FakeDirectory::Network {
  // Declared first because the acceptor is built on it and must be destroyed before it. The
  // operations here are synchronous, so nothing runs the context.
  asio::io_context io;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  tcp::acceptor acceptor{io};
  int wake[2] = {-1, -1};  // written to end the accept loop
};

FakeDirectory::FakeDirectory() {
  temp_folder_ = make_temp_folder();
  // The destructor does not run when a constructor throws, so the folder has to be removed here.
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

  network_ = std::make_unique<Network>();
  SSL_CTX* tls = network_->tls.native_handle();
  // The certificate goes first: OpenSSL then checks the key against it and refuses one that does
  // not match. The context takes its own references, so both may be freed when this method
  // returns.
  if (SSL_CTX_use_certificate(tls, certificates.server.get()) != 1 ||
      SSL_CTX_use_PrivateKey(tls, certificates.server_key.get()) != 1) {
    throw std::runtime_error("setting up TLS: the server refused the key");
  }
  tcp::acceptor& acceptor = network_->acceptor;
  boost::system::error_code ec;
  // Port 0 lets the system pick a free port, known only after the bind and read back below. The
  // socket listens before the thread starts, so clients can connect as soon as the constructor
  // returns.
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  acceptor.open(endpoint.protocol(), ec);
  // SO_REUSEADDR only: SO_REUSEPORT would let another server share the port.
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) throw std::runtime_error("binding 127.0.0.1: " + ec.message());
  port_ = acceptor.local_endpoint().port();
  if (::pipe(network_->wake) != 0) throw std::runtime_error("pipe: failed");
  accept_thread_ = std::thread([this] { accept_loop(); });
}

void FakeDirectory::accept_loop() {
  ignore_broken_pipes();
  int listener = network_->acceptor.native_handle();
  while (true) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {network_->wake[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    int socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) continue;
    std::lock_guard lock(mutex_);
    // A connection accepted after the destructor went through open_sockets_ would not be shut down
    // by it, so it is closed here and gets no thread.
    if (stopping_) {
      ::close(socket);
      return;
    }
    open_sockets_.push_back(socket);
    connections_.emplace_back([this, socket] { serve(socket); });
  }
}

FakeDirectory::~FakeDirectory() {
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Reads that wait for a client end at once.
    for (int socket : open_sockets_) ::shutdown(socket, SHUT_RDWR);
  }
  changed_.notify_all();
  if (::write(network_->wake[1], "x", 1) < 0) {
    // The loop still ends at the next connection; nothing to do.
  }
  // Once this thread has ended nothing adds to connections_, so the swap below takes them all.
  accept_thread_.join();
  {
    std::lock_guard lock(mutex_);
    connections.swap(connections_);
  }
  // Joined without the mutex, which each connection thread needs to finish; holding it here would
  // deadlock.
  for (auto& thread : connections) thread.join();
  ::close(network_->wake[0]);
  ::close(network_->wake[1]);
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
    // Counts calls, not changes: setting kNoAnswer again also releases the requests held by the
    // earlier call.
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

void FakeDirectory::serve(int socket) {
  ignore_broken_pipes();
  // The descriptor stays this thread's to close; shutting it down (from here
  // or from the destructor) ends the connection without an answer.
  auto drop = [socket] { ::shutdown(socket, SHUT_RDWR); };
  {
    // The stream owns a duplicate and closes it at the end of this block. The original number
    // stays open, so the destructor can still shut the connection down through it.
    asio::ssl::stream<tcp::socket> stream(tcp::socket(network_->io, tcp::v4(), ::dup(socket)),
                                          network_->tls);
    boost::system::error_code ec;
    stream.handshake(asio::ssl::stream_base::server, ec);
    boost::beast::flat_buffer buffer;
    bhttp::request<bhttp::string_body> request;
    if (!ec) bhttp::read(stream, buffer, request, ec);
    if (!ec) {
      bhttp::response<bhttp::string_body> response{bhttp::status::ok, request.version()};
      response.keep_alive(false);
      bool answer = true;
      if (request.target() != kDocumentPath || request.method() != bhttp::verb::get) {
        response.result(bhttp::status::not_found);
        response.set(bhttp::field::content_type, "text/plain");
        response.body() = "not found\n";
      } else {
        // Counted before the mode is applied, so requests that get an error or no answer count
        // too; other paths and methods do not.
        ++requests_;
        std::unique_lock lock(mutex_);
        response.set(bhttp::field::content_type, "application/json; charset=utf-8");
        response.body() = document_;
        switch (mode_) {
          case Mode::kDocument:
            break;
          case Mode::kSlow:
            // The wait releases the mutex, so setters and other requests go on. Only destruction
            // cuts it short; a new mode or delay does not. The body is then copied again to pick
            // up a document set meanwhile.
            if (changed_.wait_for(lock, delay_, [this] { return stopping_; })) answer = false;
            response.body() = document_;
            break;
          case Mode::kErrorStatus:
            response.result(static_cast<unsigned>(error_status_));
            response.set(bhttp::field::content_type, "text/plain");
            response.body() = "fake directory error\n";
            break;
          case Mode::kNotJson:
            response.set(bhttp::field::content_type, "text/html; charset=utf-8");
            response.body() = "<!DOCTYPE html><html><body><h1>Manutenção</h1></body></html>\n";
            break;
          case Mode::kNoAnswer: {
            const unsigned generation = mode_generation_;
            changed_.wait(lock, [&] { return stopping_ || mode_generation_ != generation; });
            answer = false;
            break;
          }
          case Mode::kClose:
            answer = false;
            break;
        }
      }
      if (answer) {
        response.prepare_payload();
        bhttp::write(stream, response, ec);
        stream.shutdown(ec);
      } else {
        drop();
      }
    }
  }
  // Closing and erasing under one lock keeps the destructor from shutting down a descriptor number
  // that the system has already given to something else.
  std::lock_guard lock(mutex_);
  ::shutdown(socket, SHUT_RDWR);
  ::close(socket);
  std::erase(open_sockets_, socket);
}

}  // namespace velmora
