// What the output layer's pages (the settings page, the tool frame) ask of
// the request they answer: the request as the server read it, its Session,
// whether it is signed in, a flashed message, its page and a redirect. The
// web layer, which knows the sign-in, the templates and the endpoints,
// implements it (web::Request).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "http/request.h"
#include "http/session.h"
#include "output/page_values.h"

namespace velmora::output {

class PageRequest {
 public:
  // `http` must outlive the PageRequest.
  explicit PageRequest(http::Request& http) : http_(http) {}
  virtual ~PageRequest() = default;
  PageRequest(const PageRequest&) = delete;
  PageRequest& operator=(const PageRequest&) = delete;

  // The request as the server read it.
  http::Request& http() { return http_; }
  const http::Request& http() const { return http_; }
  bool is_post() const { return http_.is_post(); }
  std::optional<std::string> query(std::string_view name) const { return http_.query(name); }
  // The form of the body; throws as http::Request::form.
  http::Form& form() { return http_.form(); }

  // The Session the request's cookie carried; what is changed here goes
  // back with the answer.
  virtual http::Session& session() = 0;
  // Whether the request is signed in.
  virtual bool signed_in() const = 0;
  // Adds a one-shot message that the next page rendered shows.
  virtual void flash(std::string message) = 0;

  // The page `template_name` with `values`, plus what every page receives
  // and the pending flashed messages. Throws on a missing or invalid
  // template.
  http::Response render(std::string_view template_name, const PageValues& values = {}) {
    return render_page(template_name, values);
  }
  // A 302 answer to the path of the route named `endpoint`.
  virtual http::Response redirect(std::string_view endpoint) = 0;

 protected:
  virtual http::Response render_page(std::string_view template_name, const PageValues& values) = 0;

 private:
  http::Request& http_;
};

}  // namespace velmora::output
