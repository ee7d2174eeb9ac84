#include "http/server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace velmora::http {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// A server on a free loopback port, answering each request with its method
// and path, or with the content of file_ for /arquivo, served on a thread of
// its own until the fixture ends.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override { start(0); }
  void TearDown() override { stop(); }

  void start(unsigned short port, std::size_t max_connections = 256) {
    ServerOptions options;
    options.port = port;
    options.max_connections = max_connections;
    options.spool_folder = std::filesystem::temp_directory_path();
    server_ = std::make_unique<Server>(std::move(options), nullptr, [this](Request& request) {
      if (request.path() == "/arquivo") {
        Response response;
        response.file = file_;
        return response;
      }
      return text_response(request.method() + " " + request.path(), 200);
    });
    Status listening = server_->listen();
    ASSERT_TRUE(listening) << listening.error().text();
    serving_ = std::thread([this] { server_->run(); });
  }
  void stop() {
    if (!server_) return;
    server_->stop();
    serving_.join();
    server_.reset();
  }

  // Sends `text`, half-closes unless told not to, and reads everything
  // until the server closes, starting after `read_after`.
  std::string exchange(const std::string& text, bool half_close = true,
                       std::chrono::milliseconds read_after = {}) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server_->port()));
    asio::write(socket, asio::buffer(text));
    if (half_close) socket.shutdown(tcp::socket::shutdown_send);
    std::this_thread::sleep_for(read_after);
    std::string answer;
    boost::system::error_code ec;
    char buffer[4096];
    while (std::size_t n = socket.read_some(asio::buffer(buffer), ec)) answer.append(buffer, n);
    return answer;
  }

  std::unique_ptr<Server> server_;
  std::thread serving_;
  std::filesystem::path file_ =
      std::filesystem::temp_directory_path() / ("server_test_" + std::to_string(::getpid()));
};

// A client socket connected to the server, driven by hand.
class Client {
 public:
  explicit Client(unsigned short port) : socket_(io_) {
    socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  }
  void send(const std::string& text) { asio::write(socket_, asio::buffer(text)); }
  // Everything the server sends until it closes.
  std::string read_until_closed() {
    std::string answer;
    boost::system::error_code ec;
    char buffer[4096];
    while (std::size_t n = socket_.read_some(asio::buffer(buffer), ec)) answer.append(buffer, n);
    return answer;
  }
  // The first answer the server sends, read until its body's text has come
  // (a short text answer arrives in one piece on the loopback).
  std::string read_some_answer() {
    std::string answer;
    boost::system::error_code ec;
    char buffer[4096];
    while (answer.find("\r\n\r\n") == std::string::npos || answer.back() == '\n') {
      std::size_t n = socket_.read_some(asio::buffer(buffer), ec);
      if (ec || n == 0) break;
      answer.append(buffer, n);
    }
    return answer;
  }
  // Whether the server closed the connection within `wait`, reading and
  // dropping what came before.
  bool closed_within(std::chrono::milliseconds wait) {
    socket_.non_blocking(true);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
      boost::system::error_code ec;
      socket_.read_some(asio::buffer(buffer), ec);
      if (ec && ec != asio::error::would_block) return true;
      if (ec) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  asio::io_context io_;
  tcp::socket socket_;
};

TEST_F(ServerTest, AtTheCapANewConnectionTakesTheSlotOfOneThatHoldsItForNothing) {
  const std::string get = "GET /novo HTTP/1.1\r\nHost: a\r\n\r\n";
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    std::string sent;  // by each connection that holds a slot
  } cases[] = {
      {"connections that never sent a byte", ""},
      {"kept-alive connections between requests", get},
      {"bodies that stopped", "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\nab"},
  };
  for (const Case& c : cases) {
    stop();
    start(0, 4);
    // Twice as many as the cap: the rest wait in the kernel's queue, ahead
    // of the new one.
    std::vector<std::unique_ptr<Client>> holders;
    for (int i = 0; i < 8; ++i) {
      holders.push_back(std::make_unique<Client>(server_->port()));
      if (!c.sent.empty()) holders.back()->send(c.sent);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_NE(exchange(get).find("GET /novo"), std::string::npos) << c.name;
    // Without the room made, it would wait for a time-out: 2 s for a
    // kept-alive connection, 10 s for the others.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, milliseconds(1000)) << c.name;
    // Those that had held their slots longest made the room.
    EXPECT_TRUE(holders.front()->closed_within(milliseconds(500))) << c.name;
    EXPECT_FALSE(holders.back()->closed_within(milliseconds(100))) << c.name;
  }
}

TEST_F(ServerTest, AtTheCapAKeptAliveConnectionMakesSixteenRequestsAndQueuesAgain) {
  stop();
  start(0, 2);
  Client other(server_->port());
  Client asking(server_->port());  // with this one the cap is reached
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::string requests;
  for (int i = 0; i < 20; ++i) {
    requests += "GET /r" + std::to_string(i) + " HTTP/1.1\r\nHost: a\r\n\r\n";
  }
  asking.send(requests);
  const std::string answer = asking.read_until_closed();
  std::size_t answers = 0;
  for (std::size_t at = answer.find("HTTP/1.1 200"); at != std::string::npos;
       at = answer.find("HTTP/1.1 200", at + 1)) {
    ++answers;
  }
  EXPECT_EQ(answers, 16u) << answer;
  EXPECT_NE(answer.find("GET /r15"), std::string::npos);
  EXPECT_EQ(answer.find("GET /r16"), std::string::npos);
  EXPECT_NE(answer.rfind("Connection: close"), std::string::npos);
}

TEST_F(ServerTest, AnswersPipelinedRequestsInOrderAfterAHalfClose) {
  const std::string host = "Host: 127.0.0.1\r\n";
  std::string answer =
      exchange("GET /um HTTP/1.1\r\n" + host + "\r\nHEAD /dois HTTP/1.1\r\n" + host +
               "\r\nPOST /tres HTTP/1.1\r\n" + host + "Content-Length: 3\r\n\r\nabc");
  std::size_t one = answer.find("GET /um");
  std::size_t three = answer.find("POST /tres");
  ASSERT_NE(one, std::string::npos) << answer;
  ASSERT_NE(three, std::string::npos) << answer;
  EXPECT_LT(one, three);
  // The HEAD answer has its head only.
  EXPECT_EQ(answer.find("HEAD /dois"), std::string::npos) << answer;
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK", 0), 0u);
}

TEST_F(ServerTest, FileAnswersArriveWholeOnAKeptAliveConnectionReadLate) {
  // Far more than the socket buffers hold, so that sending waits for the
  // reader again and again.
  std::string content(24 << 20, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7919 >> 5);
  {
    std::ofstream out(file_, std::ios::binary);
    out << content;
  }
  const std::string request = "GET /arquivo HTTP/1.1\r\nHost: a\r\n\r\n";
  const std::string answer = exchange(request + request + "GET /fim HTTP/1.1\r\nHost: a\r\n\r\n",
                                      true, std::chrono::milliseconds(300));
  std::filesystem::remove(file_);
  std::size_t at = 0;
  for (int n = 1; n <= 2; ++n) {
    const std::size_t body = answer.find("\r\n\r\n", at);
    ASSERT_NE(body, std::string::npos) << n;
    const std::string head = answer.substr(at, body - at);
    EXPECT_EQ(head.rfind("HTTP/1.1 200 OK", 0), 0u) << head;
    EXPECT_NE(head.find("Content-Length: " + std::to_string(content.size())), std::string::npos)
        << head;
    EXPECT_EQ(answer.compare(body + 4, content.size(), content), 0) << n;
    at = body + 4 + content.size();
  }
  EXPECT_NE(answer.find("GET /fim", at), std::string::npos);

  // A file gone before its answer starts is a server error, not an empty body.
  EXPECT_EQ(exchange(request).rfind("HTTP/1.1 500", 0), 0u);
}

TEST_F(ServerTest, RefusesAHeadOver64KiBAndClosesTheConnection) {
  std::string answer = exchange("GET / HTTP/1.1\r\nX: " + std::string(70000, 'a') + "\r\n\r\n");
  EXPECT_EQ(answer.rfind("HTTP/1.1 431", 0), 0u) << answer.substr(0, 200);
}

TEST_F(ServerTest, AHeldPortIsAFailedListenAndAFreedOneBindsAtOnce) {
  const unsigned short port = server_->port();
  ServerOptions options;
  options.port = port;
  Server second(options, nullptr, [](Request&) { return Response{}; });
  Status listening = second.listen();
  ASSERT_FALSE(listening);
  const std::string& error = listening.error().text();
  EXPECT_EQ(error.rfind("não foi possível usar a porta " + std::to_string(port) + ": ", 0), 0u)
      << error;
  // A connection the first server closed stays behind it for a moment
  // (TIME_WAIT on the server's side); the next server on the port binds all
  // the same.
  EXPECT_NE(
      exchange("GET /x HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", false).find("GET /x"),
      std::string::npos);
  stop();
  start(port);
  EXPECT_EQ(server_->port(), port);
  EXPECT_NE(exchange("GET /y HTTP/1.1\r\nHost: a\r\n\r\n").find("GET /y"), std::string::npos);
}

// A handler that waits for its request's cancel signal, for at most `wait`,
// and tells whether it came; the test's client either goes away meanwhile
// or waits for the answer.
TEST(ServerCancel, AClientThatGoesAwayWhileItsHandlerRunsRaisesTheRequestsSignal) {
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    bool client_leaves;
    bool raised;
  } cases[] = {{"a client that closes its connection", true, true},
               {"a client that waits for its answer", false, false}};
  for (const Case& c : cases) {
    std::atomic<int> seen{-1};
    ServerOptions options;
    options.spool_folder = std::filesystem::temp_directory_path();
    Server server(std::move(options), nullptr, [&](Request& request) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      const milliseconds wait(c.client_leaves ? 5000 : 300);
      const auto until = std::min(deadline, std::chrono::steady_clock::now() + wait);
      while (!request.cancellation().raised() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(milliseconds(5));
      }
      seen = request.cancellation().raised() ? 1 : 0;
      return text_response("pronto", 200);
    });
    ASSERT_TRUE(server.listen());
    std::thread serving([&] { server.run(); });
    std::string answer;
    {
      Client client(server.port());
      client.send("POST /juntar HTTP/1.1\r\nHost: a\r\nContent-Length: 2\r\n\r\nab");
      if (!c.client_leaves) answer = client.read_some_answer();
    }
    for (int i = 0; i < 600 && seen < 0; ++i) std::this_thread::sleep_for(milliseconds(10));
    server.stop();
    serving.join();
    EXPECT_EQ(seen, c.raised ? 1 : 0) << c.name;
    if (!c.client_leaves) {
      EXPECT_NE(answer.find("pronto"), std::string::npos) << c.name;
    }
  }
}

// A client that stays, request after request on one connection, with bodies
// large enough to come in several reads, never has a request cancelled: the
// socket may be reported readable with nothing to read, which is no close.
TEST(ServerCancel, AClientThatStaysIsNeverTakenForGoneAcrossRequests) {
  using std::chrono::milliseconds;
  std::atomic<int> raised{0};
  std::atomic<int> answered{0};
  ServerOptions options;
  options.spool_folder = std::filesystem::temp_directory_path();
  Server server(std::move(options), nullptr, [&](Request& request) {
    std::this_thread::sleep_for(milliseconds(15));
    if (request.cancellation().raised()) ++raised;
    ++answered;
    return text_response("pronto", 200);
  });
  ASSERT_TRUE(server.listen());
  std::thread serving([&] { server.run(); });
  {
    Client client(server.port());
    for (int i = 0; i < 40; ++i) {
      const std::string body(std::size_t{1} << (10 + i % 8), 'x');
      client.send("POST /juntar HTTP/1.1\r\nHost: a\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n" + body);
      EXPECT_NE(client.read_some_answer().find("pronto"), std::string::npos) << i;
    }
  }
  server.stop();
  serving.join();
  EXPECT_EQ(answered, 40);
  EXPECT_EQ(raised, 0);
}

}  // namespace
}  // namespace velmora::http
