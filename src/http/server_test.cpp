#include "http/server.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <filesystem>
#include <string>
#include <thread>

namespace velmora::http {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// A server on a free loopback port, answering each request with its method
// and path, served on a thread of its own until the fixture ends.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override { start(0); }
  void TearDown() override { stop(); }

  void start(unsigned short port) {
    ServerOptions options;
    options.port = port;
    options.spool_folder = std::filesystem::temp_directory_path();
    server_ = std::make_unique<Server>(std::move(options), nullptr, [](Request& request) {
      return text_response(request.method() + " " + request.path(), 200);
    });
    std::string error;
    ASSERT_TRUE(server_->listen(&error)) << error;
    serving_ = std::thread([this] { server_->run(); });
  }
  void stop() {
    if (!server_) return;
    server_->stop();
    serving_.join();
    server_.reset();
  }

  // Sends `text`, half-closes unless told not to, and reads everything
  // until the server closes.
  std::string exchange(const std::string& text, bool half_close = true) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server_->port()));
    asio::write(socket, asio::buffer(text));
    if (half_close) socket.shutdown(tcp::socket::shutdown_send);
    std::string answer;
    boost::system::error_code ec;
    char buffer[4096];
    while (std::size_t n = socket.read_some(asio::buffer(buffer), ec)) answer.append(buffer, n);
    return answer;
  }

  std::unique_ptr<Server> server_;
  std::thread serving_;
};

TEST_F(ServerTest, AnswersPipelinedRequestsInOrderAfterAHalfClose) {
  const std::string host = "Host: 127.0.0.1\r\n";
  std::string answer = exchange("GET /um HTTP/1.1\r\n" + host + "\r\nHEAD /dois HTTP/1.1\r\n" +
                                host + "\r\nPOST /tres HTTP/1.1\r\n" + host +
                                "Content-Length: 3\r\n\r\nabc");
  std::size_t one = answer.find("GET /um");
  std::size_t three = answer.find("POST /tres");
  ASSERT_NE(one, std::string::npos) << answer;
  ASSERT_NE(three, std::string::npos) << answer;
  EXPECT_LT(one, three);
  // The HEAD answer has its head only.
  EXPECT_EQ(answer.find("HEAD /dois"), std::string::npos) << answer;
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK", 0), 0u);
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
  std::string error;
  EXPECT_FALSE(second.listen(&error));
  EXPECT_EQ(error.rfind("não foi possível usar a porta " + std::to_string(port) + ": ", 0), 0u)
      << error;
  // A connection the first server closed stays behind it for a moment
  // (TIME_WAIT on the server's side); the next server on the port binds all
  // the same.
  EXPECT_NE(exchange("GET /x HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", false)
                .find("GET /x"),
            std::string::npos);
  stop();
  start(port);
  EXPECT_EQ(server_->port(), port);
  EXPECT_NE(exchange("GET /y HTTP/1.1\r\nHost: a\r\n\r\n").find("GET /y"), std::string::npos);
}

}  // namespace
}  // namespace velmora::http
