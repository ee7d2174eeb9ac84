#include "web/http_body.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "web/connection_socket.h"
#include "web/form_decoding.h"
#include "web/multipart_form.h"
#include "web/multipart_parser.h"

namespace velmora::web {
namespace {

constexpr std::size_t kUrlEncodedLimit = 1 << 20;
constexpr const char* kMultipartType = "X-Velmora-Multipart-Type";
// The library's own wait for the next bytes of a request.
constexpr int kReadTimeoutSeconds = CPPHTTPLIB_READ_TIMEOUT_SECOND;
constexpr std::size_t kDirectRead = 1 << 20;

// Hands the raw body to `receive`. The library reads a body 4 KiB per poll
// and receive, which for a large upload costs more than all the rest of its
// reading; so once the library's first piece is handed over, the rest of a
// body of declared length is received here, in large reads straight from
// the connection's socket. The first read of cpp-httplib 0.11 has by then
// used up what its buffer held past the headers, and nothing beyond the
// declared length is taken, so the next request on the connection stays
// whole.
bool read_raw(const httplib::Request& req, const httplib::ContentReader& reader,
              const BodyReceiver& receive) {
  // The library decodes chunks and compressed bodies; those stay with it.
  bool plain = req.has_header("Content-Length") && !req.has_header("Transfer-Encoding") &&
               !req.has_header("Content-Encoding");
  if (!plain) return reader(receive);
  std::uint64_t left = declared_body_length(req);
  bool read_here = false;
  bool ok = reader([&](const char* data, std::size_t size) {
    left -= std::min<std::uint64_t>(left, size);
    if (!receive(data, size)) return false;
    if (left == 0) return true;
    socket_t socket = find_connection_socket(req);
    if (socket == INVALID_SOCKET) return true;
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(left, kDirectRead)));
    while (left > 0) {
      std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
      std::size_t n = receive_some(socket, buffer.data(), want, kReadTimeoutSeconds);
      if (n == 0) return false;
      left -= n;
      if (!receive(buffer.data(), n)) return false;
    }
    read_here = true;
    // Stops the library's own loop, which would wait for bytes already read.
    return false;
  });
  return ok || read_here;
}

bool is_multipart(const httplib::Request& req) { return req.has_header(kMultipartType); }

}  // namespace

std::uint64_t declared_body_length(const httplib::Request& req) {
  if (!req.has_header("Content-Length")) return 0;
  try {
    return std::stoull(req.get_header_value("Content-Length"));
  } catch (...) {
    return UINT64_MAX;
  }
}

void hide_multipart_type(httplib::Request& req) {
  // A client's own header of this name never counts.
  req.headers.erase(kMultipartType);
  auto type = req.headers.find("Content-Type");
  if (type == req.headers.end() || type->second.rfind("multipart/form-data", 0) != 0) return;
  req.headers.emplace(kMultipartType, type->second);
  // A second Content-Type must not bring the library's parser back.
  req.headers.erase("Content-Type");
}

void read_body(const httplib::Request& req, const httplib::ContentReader& reader, std::size_t limit,
               Form& form, bool& body_left) {
  if (declared_body_length(req) > limit) {
    body_left = true;
    throw TooLargeError();
  }
  auto raw = [&](const BodyReceiver& receive) { return read_raw(req, reader, receive); };
  if (is_multipart(req)) {
    std::optional<std::string> boundary = multipart_boundary(req.get_header_value(kMultipartType));
    if (!boundary) throw std::runtime_error("corpo multipart malformado");
    try {
      read_multipart_form(*boundary, limit, raw, form);
    } catch (const TooLargeError&) {
      body_left = true;
      throw;
    }
    return;
  }
  std::string body;
  bool too_large = false;
  bool ok = raw([&](const char* data, std::size_t size) {
    if (body.size() + size > kUrlEncodedLimit || body.size() + size > limit) {
      too_large = true;
      return false;
    }
    body.append(data, size);
    return true;
  });
  if (too_large) {
    body_left = true;
    throw TooLargeError();
  }
  if (!ok) throw std::runtime_error("corpo da requisição incompleto");
  if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
    for (auto& [name, value] : parse_url_encoded(body)) {
      form.add_field(std::move(name), std::move(value));
    }
  }
}

bool drain_body(const httplib::Request& req, const httplib::ContentReader& reader,
                std::size_t limit) {
  if (declared_body_length(req) > limit) return false;
  std::uint64_t drained = 0;
  return read_raw(req, reader, [&drained, limit](const char*, std::size_t size) {
    drained += size;
    return drained <= limit;
  });
}

}  // namespace velmora::web
