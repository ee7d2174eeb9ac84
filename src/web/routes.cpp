#include "web/routes.h"

#include "output/settings_page.h"
#include "output/tool_frame.h"
#include "tools/images.h"
#include "tools/merge.h"
#include "tools/protect.h"
#include "tools/split.h"
#include "web/favicon.h"
#include "web/sign_in.h"
#include "web/status_routes.h"

namespace velmora::web {

namespace {

Handler tool_route(output::ToolSpec tool_spec) {
  return [tool_spec = std::move(tool_spec)](Request& request) { return output::run_tool(request, tool_spec); };
}

}  // namespace

void registrar_rotas(App& app) {
  app.set_context_provider(inject_favicon);
  const std::vector<std::string> get_post = {"GET", "POST"};
  app.add_route({"/favicon.ico", {}, "favicon", favicon});
  app.add_route({"/keepalive", {}, "keepalive", keepalive});
  app.add_route({"/login", get_post, "login", login});
  app.add_route({"/logout", {}, "logout", logout});
  app.add_route({"/", {}, "index", index});
  app.add_route({"/config/salvar", get_post, "configurar_pasta_saida",
                 output::configurar_pasta_saida});
  app.add_route({"/proteger", get_post, "proteger", tool_route(tools::protect_tool())});
  app.add_route({"/separar", get_post, "separar", tool_route(tools::split_tool())});
  app.add_route({"/juntar", get_post, "juntar", tool_route(tools::merge_tool())});
  app.add_route({"/imagens", get_post, "imagens", tool_route(tools::images_tool())});
  app.add_route({"/appinfo", {}, "appinfo", appinfo});
  app.add_route({"/status", {}, "net_status", net_status});
  app.add_route({"/encerrar", {}, "encerrar", encerrar});
  app.set_before_request(configurar_sessao);
}

}  // namespace velmora::web
