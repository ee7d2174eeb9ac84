#include "output/settings_page.h"

#include <exception>

#include "output/folder_dialog.h"
#include "output/output_folder.h"
#include "platform/error_text.h"

namespace velmora::output {

http::Response configurar_pasta_saida(PageRequest& request) {
  if (!request.signed_in()) return request.redirect("login");
  std::string msg;
  std::string erro;
  std::string inicial = get_output_dir(request);

  // Each way of setting the folder shows any failure in its own words, also
  // one that is thrown (the form's, the Session's).
  if (request.query("dialog") == "1") {
    auto unavailable = [](const std::string& why) {
      return "Diálogo indisponível: " + why + ". Informe a pasta manualmente.";
    };
    try {
      Result<std::string> escolhida =
          escolher_pasta("Escolha a pasta para salvar os arquivos", inicial);
      if (!escolhida) {
        erro = unavailable(escolhida.error().text());
      } else if (escolhida->empty()) {
        erro = "Nenhuma pasta selecionada.";
      } else if (Status set = set_output_dir(request, *escolhida, true); !set) {
        erro = unavailable(set.error().text());
      } else {
        msg = "Pasta definida: " + *escolhida;
      }
    } catch (const std::exception& e) {
      erro = unavailable(describe_failure(e));
    }
  } else if (request.is_post()) {
    try {
      std::string pasta = pasta_digitada(request.form().field("pasta").value_or(""));
      if (pasta.empty()) {
        erro = "Erro ao definir pasta: Informe um caminho de pasta.";
      } else if (Status set = set_output_dir(request, pasta, true); !set) {
        erro = "Erro ao definir pasta: " + set.error().text();
      } else {
        msg = "Pasta definida: " + pasta;
      }
    } catch (const std::exception& e) {
      erro = "Erro ao definir pasta: " + describe_failure(e);
    }
  }

  PageValues values = output_ctx(request);
  if (!msg.empty()) values.set("msg", msg);
  if (!erro.empty()) values.set("erro", erro);
  return request.render("config_salvar.html", values);
}

}  // namespace velmora::output
