// The HTTP application object: route table, before-request hook, page
// rendering, error answers and the server itself.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "web/page_renderer.h"
#include "web/request.h"

namespace velmora::web {

struct Route {
  std::string path;
  std::vector<std::string> methods;  // GET when empty
  std::string endpoint;
  Handler handler;
};

// Runs before every request's handler; an answer given here is sent instead.
using BeforeRequestHook = std::function<std::optional<Response>(Request&)>;

class App : public Responder {
 public:
  // `static_dir` is empty when no static files are served.
  App(std::filesystem::path template_dir, std::optional<std::filesystem::path> static_dir,
      std::string signing_key);
  ~App() override;

  // Registration; only before serve().
  void add_route(Route route);
  void set_before_request(BeforeRequestHook hook) { before_request_ = std::move(hook); }
  void set_context_provider(ContextProvider provider);
  void set_body_limit(std::size_t bytes) { body_limit_ = bytes; }

  // Binds 127.0.0.1:`port` (a taken port is a failure), calls `on_bound`
  // with the outcome, then serves until the process ends. Returns false with
  // `error` set when binding or serving failed.
  bool serve(int port, std::string* error, const std::function<void(bool)>& on_bound);

  // The answer to one request, without the network: the whole pipeline
  // (hook, route, handler, error answers) runs as for a served request.
  Response handle(Request& request);

  Response render(Request& request, std::string_view template_name,
                  const PageValues& values) override;
  Response redirect(std::string_view endpoint) override;

  const std::string& signing_key() const { return signing_key_; }
  std::size_t body_limit() const { return body_limit_; }

  // The error answers.
  Response not_found(Request& request);
  static Response internal_error(const std::string& detail);
  static Response too_large();

 private:
  struct Server;
  const Route* find_route(const std::string& path) const;
  Response dispatch(Request& request);

  std::filesystem::path template_dir_;
  std::optional<std::filesystem::path> static_dir_;
  std::string signing_key_;
  std::vector<Route> routes_;
  BeforeRequestHook before_request_;
  PageRenderer renderer_;
  std::size_t body_limit_ = 0;
  std::unique_ptr<Server> server_;
};

}  // namespace velmora::web
