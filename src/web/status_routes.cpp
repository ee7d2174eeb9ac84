/*
 * Builds JSON answers about the running program and passes window and shutdown requests on to the
 * host code. The last-access time is state shared through host: keepalive stamps it, appinfo only
 * reports it. Connection checks go through one probe that outlives the request.
 */
#include "web/status_routes.h"

#include <nlohmann/json.hpp>
#include <thread>

#include "host/desktop_window.h"
#include "host/icon.h"
#include "host/process_state.h"
#include "host/shutdown.h"
#include "host/sweep.h"
#include "output/output_folder.h"
#include "platform/local_clock.h"
#include "platform/tcp_probe.h"
#include "util/date_time.h"
#include "web/connectivity_probe.h"

namespace velmora::web {

using nlohmann::json;

namespace {

constexpr const char* kProbeHost = "www.google.com";

std::string uptime_now() {
  return uptime_text(std::chrono::duration_cast<std::chrono::microseconds>(
      local_now() - host::servidor_iniciado()));
}

}  // namespace

http::Response keepalive(Request& request) {
  host::ULTIMO_ACESSO = unix_seconds_now();
  if (request.signed_in()) request.session().set("ultimo_keepalive", iso_text(local_now()));
  // The timestamp is read back from the shared value, so a concurrent keepalive can make it later
  // than the one stored above.
  json answer = {
      {"status", "alive"}, {"timestamp", host::ULTIMO_ACESSO.load()}, {"uptime", uptime_now()}};
  return http::json_response(answer.dump());
}

http::Response appinfo(Request& request) {
  json answer;
  answer["status"] = "running";
  answer["versao"] = VELMORA_VERSION;
  answer["uptime"] = uptime_now();
  answer["usuario_logado"] = request.signed_in();
  answer["ultimo_acesso"] = host::ULTIMO_ACESSO.load();
  answer["icone_disponivel"] = host::obter_caminho_icone().has_value();
  answer["webview_disponivel"] = host::WEBVIEW_AVAILABLE.load();
  // The key is present either way; signed out, its value is null.
  answer["output_dir"] =
      request.signed_in() ? json(output::get_output_dir(request)) : json(nullptr);
  // A folder name that is not valid UTF-8 must not turn the report into a failure.
  return http::json_response(answer.dump(-1, ' ', false, json::error_handler_t::replace));
}

bool tem_internet() {
  // Static, so that calls share one probe; a probe per call could not join an attempt already
  // under way.
  static ConnectivityProbe probe(
      [](std::chrono::milliseconds limit) { return tcp_connect_succeeds(kProbeHost, 80, limit); },
      std::chrono::seconds(3));
  return probe.ask();
}

http::Response net_status(Request&) {
  return http::json_response(json{{"online", tem_internet()}}.dump());
}

http::Response trazer_janela(Request&) {
  host::trazer_para_frente();
  return http::json_response(kTrazidaAnswer);
}

http::Response encerrar(Request& request) {
  host::limpar_arquivos_temp();
  // Detached, so the page can be returned while the shutdown runs; destroying a joinable
  // std::thread here would call std::terminate. The sweep has returned before this thread starts.
  std::thread(host::shutdown_server).detach();
  return request.render("encerrar.html");
}

}  // namespace velmora::web
