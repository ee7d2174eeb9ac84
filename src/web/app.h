// The HTTP application object: route table, before-request hook, page
// rendering, error answers and the server itself.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "http/request.h"
#include "http/session.h"
#include "util/result.h"
#include "web/page_renderer.h"
#include "web/request.h"

namespace velmora::http {
class Server;
}

namespace velmora::web {

struct Route {
  std::string path;
  std::vector<std::string> methods;  // GET when empty
  std::string endpoint;
  Handler handler;
  // The file fields the route reads from a form, and how many of each.
  http::FormPolicy form = {};
};

// Runs before every request's handler; an answer given here is sent instead.
using BeforeRequestHook = std::function<std::optional<http::Response>(Request&)>;

// Whether the files of a request may be kept, judged from its head alone
// (no body, no Session yet) and the Session its cookie carries. Runs on the
// server's I/O threads: quick, and safe from any thread.
using UploadGate = std::function<bool(const http::Request& head, const http::Session& session)>;

class App : public Responder {
 public:
  // `static_dir` is empty when no static files are served.
  App(const std::filesystem::path& template_dir, std::optional<std::filesystem::path> static_dir,
      std::string signing_key);
  ~App() override;

  // Registration; only before serve().
  void add_route(Route route);
  void set_before_request(BeforeRequestHook hook) { before_request_ = std::move(hook); }
  // A route's file parts are spooled only for a request that passes the
  // gate; the body of any other is read and dropped, and its handler sees
  // an empty form. A request whose Host is refused keeps nothing either.
  void set_upload_gate(UploadGate gate) { upload_gate_ = std::move(gate); }
  void set_context_provider(ContextProvider provider);
  void set_body_limit(std::size_t bytes) { body_limit_ = bytes; }

  // Binds `address`:`port` (0: any free port; a taken port is a failure),
  // calls `on_bound` with the port bound, or 0 when binding failed, then
  // serves until stop(). Returns the error of http::Server::listen when
  // binding failed. Uploads are spooled into `spool_folder` while their
  // request lives. The program serves until the process ends; tests stop it.
  Status serve(const std::string& address, unsigned short port,
               const std::filesystem::path& spool_folder,
               const std::function<void(unsigned short port)>& on_bound);

  // Makes serve() return: the connections are dropped, and serve() returns
  // once the handlers still running have ended. A serve() that has not bound
  // yet returns right after binding. Safe from any thread.
  void stop();

  // The answer to one request as the server hands it over: the Host check,
  // the Session from its cookie, the whole pipeline (hook, route, handler,
  // error answers) and the Session's cookie on the answer.
  http::Response answer(http::Request& request);

  // The pipeline alone, without the network and the cookie.
  http::Response handle(Request& request);

  http::Response render(Request& request, std::string_view template_name,
                        const output::PageValues& values) override;
  http::Response redirect(std::string_view endpoint) override;

  const std::string& signing_key() const { return signing_key_; }

  // The error answers.
  http::Response not_found(Request& request);
  static http::Response internal_error(const std::string& detail);
  static http::Response too_large();

 private:
  const Route* find_route(const std::string& path) const;
  http::Response dispatch(Request& request);
  bool host_allowed(const http::Request& request) const;
  http::Session session_of(const http::Request& request) const;
  // What the body of a request may leave behind, from its head.
  http::FormPolicy form_policy(const http::Request& head) const;

  std::optional<std::filesystem::path> static_dir_;
  std::string signing_key_;
  std::vector<Route> routes_;
  BeforeRequestHook before_request_;
  UploadGate upload_gate_;
  PageRenderer renderer_;
  std::size_t body_limit_ = 0;
  // The port served on; set before the server's threads start.
  unsigned short port_ = 0;
  std::mutex serving_mutex_;  // guards serving_ and stopped_
  http::Server* serving_ = nullptr;
  bool stopped_ = false;
};

}  // namespace velmora::web
