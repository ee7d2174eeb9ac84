#include "http/server.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/write.hpp>
#include <chrono>
#include <list>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "http/outgoing_file.h"
#include "platform/listen_socket.h"
#include "platform/usable_cpus.h"
#include "util/cancellation.h"

namespace velmora::http {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

// A new connection may wait a while for its first request (a browser opens
// connections ahead of need); a kept-alive one gives its slot back sooner.
constexpr auto kFirstRequestWait = 10s;
constexpr auto kKeepAliveWait = 2s;
constexpr auto kHeadDeadline = 10s;
constexpr auto kBodyPause = 10s;
// A body must keep to an average of kMinBodyRate once its first kBodyGrace
// have passed, however steadily its bytes come: a byte every few seconds
// would otherwise hold a slot for days. A browser on this machine sends
// megabytes a second.
constexpr auto kBodyGrace = 10s;
constexpr std::uint64_t kMinBodyRate = std::uint64_t{64} << 10;  // bytes a second
// At the cap, a request that has come slower than kFairRate since its first
// byte (a new connection's since it opened), kSlack aside, holds its slot
// for nothing and gives way to a new connection. A browser on this machine
// sends its request as soon as it has connected, and its uploads at many
// MiB a second.
constexpr auto kSlack = 100ms;
constexpr std::uint64_t kFairRate = std::uint64_t{1} << 20;  // bytes a second
constexpr auto kRoomRetry = 200ms;
// While the server is at its cap, a kept-alive connection makes at most
// this many requests before it is closed and takes its place in the queue
// again.
constexpr unsigned kMostRequestsWhileFull = 16;
// Connections over the cap whose room is still being made, at most.
constexpr std::size_t kMostOverCap = 32;
constexpr auto kFullLogPause = 60s;
// A client that stops reading its answer is let go after this long.
constexpr auto kWritePause = 30s;
// After an answer that ends the connection, what the client still sends is
// read and dropped for this long, so that it reads the answer instead of
// meeting a reset.
constexpr auto kLinger = 2s;
constexpr std::size_t kHeadRead = std::size_t{16} << 10;
// Bodies arrive in large reads, straight into the form reader: from the
// size of a head's read, each read twice the last one that came full, up to
// kBodyRead. A body that trickles keeps a small buffer.
constexpr std::size_t kBodyRead = std::size_t{1} << 20;
constexpr std::size_t kIoThreads = 2;

std::size_t worker_count(std::size_t asked) {
  if (asked > 0) return asked;
  // Handlers wait on people and networks (the folder dialog, the user
  // directory) as well as doing work, so the pool is wider than the CPUs.
  return std::clamp<std::size_t>(2 * usable_cpus(), 8, 64);
}

const char* reason_text(int status) {
  switch (status) {
    case 400:
      return "Requisição inválida.";
    case 408:
      return "Tempo de espera esgotado.";
    case 431:
      return "Cabeçalhos grandes demais.";
    default:
      return "Erro interno do servidor.";
  }
}

using Clock = std::chrono::steady_clock;

// A point in time as one number, for the connections' atomic marks; 0 is none.
std::int64_t ticks(Clock::time_point when = Clock::now()) {
  return std::max<std::int64_t>(1, when.time_since_epoch().count());
}

class Connection;

// What the acceptor and every connection share.
struct Core {
  Core(ServerOptions o, RequestReader::PolicyLookup p, Handler h)
      : options(std::move(o)),
        policy(std::move(p)),
        handler(std::move(h)),
        acceptor(io),
        accept_strand(asio::make_strand(io)),
        accept_retry(accept_strand),
        room_retry(accept_strand) {}

  void accept();
  // On the accept strand, after any change in the connections: makes room
  // at the cap and accepts while there is room.
  void balance();
  // Asks the connection that holds its slot for least to close. False when
  // there is none that may be closed yet; *soonest is then when the first
  // request falls behind, or 0 when none reads one.
  bool evict_one(std::int64_t* soonest);
  void connection_closed(bool evicted);
  void eviction_refused();
  // Every connection is in the registry from its start to its destruction.
  std::list<Connection*>::iterator add(Connection* connection);
  void remove(std::list<Connection*>::iterator place);
  void log(const std::string& line) const {
    if (options.log) options.log(line);
  }

  ServerOptions options;
  RequestReader::PolicyLookup policy;
  Handler handler;
  // Before io: the connections that go with it still use these.
  std::atomic<bool> stopping{false};
  std::mutex registry_mutex;  // guards registry
  // Every connection alive; each takes itself out as it is destroyed.
  std::list<Connection*> registry;
  asio::io_context io;
  tcp::acceptor acceptor;
  // Guards connections, evicting, accepting, room_retry_armed and full_logged.
  asio::strand<asio::io_context::executor_type> accept_strand;
  asio::steady_timer accept_retry;
  asio::steady_timer room_retry;
  bool room_retry_armed = false;
  std::size_t connections = 0;
  std::size_t evicting = 0;  // connections asked to close to make room
  bool accepting = false;
  std::optional<Clock::time_point> full_logged;
  // Whether the connections fill the cap: others may be waiting.
  std::atomic<bool> full{false};
  // Started once the port is open: creating a few dozen threads is a
  // noticeable part of the start, and no handler can run before then.
  std::optional<asio::thread_pool> workers;
  unsigned short bound_port = 0;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Core& server, tcp::socket socket)
      : server_(server),
        socket_(std::move(socket)),
        timer_(socket_.get_executor()),
        reader_(server.options.limits, server.policy, server.options.spool_folder) {}

  ~Connection() {
    if (registry_place_) server_.remove(*registry_place_);
    try {
      server_.connection_closed(evicted_);
    } catch (...) {
      // Out of memory for one more handler: the slot stays taken.
    }
  }

  void start() {
    registry_place_ = server_.add(this);
    wait_for_request();
  }

  // What makes room at the cap, read on the accept strand: since when the
  // connection, having been answered, has waited for another request of
  // which no byte came (0: it does not), and when the request it reads
  // falls behind kFairRate (0: it reads none).
  std::int64_t idle_since() const { return idle_since_; }
  std::int64_t behind_from() const { return behind_from_; }
  // Set once the accept strand has asked this connection to close.
  std::atomic<bool> chosen{false};
  const tcp::socket::executor_type& executor() { return executor_; }

  // On the connection's strand: closes the connection when it still holds
  // its slot for nothing, and otherwise tells the server that it stays.
  void evict() {
    chosen = false;
    const std::int64_t behind = behind_from_;
    const bool stays = idle_since_ == 0 && (behind == 0 || ticks() < behind);
    if (stays) return server_.eviction_refused();
    evicted_ = true;
    close();
  }

 private:
  void mark_idle() {
    behind_from_ = 0;
    idle_since_ = ticks();
  }
  // A request begins: its first byte, or a new connection.
  void mark_request(Clock::time_point since) {
    request_started_ = since;
    request_bytes_ = 0;
    mark_progress(0);
  }
  void mark_progress(std::size_t bytes) {
    request_bytes_ += bytes;
    idle_since_ = 0;
    behind_from_ = ticks(request_started_ + kSlack +
                         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                             static_cast<double>(request_bytes_) / kFairRate)));
  }
  void mark_busy() {
    idle_since_ = 0;
    behind_from_ = 0;
  }

  // Deadlines. One timer serves them all; when it fires it cancels what
  // the connection waits for, and that operation's handler sees timed_out_.
  // A wait that had already fired when the timer was set again may still
  // run; its generation tells it that it is stale.
  void arm(Clock::duration after) {
    timed_out_ = false;
    timer_.expires_after(after);
    timer_.async_wait(
        [self = shared_from_this(), generation = ++generation_](boost::system::error_code ec) {
          if (ec || generation != self->generation_) return;
          self->timed_out_ = true;
          boost::system::error_code ignored;
          self->socket_.cancel(ignored);
        });
  }
  void disarm() {
    ++generation_;
    timer_.cancel();
  }

  void log_once(const std::string& line) {
    if (logged_) return;
    logged_ = true;
    server_.log(line);
  }

  void wait_for_request() {
    if (end_ > begin_) {
      // A pipelined request is already here.
      mark_request(Clock::now());
      arm(kHeadDeadline);
      feed();
      return;
    }
    arm(first_ ? kFirstRequestWait : kKeepAliveWait);
    // A new connection's request is on its way; one that does not come falls
    // behind as a slow request does.
    if (first_) {
      mark_request(Clock::now());
    } else {
      mark_idle();
    }
    first_ = false;
    awaiting_first_byte_ = true;
    read_more();
  }

  void read_more() {
    bool body = reader_.state() == RequestReader::State::kBody;
    std::size_t want = body ? body_read_ : kHeadRead;
    make_room(want);
    socket_.async_read_some(asio::buffer(buffer_.data() + end_, want),
                            [self = shared_from_this()](boost::system::error_code ec,
                                                        std::size_t n) { self->on_read(ec, n); });
  }

  void on_read(boost::system::error_code ec, std::size_t n) {
    if (timed_out_) {
      // Nothing of a next request came: the connection just ends.
      if (awaiting_first_byte_) return close();
      if (reader_.state() == RequestReader::State::kBody) {
        log_once(
            body_too_slow_
                ? "⚠️  Conexão encerrada: o corpo da requisição chegou devagar demais"
                : "⚠️  Conexão encerrada: o corpo da requisição parou por mais de 10 s");
        return answer_error(408);
      }
      log_once("⚠️  Conexão encerrada: os cabeçalhos não chegaram em 10 s");
      return answer_error(408);
    }
    // The peer closed its side or the connection broke: a request it left
    // unfinished has nobody to answer.
    if (ec) return close();
    end_ += n;
    if (awaiting_first_byte_) {
      // The head has its own time from its first byte on.
      awaiting_first_byte_ = false;
      mark_request(Clock::now());
      arm(kHeadDeadline);
    } else if (reader_.state() == RequestReader::State::kBody) {
      body_bytes_ += n;
      if (n == body_read_) body_read_ = std::min(2 * body_read_, kBodyRead);
    }
    mark_progress(n);
    feed();
  }

  void feed() {
    begin_ += reader_.feed(std::string_view(buffer_.data() + begin_, end_ - begin_));
    const RequestReader::State state = reader_.state();
    // The reader takes in every byte of a body and leaves less than the
    // head's limit of a head; the buffer never holds more than that and one
    // read.
    if ((state == RequestReader::State::kHead || state == RequestReader::State::kBody) &&
        end_ - begin_ > server_.options.limits.header_bytes) {
      log_once("⚠️  Conexão recusada: dados não lidos acima do limite");
      return answer_error(400);
    }
    switch (state) {
      case RequestReader::State::kHead:
        return read_more();
      case RequestReader::State::kBody:
        return read_body();
      case RequestReader::State::kRefused:
        log_once("⚠️  Requisição recusada: corpo acima do limite");
        return dispatch(true);
      case RequestReader::State::kDone:
        return dispatch(false);
      case RequestReader::State::kBad:
        log_once("⚠️  Conexão recusada: " + reader_.bad_reason());
        return answer_error(reader_.bad_status());
    }
  }

  void read_body() {
    const Clock::time_point now = Clock::now();
    if (!in_body_) {
      in_body_ = true;
      body_started_ = now;
      body_bytes_ = 0;
      body_read_ = kHeadRead;
    }
    if (reader_.wants_continue() && !continue_sent_) return send_continue();
    arm_body_deadline(now);
    read_more();
  }

  // The next read of a body must come within kBodyPause, and the body as a
  // whole must keep to its minimum rate; when both fall together, the body
  // has paused.
  void arm_body_deadline(Clock::time_point now) {
    const Clock::time_point paused = now + kBodyPause;
    const Clock::time_point behind =
        body_started_ + kBodyGrace +
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
            static_cast<double>(body_bytes_) / static_cast<double>(kMinBodyRate)));
    body_too_slow_ = behind < paused;
    arm(std::min(paused, behind) - now);
  }

  // Room for `want` more bytes after end_, keeping what is not used yet.
  void make_room(std::size_t want) {
    if (begin_ == end_) begin_ = end_ = 0;
    if (buffer_.size() - end_ >= want) return;
    if (begin_ > 0) {
      std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_),
                buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
      end_ -= begin_;
      begin_ = 0;
    }
    if (buffer_.size() - end_ < want) buffer_.resize(end_ + want);
  }

  // A large buffer is only for the request that needed it.
  void shrink_buffer() {
    std::size_t left = end_ - begin_;
    if (buffer_.size() <= 2 * kHeadRead || left > kHeadRead) return;
    std::vector<char> smaller(std::max(left, kHeadRead));
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_),
              buffer_.begin() + static_cast<std::ptrdiff_t>(end_), smaller.begin());
    buffer_.swap(smaller);
    begin_ = 0;
    end_ = left;
  }

  void send_continue() {
    continue_sent_ = true;
    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    arm(kWritePause);
    asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()),
                      [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                        if (ec || self->timed_out_) return self->close();
                        self->arm_body_deadline(Clock::now());
                        self->read_more();
                      });
  }

  void dispatch(bool refused) {
    disarm();
    mark_busy();
    continue_sent_ = false;
    in_body_ = false;
    ReadRequest read = reader_.take();
    // Refused before its end, the rest of the body is still on the wire:
    // the reader then ended keep-alive.
    keep_alive_ = read.keep_alive;
    head_only_ = read.head_only;
    unread_body_ = refused && !keep_alive_;
    shrink_buffer();
    // The worker holds the only reference, so that the request's spool files
    // are gone before its answer starts, however the threads are scheduled.
    auto request = std::make_shared<Request>(std::move(read.request));
    CancelSignal gone;
    request->set_cancellation(gone);
    asio::post(*server_.workers,
               [self = shared_from_this(), request = std::move(request)]() mutable {
                 Response response;
                 try {
                   response = self->server_.handler(*request);
                 } catch (...) {
                   response = text_response(reason_text(500), 500);
                 }
                 // The request's spool files go here, off the I/O threads.
                 request.reset();
                 asio::post(self->executor_, [self, response = std::move(response)]() mutable {
                   self->stop_watching();
                   self->write_response(std::move(response));
                 });
               });
    watch_for_close(std::move(gone));
  }

  // While the handler runs nothing reads the socket, so a client that goes
  // away (an aborted upload's page, a closed window) would go unnoticed
  // until the answer is written. When the socket is reported readable, a
  // look at what waits there without taking it tells: the end of the stream
  // or an error means the client closed, half-closed or broke the
  // connection (the signal is raised); bytes mean it sent its next request
  // already (nothing more is learnt until they are read, and the watch
  // ends); nothing at all means the report was stale, as the poller's can
  // be after the body's last read, and the watch goes on.
  void watch_for_close(CancelSignal gone) {
    watching_ = true;
    socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this(), gone = std::move(gone)](
                                                   boost::system::error_code ec) mutable {
      if (ec || !self->watching_) return;
      switch (self->peek()) {
        case Waiting::kNothing:
          return self->watch_for_close(std::move(gone));
        case Waiting::kBytes:
          self->watching_ = false;
          return;
        case Waiting::kGone:
          self->watching_ = false;
          gone.raise();
          return;
      }
    });
  }

  enum class Waiting { kNothing, kBytes, kGone };
  Waiting peek() {
    char byte = 0;
    boost::system::error_code ec;
    socket_.non_blocking(true, ec);
    if (ec) return Waiting::kGone;
    const std::size_t n = socket_.receive(asio::buffer(&byte, 1), tcp::socket::message_peek, ec);
    boost::system::error_code ignored;
    socket_.non_blocking(false, ignored);
    if (ec == asio::error::would_block || ec == asio::error::try_again) return Waiting::kNothing;
    if (ec || n == 0) return Waiting::kGone;
    return Waiting::kBytes;
  }

  // On the strand, before the answer: the watch's wait is the only
  // operation pending, and a completion already queued sees watching_ down.
  void stop_watching() {
    if (!watching_) return;
    watching_ = false;
    boost::system::error_code ignored;
    socket_.cancel(ignored);
  }

  void answer_error(int status) {
    mark_busy();
    keep_alive_ = false;
    head_only_ = false;
    unread_body_ = true;
    write_response(text_response(reason_text(status), status));
  }

  void write_response(Response response) {
    bhttp::response<bhttp::empty_body> head;
    head.version(11);
    head.result(static_cast<unsigned>(response.status));
    if (!response.content_type.empty()) head.set(bhttp::field::content_type, response.content_type);
    for (const auto& [name, value] : response.headers) head.insert(name, value);

    keep_until_sent_ = std::move(response.keep_until_sent);
    std::uint64_t size = response.body.size();
    if (response.file) {
      file_.emplace();
      // A result that cannot be opened any more is the server's fault; the
      // client learns no more than that.
      if (Status opened = file_->open(*response.file); opened) {
        size = file_->size();
      } else {
        file_.reset();
        response = text_response(reason_text(500), 500);
        head.result(500);
        head.set(bhttp::field::content_type, response.content_type);
        size = response.body.size();
      }
    }
    bool bodiless = response.status == 204 || response.status == 304 ||
                    (response.status >= 100 && response.status < 200);
    if (!bodiless) head.content_length(size);
    if (keep_alive_ && server_.full && ++requests_while_full_ >= kMostRequestsWhileFull) {
      // Its next request goes to the back of the queue, behind those that
      // wait. What it may have sent already is read and dropped first.
      keep_alive_ = false;
      unread_body_ = true;
    }
    head.keep_alive(keep_alive_);
    std::ostringstream text;
    text << head.base();
    head_text_ = text.str();
    body_text_ = std::move(response.body);
    if (head_only_ || bodiless) {
      file_.reset();
      body_text_.clear();
    }

    std::vector<asio::const_buffer> pieces{asio::buffer(head_text_)};
    if (!body_text_.empty()) pieces.push_back(asio::buffer(body_text_));
    arm(kWritePause);
    asio::async_write(socket_, pieces,
                      [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                        self->on_written(ec);
                      });
  }

  void on_written(boost::system::error_code ec) {
    if (ec || timed_out_) return close();
    if (file_ && file_->left() > 0) return send_file();
    file_.reset();
    keep_until_sent_.reset();
    disarm();
    if (keep_alive_) return wait_for_request();
    finish_connection();
  }

  // The file goes from the kernel's cache to the socket without a copy in
  // the program; between bursts the connection waits for the socket to
  // take more.
  void send_file() {
    boost::system::error_code ec;
    socket_.native_non_blocking(true, ec);
    if (ec) return close();
    switch (file_->send_some(static_cast<std::uintptr_t>(socket_.native_handle()))) {
      case OutgoingFile::Progress::kDone:
        return on_written({});
      case OutgoingFile::Progress::kFailed:
        return close();
      case OutgoingFile::Progress::kWouldBlock:
        break;
    }
    arm(kWritePause);
    socket_.async_wait(tcp::socket::wait_write,
                       [self = shared_from_this()](boost::system::error_code wait_ec) {
                         if (wait_ec || self->timed_out_) return self->close();
                         self->send_file();
                       });
  }

  // Ends the connection after its last answer. When the client may still
  // be sending, what it sends is read and dropped for a moment first.
  void finish_connection() {
    boost::system::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    if (!unread_body_) return close();
    mark_idle();
    arm(kLinger);
    linger();
  }

  void linger() {
    buffer_.resize(kHeadRead);
    socket_.async_read_some(asio::buffer(buffer_.data(), buffer_.size()),
                            [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                              if (ec || self->timed_out_) return self->close();
                              self->linger();
                            });
  }

  void close() {
    mark_busy();
    disarm();
    boost::system::error_code ignored;
    socket_.close(ignored);
    keep_until_sent_.reset();
  }

  Core& server_;
  std::optional<std::list<Connection*>::iterator> registry_place_;  // once started
  tcp::socket socket_;
  tcp::socket::executor_type executor_ = socket_.get_executor();
  asio::steady_timer timer_;
  RequestReader reader_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // bytes [begin_, end_) of buffer_ wait to be read
  std::size_t end_ = 0;
  bool first_ = true;
  bool timed_out_ = false;
  // Read by a stopped timer's wait, which may still run on the strand while
  // a worker starts the answer.
  std::atomic<unsigned> generation_{0};
  bool awaiting_first_byte_ = false;
  bool watching_ = false;  // a handler runs and the watch for a gone client waits
  bool logged_ = false;
  bool continue_sent_ = false;
  bool keep_alive_ = false;
  bool head_only_ = false;
  bool unread_body_ = false;
  bool in_body_ = false;
  Clock::time_point body_started_{};
  std::uint64_t body_bytes_ = 0;       // read since the body started
  std::size_t body_read_ = kHeadRead;  // the size of the next read
  bool body_too_slow_ = false;         // the deadline armed is the minimum rate's
  unsigned requests_while_full_ = 0;
  bool evicted_ = false;
  Clock::time_point request_started_{};
  std::uint64_t request_bytes_ = 0;  // read since the request started
  std::atomic<std::int64_t> idle_since_{0};
  std::atomic<std::int64_t> behind_from_{0};
  std::string head_text_;
  std::string body_text_;
  std::optional<OutgoingFile> file_;
  std::shared_ptr<const void> keep_until_sent_;  // of the answer being written
};

}  // namespace

struct Server::Impl : Core {
  using Core::Core;
};

void Core::accept() {
  accepting = true;
  acceptor.async_accept(
      asio::make_strand(io),
      asio::bind_executor(accept_strand, [this](boost::system::error_code ec, tcp::socket socket) {
        accepting = false;
        if (ec == asio::error::operation_aborted) return;
        if (ec) {
          // Out of descriptors or memory for a moment: try again shortly,
          // instead of spinning on the same failure.
          accept_retry.expires_after(100ms);
          accept_retry.async_wait([this](boost::system::error_code wait_ec) {
            if (!wait_ec) balance();
          });
          return;
        }
        boost::system::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        keep_from_children(static_cast<std::uintptr_t>(socket.native_handle()));
        ++connections;
        std::make_shared<Connection>(*this, std::move(socket))->start();
        balance();
      }));
}

void Core::balance() {
  const std::size_t cap = options.max_connections;
  // A connection over the cap takes the place of one that holds its slot
  // for nothing, so that the queue behind it keeps moving. When none does
  // yet, one may stall soon.
  if (connections > cap + evicting) {
    std::int64_t soonest = 0;
    if (evict_one(&soonest)) {
      ++evicting;
    } else if (!room_retry_armed) {
      room_retry_armed = true;
      const Clock::duration until_behind(soonest - ticks());
      room_retry.expires_after(
          soonest == 0 ? kRoomRetry : std::clamp<Clock::duration>(until_behind, 1ms, kRoomRetry));
      room_retry.async_wait([this](boost::system::error_code ec) {
        room_retry_armed = false;
        if (!ec) balance();
      });
    }
  }
  const bool now_full = connections >= cap;
  if (now_full && !full && (!full_logged || Clock::now() - *full_logged >= kFullLogPause)) {
    full_logged = Clock::now();
    log("⚠️  Limite de " + std::to_string(cap) +
        " conexões atingido: as ociosas ou paradas dão lugar às novas");
  }
  full = now_full;
  if (!accepting && acceptor.is_open() && connections <= cap + evicting &&
      connections < cap + kMostOverCap) {
    accept();
  }
}

// Idle kept-alive connections go first, the one idle longest first: closing
// one loses nothing, a browser opens another when it needs one. Then
// requests that have fallen behind kFairRate (a new connection whose
// request does not come among them), the one furthest behind first. A
// connection whose handler runs, or whose answer is being written, is never
// chosen.
bool Core::evict_one(std::int64_t* soonest) {
  std::shared_ptr<Connection> victim;
  {
    std::lock_guard lock(registry_mutex);
    const std::int64_t now = ticks();
    Connection* best = nullptr;
    bool best_idle = false;
    std::int64_t best_since = 0;  // idle since, or behind from
    for (Connection* connection : registry) {
      if (connection->chosen) continue;
      const std::int64_t idle = connection->idle_since();
      const bool is_idle = idle != 0;
      const std::int64_t since = is_idle ? idle : connection->behind_from();
      if (since == 0) continue;
      if (!is_idle && now < since) {
        if (*soonest == 0 || since < *soonest) *soonest = since;
        continue;
      }
      if (best && (best_idle > is_idle || (best_idle == is_idle && best_since <= since))) continue;
      best = connection;
      best_idle = is_idle;
      best_since = since;
    }
    // One whose last owner is letting it go is leaving anyway.
    if (best) victim = best->weak_from_this().lock();
    if (victim) victim->chosen = true;
  }
  if (!victim) return false;
  asio::post(victim->executor(), [victim] { victim->evict(); });
  return true;
}

void Core::connection_closed(bool evicted) {
  // Connections that go with a server being destroyed have no one to tell.
  if (stopping) return;
  asio::post(accept_strand, [this, evicted] {
    --connections;
    if (evicted) --evicting;
    balance();
  });
}

void Core::eviction_refused() {
  if (stopping) return;
  asio::post(accept_strand, [this] {
    --evicting;
    balance();
  });
}

std::list<Connection*>::iterator Core::add(Connection* connection) {
  std::lock_guard lock(registry_mutex);
  return registry.insert(registry.end(), connection);
}

void Core::remove(std::list<Connection*>::iterator place) {
  std::lock_guard lock(registry_mutex);
  registry.erase(place);
}

Server::Server(ServerOptions options, RequestReader::PolicyLookup policy, Handler handler)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(policy), std::move(handler))) {}

Server::~Server() {
  impl_->stopping = true;
  stop();
  if (impl_->workers) impl_->workers->join();
}

Status Server::listen() {
  boost::system::error_code ec;
  tcp::endpoint endpoint(asio::ip::make_address(impl_->options.address, ec), impl_->options.port);
  auto fail = [&](const boost::system::error_code& failure) {
    boost::system::error_code ignored;
    impl_->acceptor.close(ignored);
    return Error(ErrorKind::kSystem,
                 "não foi possível usar a porta " + std::to_string(impl_->options.port),
                 describe_socket_error(failure.value()), socket_error_code(failure.value()));
  };
  if (ec) return fail(ec);
  impl_->acceptor.open(endpoint.protocol(), ec);
  if (ec) return fail(ec);
  configure_listen_socket(static_cast<std::uintptr_t>(impl_->acceptor.native_handle()));
  keep_from_children(static_cast<std::uintptr_t>(impl_->acceptor.native_handle()));
  impl_->acceptor.bind(endpoint, ec);
  if (ec) {
    boost::system::error_code ignored;
    impl_->acceptor.close(ignored);
    return Error(
        ErrorKind::kSystem, "não foi possível usar a porta " + std::to_string(impl_->options.port),
        describe_bind_failure(ec.value(), impl_->options.port), socket_error_code(ec.value()));
  }
  impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail(ec);
  impl_->bound_port = impl_->acceptor.local_endpoint(ec).port();
  impl_->workers.emplace(worker_count(impl_->options.workers));
  asio::post(impl_->accept_strand, [impl = impl_.get()] { impl->accept(); });
  return Status();
}

unsigned short Server::port() const { return impl_->bound_port; }

void Server::run() {
  std::vector<std::thread> others;
  for (std::size_t i = 1; i < kIoThreads; ++i) others.emplace_back([this] { impl_->io.run(); });
  impl_->io.run();
  for (auto& thread : others) thread.join();
}

void Server::stop() { impl_->io.stop(); }

}  // namespace velmora::http
