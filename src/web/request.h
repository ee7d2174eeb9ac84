// A request as the web application answers it: the request as the server
// read it, the Session its cookie carries, the endpoint of the route it
// matched, and the application's pages and redirects.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "http/request.h"
#include "http/session.h"
#include "output/page_request.h"
#include "web/flash.h"

namespace velmora::web {

class Request;

// What a request can ask of the application: pages and redirects.
class Responder {
 public:
  virtual ~Responder() = default;
  // The page `template_name` with `values`, plus favicon_url and the pending
  // flashed messages. Throws on a missing or invalid template.
  virtual http::Response render(Request& request, std::string_view template_name,
                                const output::PageValues& values) = 0;
  // A 302 answer to the path of `endpoint`.
  virtual http::Response redirect(std::string_view endpoint) = 0;
};

class Request final : public output::PageRequest {
 public:
  // `http` and `responder` must outlive the Request.
  Request(http::Request& http, http::Session session, Responder& responder)
      : PageRequest(http), session_(std::move(session)), responder_(responder) {}

  http::Session& session() override { return session_; }
  // A request is signed in when its Session holds `usuario`; nothing else
  // is consulted.
  bool signed_in() const override { return session_.contains("usuario"); }
  void flash(std::string message) override { web::flash(session_, std::move(message)); }
  http::Response redirect(std::string_view endpoint) override {
    return responder_.redirect(endpoint);
  }

  // The endpoint name of the matched route; empty when no route matched.
  const std::string& endpoint() const { return endpoint_; }
  void set_endpoint(std::string endpoint) { endpoint_ = std::move(endpoint); }

 private:
  http::Response render_page(std::string_view template_name,
                             const output::PageValues& values) override {
    return responder_.render(*this, template_name, values);
  }

  http::Session session_;
  std::string endpoint_;
  Responder& responder_;
};

// What a route runs for a request.
using Handler = std::function<http::Response(Request&)>;

}  // namespace velmora::web
