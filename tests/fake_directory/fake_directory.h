// A stand-in for the remote user directory: an HTTPS server on a loopback port
// that answers GET /usuarios.json with a JSON document the caller sets, or
// misbehaves in one of the ways a real directory can (slow, error status,
// non-JSON, no answer at all).
//
// Each instance makes its own throwaway certificate authority and a server
// certificate for the IP address 127.0.0.1, so a client verifies it by that
// name once it trusts ca_file() (for the program: SSL_CERT_FILE=ca_file()).
// Nothing else trusts it.
//
// All members may be called from any thread. Requests are served on
// background threads, one per connection, from construction until
// destruction; every answer ends its connection.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora {

class FakeDirectory {
 public:
  // How the next requests for the document are answered.
  enum class Mode {
    kDocument,     // 200, application/json, the document
    kSlow,         // the document after the delay of set_delay (the one current then)
    kErrorStatus,  // the status of set_error_status with a short text body
    kNotJson,      // 200 with an HTML page
    kNoAnswer,     // reads the request and answers nothing, holding the
                   // connection open until the mode changes or the directory
                   // is destroyed; then the connection is dropped
    kClose,        // reads the request and drops the connection unanswered
  };

  // Makes the certificates, writes the CA file into a fresh folder under the
  // temporary directory, and starts serving on 127.0.0.1 at a free port,
  // already accepting connections on return. The document starts as "{}" and
  // the mode as kDocument. Throws std::runtime_error ("context: detail") when
  // any of this fails.
  FakeDirectory();

  // Releases any request held by kSlow or kNoAnswer, stops the server, waits
  // for its threads and removes the CA file's folder.
  ~FakeDirectory();

  FakeDirectory(const FakeDirectory&) = delete;
  FakeDirectory& operator=(const FakeDirectory&) = delete;

  // The body of later answers in kDocument and kSlow. Served as given: it need
  // not be valid JSON.
  void set_document(std::string json);

  // Applies to requests that arrive afterwards; a request already held by
  // kNoAnswer is dropped when the mode changes.
  void set_mode(Mode mode);

  // How long kSlow waits before answering. Starts at 12 s: longer than the
  // program's 10 s time-out.
  void set_delay(std::chrono::milliseconds delay);

  // The status kErrorStatus answers with. Starts at 503.
  void set_error_status(int status);

  // "https://127.0.0.1:PORT/usuarios.json".
  std::string url() const;

  // The throwaway CA certificate, PEM. Exists until destruction.
  std::filesystem::path ca_file() const;

  // How many requests for the document have arrived so far, in any mode.
  int requests() const;

 private:
  struct Network;
  void start();
  void accept_loop();
  // Serves one connection: one request, answered as the mode says.
  void serve(int socket);

  std::filesystem::path temp_folder_;
  std::filesystem::path ca_file_;
  std::unique_ptr<Network> network_;
  int port_ = 0;
  std::thread accept_thread_;
  std::atomic<int> requests_{0};

  // Guards every member below; changed_ is signalled when the mode changes
  // or destruction begins, so held requests look again.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string document_ = "{}";
  Mode mode_ = Mode::kDocument;
  std::chrono::milliseconds delay_{12000};
  int error_status_ = 503;
  bool stopping_ = false;
  unsigned mode_generation_ = 0;
  std::vector<std::thread> connections_;
  std::vector<int> open_sockets_;
};

}  // namespace velmora
