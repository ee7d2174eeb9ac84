#include "web/app.h"

#include <httplib.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "host/console.h"
#include "util/paths.h"
#include "web/content_types.h"
#include "web/http_body.h"
#include "web/listen_socket.h"
#include "web/session_cookie.h"

namespace velmora::web {

namespace fs = std::filesystem;

namespace {

// A browser keeps several keep-alive connections open and each holds a
// worker while idle; enough workers and a short idle time keep a request from
// waiting behind them. The folder dialog also holds its worker while open.
constexpr std::size_t kWorkers = 32;
constexpr time_t kKeepAliveSeconds = 2;
// The library closes a kept-alive connection after 5 requests by default, so
// a page that polls or loads its assets would reconnect over and over; the
// idle time above is what frees a worker.
constexpr std::size_t kKeepAliveRequests = 1000;
constexpr std::size_t kDownloadPiece = 1 << 20;

bool allows(const Route& route, const std::string& method) {
  const std::string& m = method == "HEAD" ? std::string("GET") : method;
  if (route.methods.empty()) return m == "GET";
  for (const auto& allowed : route.methods) {
    if (allowed == m) return true;
  }
  return false;
}

bool host_allowed(const std::string& host, int port) {
  std::string p = std::to_string(port);
  return host == "127.0.0.1:" + p || host == "localhost:" + p;
}

}  // namespace

struct App::Server {
  httplib::Server http;
};

App::App(fs::path template_dir, std::optional<fs::path> static_dir, std::string signing_key)
    : template_dir_(template_dir),
      static_dir_(std::move(static_dir)),
      signing_key_(std::move(signing_key)),
      renderer_(std::move(template_dir)) {}

App::~App() = default;

void App::add_route(Route route) { routes_.push_back(std::move(route)); }

void App::set_context_provider(ContextProvider provider) {
  renderer_.set_context_provider(std::move(provider));
}

const Route* App::find_route(const std::string& path) const {
  for (const auto& route : routes_) {
    if (route.path == path) return &route;
  }
  return nullptr;
}

Response App::render(Request& request, std::string_view template_name,
                     const PageValues& values) {
  Response r;
  r.content_type = "text/html; charset=utf-8";
  r.body = renderer_.render(template_name, values, request.session().take_flashes());
  return r;
}

Response App::redirect(std::string_view endpoint) {
  std::string location = "/";
  for (const auto& route : routes_) {
    if (route.endpoint == endpoint) {
      location = route.path;
      break;
    }
  }
  Response r;
  r.status = 302;
  r.headers.emplace_back("Location", location);
  return r;
}

Response App::not_found(Request& request) {
  return redirect(request.signed_in() ? "index" : "login");
}

Response App::internal_error(const std::string& detail) {
  _safe_print("❌ Erro interno: " + detail);
  return text_response("Erro interno do servidor. Verifique os logs.", 500);
}

Response App::too_large() {
  return text_response("Arquivo muito grande. Reduza o tamanho e tente novamente.", 413);
}

Response App::handle(Request& request) {
  try {
    return dispatch(request);
  } catch (const TooLargeError&) {
    return too_large();
  } catch (const std::exception& e) {
    return internal_error(e.what());
  } catch (...) {
    return internal_error("falha desconhecida");
  }
}

Response App::dispatch(Request& request) {
  const std::string& path = request.path();
  const Route* route = find_route(path);
  bool static_path = !route && static_dir_ && path.rfind("/static/", 0) == 0;
  if (route && allows(*route, request.method())) request.set_endpoint(route->endpoint);
  if (static_path) request.set_endpoint("static");

  if (before_request_) {
    if (auto answer = before_request_(request)) return *answer;
  }
  if (static_path) {
    if (request.method() != "GET" && request.method() != "HEAD") {
      return text_response("Method Not Allowed", 405);
    }
    fs::path relative = path_from_utf8(path.substr(8)).lexically_normal();
    std::error_code ec;
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") {
      return not_found(request);
    }
    fs::path file = *static_dir_ / relative;
    if (!fs::is_regular_file(file, ec)) return not_found(request);
    Response r;
    r.file = file;
    r.content_type = content_type_for(path_to_utf8(file.filename()));
    return r;
  }
  if (!route) return not_found(request);
  if (!allows(*route, request.method())) return text_response("Method Not Allowed", 405);
  if (request.declared_length() > body_limit_ && body_limit_ > 0) return too_large();
  return route->handler(request);
}

bool App::serve(int port, std::string* error, const std::function<void(bool)>& on_bound) {
  server_ = std::make_unique<Server>();
  httplib::Server& http = server_->http;
  http.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  http.set_keep_alive_timeout(kKeepAliveSeconds);
  http.set_keep_alive_max_count(kKeepAliveRequests);
  http.set_payload_max_length(body_limit_);
  http.set_socket_options([](socket_t s) { configure_listen_socket(s); });
  // The library hands this step a read-only request, but the request itself
  // is the library's own mutable object, which it routes right after.
  http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    hide_multipart_type(const_cast<httplib::Request&>(req));
    return httplib::Server::HandlerResponse::Unhandled;
  });

  auto serve_one = [this, port](const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader* reader) {
    // A second Host header could name another site to whoever reads that
    // one instead; a request must name this program, once.
    if (req.get_header_value_count("Host") != 1 ||
        !host_allowed(req.get_header_value("Host"), port)) {
      res.status = 403;
      res.set_content("Acesso negado.", "text/plain; charset=utf-8");
      return;
    }
    std::multimap<std::string, std::string> query(req.params.begin(), req.params.end());
    Session session = decode_session(
        cookie_value(req.get_header_value("Cookie"), kSessionCookieName), signing_key_);
    std::size_t limit = body_limit_ ? body_limit_ : static_cast<std::size_t>(-1);
    bool body_left = false;
    Request request(req.method, req.path, std::move(query), std::move(session), *this,
                    [&req, reader, limit, &body_left](Form& form) {
                      if (reader) read_body(req, *reader, limit, form, body_left);
                    });
    request.set_declared_length(declared_body_length(req));
    Response answer = handle(request);

    res.status = answer.status;
    for (const auto& [name, value] : answer.headers) res.set_header(name, value);
    // A non-empty Session is sent back with every answer, so that its
    // 30-minute lifetime in the browser starts afresh at each request.
    if (request.session().modified() || !request.session().empty()) {
      res.set_header("Set-Cookie", session_set_cookie(request.session(), signing_key_));
    }
    // A body the handler never read (a guard's redirect) is still on the
    // wire: it is read and dropped, so that the browser sees the answer
    // instead of a reset and the connection stays usable. A body over the
    // limit is not read at all, or only up to the limit; the connection is
    // closed after the answer.
    if (body_left) res.set_header("Connection", "close");
    bool has_body = req.has_header("Content-Length") || req.has_header("Transfer-Encoding");
    if (reader && has_body && !request.form_read()) {
      bool within = drain_body(req, *reader, limit);
      // A failed read sets its own status; the answer already made stands.
      res.status = answer.status;
      if (!within) res.set_header("Connection", "close");
    }
    if (answer.file) {
      auto stream = std::make_shared<std::ifstream>(*answer.file, std::ios::binary);
      std::error_code ec;
      auto size = fs::file_size(*answer.file, ec);
      if (!*stream || ec) {
        Response failure = internal_error("arquivo de resposta ilegível");
        res.status = failure.status;
        res.set_content(failure.body, failure.content_type.c_str());
        return;
      }
      // Large pieces, read into one buffer for the whole answer: 64 KiB
      // pieces, each with a buffer of its own, made a 190 MiB download
      // 3000 rounds of allocating, reading and sending.
      auto buffer = std::make_shared<std::vector<char>>(
          std::min<std::size_t>(static_cast<std::size_t>(size), kDownloadPiece));
      res.set_content_provider(
          static_cast<std::size_t>(size), answer.content_type.c_str(),
          [stream, buffer](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            stream->seekg(static_cast<std::streamoff>(offset));
            stream->read(buffer->data(),
                         static_cast<std::streamsize>(std::min(length, buffer->size())));
            std::streamsize n = stream->gcount();
            if (n <= 0) return false;
            sink.write(buffer->data(), static_cast<std::size_t>(n));
            return true;
          });
    } else if (!answer.body.empty() || !answer.content_type.empty()) {
      res.set_content(answer.body, answer.content_type.c_str());
    }
  };
  auto plain = [serve_one](const httplib::Request& req, httplib::Response& res) {
    serve_one(req, res, nullptr);
  };
  auto with_body = [serve_one](const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& reader) {
    serve_one(req, res, &reader);
  };
  http.Get(".*", plain);
  http.Post(".*", with_body);
  http.Put(".*", with_body);
  http.Patch(".*", with_body);
  http.Delete(".*", with_body);
  http.Options(".*", plain);
  // The library's own exception answer would leak the failure's text in a
  // header; every failure gets the internal-error answer instead.
  http.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string detail = "falha desconhecida";
        try {
          if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          detail = e.what();
        } catch (...) {
        }
        Response failure = internal_error(detail);
        res.status = failure.status;
        res.set_content(failure.body, failure.content_type.c_str());
      });

  if (!http.bind_to_port("127.0.0.1", port)) {
    int saved = errno;
    *error = std::string("não foi possível usar a porta ") + std::to_string(port) + ": " +
             (saved ? std::strerror(saved) : "endereço em uso");
    on_bound(false);
    return false;
  }
  on_bound(true);
  if (!http.listen_after_bind()) {
    *error = "o servidor parou de aceitar conexões";
    return false;
  }
  return true;
}

}  // namespace velmora::web
