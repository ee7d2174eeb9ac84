// The HTTP/1.1 server: connections served asynchronously on a few I/O
// threads, each request's handler run on a pool of workers once its whole
// body has arrived. A connection that is idle, slow or flooding costs a
// socket and a buffer, never a worker:
//
//   - the request line and the header fields together: at most 64 KiB
//     (431, then the connection closes); a chunked body's size lines 4 KiB
//     each (400) and its trailer as much as a head (431); no connection
//     holds more unread bytes than a head and one read;
//   - the head must arrive within 10 s of its first byte; a body may pause
//     at most 10 s between two reads, and after its first 10 s must keep to
//     an average of 64 KiB/s (408, then close);
//   - a kept-alive connection waits 2 s for its next request, and serves
//     any number of them, pipelined ones answered in order; a client that
//     half-closes after its request still gets its answer;
//   - at most max_connections at once. At the cap a new connection takes
//     the place of one that holds it for nothing: the kept-alive one idle
//     longest, or else the request furthest behind 1 MiB/s since its first
//     byte, 100 ms aside (a new connection's since it opened); until one
//     does, new connections wait in the kernel's queue. While the cap is
//     reached, a kept-alive connection is closed after 16 requests, so that
//     it queues behind the others.
//
// Each limit is logged once per connection at most.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "http/request.h"
#include "http/request_reader.h"
#include "util/result.h"

namespace velmora::http {

struct ServerOptions {
  std::string address = "127.0.0.1";
  unsigned short port = 0;  // 0: any free port (see Server::port)
  ReaderLimits limits;
  // Where uploaded files are spooled while their request lives.
  std::filesystem::path spool_folder;
  // Workers for the handlers; 0 sizes the pool from the CPUs this process
  // may use.
  std::size_t workers = 0;
  std::size_t max_connections = 256;
  // Receives the server's own console lines; may be empty.
  std::function<void(const std::string& line)> log;
};

class Server {
 public:
  // `handler` runs on a worker thread, one request at a time per
  // connection; it must not throw (a failure that leaves it is answered
  // with a bare 500). `policy` runs on an I/O thread, for each request with
  // a body once its head has arrived, and must be quick.
  Server(ServerOptions options, RequestReader::PolicyLookup policy, Handler handler);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens. A kSystem error ("não foi possível usar a porta
  // 5000: ...") when the address cannot be used, for instance because
  // another program holds the port.
  Status listen();

  // The port listened on, once listen() succeeded.
  unsigned short port() const;

  // Serves until stop(); the calling thread is one of the I/O threads.
  void run();

  // Makes run() return. Safe from any thread.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::http
