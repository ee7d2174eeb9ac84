#include "web/http_body.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "web/form_decoding.h"
#include "web/multipart_form.h"
#include "web/multipart_parser.h"

namespace velmora::web {
namespace {

constexpr std::size_t kUrlEncodedLimit = 1 << 20;
constexpr const char* kMultipartType = "X-Velmora-Multipart-Type";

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
  auto raw = [&reader](const BodyReceiver& receive) { return reader(receive); };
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
  return reader([&drained, limit](const char*, std::size_t size) {
    drained += size;
    return drained <= limit;
  });
}

}  // namespace velmora::web
