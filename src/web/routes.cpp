#include "web/routes.h"

#include "output/open_folder_route.h"
#include "output/settings_page.h"
#include "output/tool_frame.h"
#include "tools/images.h"
#include "tools/merge.h"
#include "tools/protect.h"
#include "tools/split.h"
#include "web/cross_site.h"
#include "web/favicon.h"
#include "web/sign_in.h"
#include "web/status_routes.h"

namespace velmora::web {

namespace {

constexpr std::size_t kSignInFieldLimit = std::size_t{64} << 10;

// The route of a tool: its frame, and the files its form may carry.
Route tool_route(std::string path, output::ToolSpec tool_spec) {
  std::string endpoint = tool_spec.endpoint;
  http::FormPolicy form = tool_spec.form();
  return Route{std::move(path),
               {"GET", "POST"},
               std::move(endpoint),
               [tool_spec = std::move(tool_spec)](Request& request) {
                 return output::run_tool(request, tool_spec);
               },
               std::move(form)};
}

}  // namespace

void registrar_rotas(App& app) {
  app.set_context_provider(inject_favicon);
  const std::vector<std::string> get_post = {"GET", "POST"};
  app.add_route({"/favicon.ico", {}, "favicon", favicon});
  app.add_route({"/keepalive", {}, "keepalive", keepalive});
  // An address or a password is short; a form that carries more is refused.
  app.add_route({"/login", get_post, "login", login, {{}, kSignInFieldLimit}});
  app.add_route({"/logout", {}, "logout", logout});
  std::vector<output::ToolSpec> tools = {tools::protect_tool(), tools::split_tool(),
                                         tools::merge_tool(), tools::images_tool()};
  output::PageValues tool_limits;
  for (const output::ToolSpec& tool : tools) {
    output::add_limit_values(tool_limits, tool.limits, tool.endpoint + "_");
  }
  app.add_route(
      {"/", {}, "index", [tool_limits](Request& request) { return index(request, tool_limits); }});
  app.add_route(
      {"/config/salvar", get_post, "configurar_pasta_saida", output::configurar_pasta_saida});
  for (output::ToolSpec& tool : tools) {
    std::string path = "/" + tool.endpoint;
    app.add_route(tool_route(std::move(path), std::move(tool)));
  }
  app.add_route({"/appinfo", {}, "appinfo", appinfo});
  app.add_route({"/status", {}, "net_status", net_status});
  app.add_route({"/encerrar", {}, "encerrar", encerrar});
  app.add_route({"/janela/frente", {"POST"}, "trazer_janela", trazer_janela});
  // A file name comes with it, nothing more.
  app.add_route({"/pasta/abrir",
                 {"POST"},
                 "abrir_pasta_saida",
                 output::abrir_pasta_saida,
                 {{}, kSignInFieldLimit}});
  // Another site's request is refused before it counts as activity.
  app.set_before_request([](Request& request) {
    if (auto refused = refuse_other_sites(request)) return refused;
    return configurar_sessao(request);
  });
  // Uploads are kept only for a request that the guards will let through
  // to its tool: no visitor and no other site can fill the disk.
  app.set_upload_gate([](const http::Request& head, const http::Session& session) {
    return !sent_by_another_site(head) && sign_in_in_force(session);
  });
}

}  // namespace velmora::web
