#include "output/timestamped_copy.h"

#include "host/console.h"
#include "output/file_times.h"
#include "output/output_folder.h"
#include "util/date_time.h"
#include "util/file_ops.h"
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
  if (std::error_code ec = create_folders(pasta)) {
    throw fs::filesystem_error("criar pasta de saída", pasta, ec);
  }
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
  // An output folder under OneDrive easily passes the classic path length
  // limit of Windows.
  const fs::path source = long_path_safe(caminho_gerado);
  const fs::path part = long_path_safe(temporary);
  try {
    std::error_code not_linked;
    fs::create_hard_link(source, part, not_linked);
    if (not_linked) fs::copy_file(source, part);
    fs::permissions(part, fs::status(source).permissions(), fs::perm_options::replace);
    copy_file_times(source, part);
    // A viewer, the indexer or OneDrive may hold an earlier copy of that name.
    if (std::error_code ec = replace_file(temporary, destino)) {
      throw fs::filesystem_error("substituir cópia", destino, ec);
    }
  } catch (...) {
    remove_file(temporary);
    throw;
  }
  _safe_print("💾 Arquivo salvo em: " + path_to_utf8(destino));
  return destino;
}

}  // namespace velmora::output
