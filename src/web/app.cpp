/*
 * Turns each received request into one response and runs the server that delivers them. On the way
 * in, form_policy judges a request's head and decides what its body may leave behind; answer then
 * checks the Host, builds the Session and passes the request through handle to dispatch, which
 * tries the hook, static files and the route table in that order. Exceptions thrown in dispatch
 * become error answers in handle. The route table is read without a lock, so it has to be complete
 * before serve starts, while serve and stop coordinate through serving_mutex_.
 */
#include "web/app.h"

#include "host/console.h"
#include "http/content_types.h"
#include "http/server.h"
#include "http/session_cookie.h"
#include "util/paths.h"
#include "util/program_constants.h"
#include "web/flash.h"

namespace velmora::web {

namespace fs = std::filesystem;

namespace {

// The request line and header fields together, at most.
constexpr std::size_t kHeaderLimit = std::size_t{64} << 10;

// HEAD is judged as GET, so a route listing only "GET" accepts both, and a route with no methods
// accepts just those two. The comparison is case-sensitive.
bool allows(const Route& route, const std::string& method) {
  const std::string& m = method == "HEAD" ? std::string("GET") : method;
  if (route.methods.empty()) return m == "GET";
  for (const auto& allowed : route.methods) {
    if (allowed == m) return true;
  }
  return false;
}

}  // namespace

App::App(const fs::path& template_dir, std::optional<fs::path> static_dir, std::string signing_key)
    : static_dir_(std::move(static_dir)),
      signing_key_(std::move(signing_key)),
      renderer_(template_dir) {}

App::~App() = default;

void App::add_route(Route route) { routes_.push_back(std::move(route)); }

void App::set_context_provider(ContextProvider provider) {
  renderer_.set_context_provider(std::move(provider));
}

// Exact match on the whole path, the first registered route winning. The pointer refers into
// routes_, so a later add_route could leave it dangling.
const Route* App::find_route(const std::string& path) const {
  for (const auto& route : routes_) {
    if (route.path == path) return &route;
  }
  return nullptr;
}

http::Response App::render(Request& request, std::string_view template_name,
                           const output::PageValues& values) {
  http::Response r;
  r.content_type = "text/html; charset=utf-8";
  r.body = renderer_.render(template_name, values, take_flashes(request.session()));
  return r;
}

http::Response App::redirect(std::string_view endpoint) {
  // An endpoint that no route carries leads to "/" instead of failing.
  std::string location = "/";
  for (const auto& route : routes_) {
    if (route.endpoint == endpoint) {
      location = route.path;
      break;
    }
  }
  http::Response r;
  r.status = 302;
  r.headers.emplace_back("Location", location);
  return r;
}

http::Response App::not_found(Request& request) {
  return redirect(request.signed_in() ? "index" : "login");
}

http::Response App::internal_error(const std::string& detail) {
  _safe_print("❌ Erro interno: " + detail);
  return http::text_response("Erro interno do servidor. Verifique os logs.", 500);
}

http::Response App::too_large() {
  return http::text_response("Arquivo muito grande. Reduza o tamanho e tente novamente.", 413);
}

http::Response App::handle(Request& request) {
  try {
    return dispatch(request);
  } catch (const http::TooLargeError&) {
    return too_large();
  } catch (const std::exception& e) {
    return internal_error(e.what());
  } catch (...) {
    return internal_error("falha desconhecida");
  }
}

http::Response App::dispatch(Request& request) {
  const std::string& path = request.http().path();
  const Route* route = find_route(path);
  bool static_path = !route && static_dir_ && path.rfind("/static/", 0) == 0;
  // Set before the hook runs, so the hook can tell which endpoint is asked for. With a method the
  // route does not allow, the endpoint stays unset, yet the hook still runs before the 405 is
  // given.
  if (route && allows(*route, request.http().method())) request.set_endpoint(route->endpoint);
  if (static_path) request.set_endpoint("static");

  if (before_request_) {
    if (auto answer = before_request_(request)) return *answer;
  }
  if (static_path) {
    const std::string& method = request.http().method();
    if (method != "GET" && method != "HEAD") {
      return http::text_response("Method Not Allowed", 405);
    }
    // The 8 is the length of "/static/". Normalizing first gathers any surplus ".." at the front,
    // so checking the first component is enough: "css/../../x" becomes "../x" and is refused,
    // while "css/../x" becomes "x" and is served.
    fs::path relative = path_from_utf8(path.substr(8)).lexically_normal();
    std::error_code ec;
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") {
      return not_found(request);
    }
    fs::path file = *static_dir_ / relative;
    if (!fs::is_regular_file(file, ec)) return not_found(request);
    http::Response r;
    r.file = file;
    r.content_type = http::content_type_for(path_to_utf8(file.filename()));
    return r;
  }
  if (!route) return not_found(request);
  if (!allows(*route, request.http().method())) {
    return http::text_response("Method Not Allowed", 405);
  }
  // Comes after the hook and the method check, so a redirect or a 405 takes precedence over the
  // 413.
  if (request.http().body_refused()) return too_large();
  return route->handler(request);
}

bool App::host_allowed(const http::Request& request) const {
  // A second Host header could name another site to whoever reads that
  // one instead; a request must name this program, once.
  if (request.headers().count("Host") != 1) return false;
  // The port must be written out and match the bound one: with port_ 8080, "localhost:8080" passes
  // and plain "localhost" does not.
  const std::string host = request.header("Host");
  const std::string port = std::to_string(port_);
  return host == "127.0.0.1:" + port || host == "localhost:" + port;
}

http::Session App::session_of(const http::Request& request) const {
  return http::decode_session(
      http::cookie_value(request.header("Cookie"), http::kSessionCookieName), signing_key_);
}

http::FormPolicy App::form_policy(const http::Request& head) const {
  http::FormPolicy dropped;
  dropped.drop_body = true;
  if (!host_allowed(head)) return dropped;
  const Route* route = find_route(head.path());
  // An unknown path gets the default policy; dispatch answers it without a handler ever reading
  // the form.
  if (!route) return http::FormPolicy{};
  // The gate, and the decoding of the cookie it needs, are spent only on routes that take files.
  if (route->form.file_fields.empty() || !upload_gate_) return route->form;
  return upload_gate_(head, session_of(head)) ? route->form : dropped;
}

http::Response App::answer(http::Request& received) {
  if (!host_allowed(received)) return http::text_response("Acesso negado.", 403);
  Request request(received, session_of(received), *this);
  http::Response response = handle(request);
  // A non-empty Session is sent back with every answer, so that its
  // 30-minute lifetime in the browser starts afresh at each request.
  if (request.session().modified() || !request.session().empty()) {
    // Runs after the handler, so the cookie carries whatever it changed. A Session that was
    // emptied counts as modified and is still sent; otherwise the browser would keep the old
    // contents.
    Result<std::string> cookie = http::session_set_cookie(request.session(), signing_key_);
    if (!cookie) return internal_error(cookie.error().text());
    response.headers.emplace_back("Set-Cookie", std::move(*cookie));
  }
  // A file that cannot be read gets the internal-error answer, with its line.
  if (response.file) {
    std::error_code ec;
    if (!fs::is_regular_file(*response.file, ec)) {
      return internal_error("arquivo de resposta ilegível");
    }
  }
  return response;
}

Status App::serve(const std::string& address, unsigned short port, const fs::path& spool_folder,
                  const std::function<void(unsigned short)>& on_bound) {
  http::ServerOptions options;
  options.address = address;
  options.port = port;
  options.limits.header_bytes = kHeaderLimit;
  // A limit of 0, the initial value, means no limit in practice.
  options.limits.body_bytes = body_limit_ > 0 ? body_limit_ : UINT64_MAX;
  options.spool_folder = spool_folder;
  options.log = [](const std::string& line) { _safe_print(line); };
  auto policy = [this](const http::Request& head) { return form_policy(head); };
  http::Server server(std::move(options), policy,
                      [this](http::Request& request) { return answer(request); });
  Status listening = server.listen();
  if (listening) port_ = server.port();
  on_bound(listening ? port_ : 0);
  if (!listening) return listening;
  {
    // Under the lock, either stop() came first and stopped_ ends serve here, or the server is
    // published and a later stop() reaches it through serving_. Without the flag, a stop()
    // arriving before this point would be lost.
    std::lock_guard lock(serving_mutex_);
    if (stopped_) return Status();
    serving_ = &server;
  }
  server.run();
  // The server is local to this function. Clearing the pointer under the lock waits for a stop()
  // still using it and keeps later ones from touching a destroyed server.
  std::lock_guard lock(serving_mutex_);
  serving_ = nullptr;
  return Status();
}

void App::stop() {
  std::lock_guard lock(serving_mutex_);
  stopped_ = true;
  if (serving_) serving_->stop();
}

}  // namespace velmora::web
