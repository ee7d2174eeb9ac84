#include "output/open_folder_route.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "host/console.h"
#include "output/file_manager.h"
#include "output/output_folder.h"
#include "util/paths.h"

namespace velmora::output {

namespace fs = std::filesystem;

namespace {

// `name` as one entry of a folder: no separator, no drive, no stream, not
// "." or "..". The page sends back the copy's name; nothing else may lead
// the file manager out of the output folder.
bool plain_file_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

http::Response answer(bool aberta, const std::string& erro = "") {
  nlohmann::json body{{"aberta", aberta}};
  if (!erro.empty()) body["erro"] = erro;
  return http::json_response(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

http::Response abrir_pasta_saida(PageRequest& request) {
  if (!request.signed_in()) return request.redirect("login");
  const std::string pasta_texto = get_output_dir(request);
  const fs::path pasta = path_from_utf8(pasta_texto);
  std::error_code ec;
  if (!fs::is_directory(pasta, ec)) {
    return answer(false, "A pasta de saída " + pasta_texto + " não existe mais.");
  }
  fs::path selecionado;
  const std::string nome = request.form().field("arquivo").value_or("");
  if (plain_file_name(nome) && fs::is_regular_file(pasta / path_from_utf8(nome), ec)) {
    selecionado = pasta / path_from_utf8(nome);
  }
  const Status aberta = abrir_no_gerenciador(pasta, selecionado);
  if (!aberta) {
    _safe_print("⚠️  Não foi possível abrir a pasta de saída: " + aberta.error().text());
    return answer(false, "Não foi possível abrir a pasta no gerenciador de arquivos.");
  }
  return answer(true);
}

}  // namespace velmora::output
