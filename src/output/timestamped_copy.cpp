#include "output/timestamped_copy.h"

#include "host/console.h"
#include "output/file_times.h"
#include "output/output_folder.h"
#include "util/date_time.h"
#include "util/paths.h"
#include "util/random_token.h"

namespace velmora::output {

namespace fs = std::filesystem;

std::string nome_com_carimbo(const std::string& nome_sugerido, const std::string& stamp) {
  std::size_t dot = nome_sugerido.rfind('.');
  if (dot == std::string::npos) return nome_sugerido + "_" + stamp;
  return nome_sugerido.substr(0, dot) + "_" + stamp + nome_sugerido.substr(dot);
}

fs::path salvar_copia_na_pasta_saida(http::Request& request, const fs::path& caminho_gerado,
                                     const std::string& nome_sugerido) {
  fs::path pasta = path_from_utf8(get_output_dir(request));
  fs::create_directories(pasta);
  fs::path destino = pasta / path_from_utf8(nome_com_carimbo(nome_sugerido, stamp_text(local_now())));
  // A result is never written again once made: where the output folder lies
  // on the same file system, a second name for it is the copy, and its bytes
  // are not written twice. The copy is made under a name of its own and then
  // takes the target's place, so that a file already there is replaced, not
  // written into: it may be another request's result under a second name.
  fs::path temporary = destino;
  temporary += ".";
  temporary += random_hex_token(8);
  temporary += ".part";
  try {
    std::error_code not_linked;
    fs::create_hard_link(caminho_gerado, temporary, not_linked);
    if (not_linked) fs::copy_file(caminho_gerado, temporary);
    fs::permissions(temporary, fs::status(caminho_gerado).permissions(),
                    fs::perm_options::replace);
    copy_file_times(caminho_gerado, temporary);
    fs::rename(temporary, destino);
  } catch (...) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw;
  }
  _safe_print("💾 Arquivo salvo em: " + path_to_utf8(destino));
  return destino;
}

}  // namespace velmora::output
