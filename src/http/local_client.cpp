#include "http/local_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "platform/listen_socket.h"

namespace velmora::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

Result<LocalAnswer> post_local(const std::string& address, unsigned short port,
                               const std::string& target, std::chrono::milliseconds timeout) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  bhttp::request<bhttp::empty_body> request{bhttp::verb::post, target, 11};
  request.set(bhttp::field::host, address + ":" + std::to_string(port));
  request.set(bhttp::field::connection, "close");
  request.content_length(0);
  beast::flat_buffer buffer;
  bhttp::response<bhttp::string_body> response;
  boost::system::error_code failure;
  bool connected = false;

  boost::system::error_code ec;
  tcp::endpoint endpoint(asio::ip::make_address(address, ec), port);
  if (ec)
    return Error(ErrorKind::kSystem, describe_socket_error(ec.value()),
                 socket_error_code(ec.value()));
  stream.expires_after(timeout);
  stream.async_connect(endpoint, [&](boost::system::error_code connect_ec) {
    if (connect_ec) {
      failure = connect_ec;
      return;
    }
    connected = true;
    bhttp::async_write(stream, request, [&](boost::system::error_code write_ec, std::size_t) {
      if (write_ec) {
        failure = write_ec;
        return;
      }
      bhttp::async_read(stream, buffer, response,
                        [&](boost::system::error_code read_ec, std::size_t) { failure = read_ec; });
    });
  });
  io.run();
  if (failure == beast::error::timeout) return Error(ErrorKind::kTimeout, "tempo esgotado");
  if (failure) {
    return Error(connected ? ErrorKind::kSystem : ErrorKind::kUnreachable,
                 describe_socket_error(failure.value()), socket_error_code(failure.value()));
  }
  return LocalAnswer{static_cast<int>(response.result_int()), response.body()};
}

}  // namespace velmora::http
