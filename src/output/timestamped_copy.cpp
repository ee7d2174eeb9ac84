#include "output/timestamped_copy.h"

#include "host/console.h"
#include "output/output_folder.h"
#include "platform/atomic_write.h"
#include "platform/crypto.h"
#include "platform/error_text.h"
#include "platform/file_ops.h"
#include "platform/file_times.h"
#include "platform/local_clock.h"
#include "platform/long_path.h"
#include "platform/rename_no_replace.h"
#include "util/date_time.h"
#include "util/paths.h"

namespace velmora::output {

namespace fs = std::filesystem;

namespace {

// Beyond this many copies of one name in one second the folder is taken to
// be something other than a user's output folder.
constexpr int kMostCopiesInASecond = 10000;

}  // namespace

std::string numbered_stamp(const std::string& stamp, int number) {
  return number <= 1 ? stamp : stamp + "_" + std::to_string(number);
}

std::string nome_com_carimbo(const std::string& nome_sugerido, const std::string& stamp) {
  std::size_t dot = nome_sugerido.rfind('.');
  if (dot == std::string::npos) return nome_sugerido + "_" + stamp;
  return nome_sugerido.substr(0, dot) + "_" + stamp + nome_sugerido.substr(dot);
}

Result<fs::path> salvar_copia_na_pasta_saida(PageRequest& request, const fs::path& caminho_gerado,
                                             const std::string& nome_sugerido) {
  fs::path pasta = path_from_utf8(get_output_dir(request));
  if (Status made = create_folders(pasta); !made) return made.error();
  const std::string stamp = stamp_text(local_now());
  // A result is never written again once made: where the output folder lies
  // on the same file system, a second name for it is the copy, and its bytes
  // are not written twice. The copy is made under a name of its own and then
  // takes the first free name, so that no reader meets a half-made copy.
  fs::path temporary = pasta / path_from_utf8(nome_com_carimbo(nome_sugerido, stamp));
  temporary += ".";
  temporary += random_hex_token(8);
  temporary += ".part";
  fs::path destino;
  // An output folder under OneDrive easily passes the classic path length
  // limit of Windows.
  const fs::path source = long_path_safe(caminho_gerado);
  const fs::path part = long_path_safe(temporary);
  TemporaryFile guard(temporary);
  std::error_code not_linked;
  fs::create_hard_link(source, part, not_linked);
  std::error_code ec;
  if (not_linked && !fs::copy_file(source, part, ec)) return file_failure(ec, source, part);
  const fs::perms permissions = fs::status(source, ec).permissions();
  if (ec) return file_failure(ec, source);
  fs::permissions(part, permissions, fs::perm_options::replace, ec);
  if (ec) return file_failure(ec, part);
  if (Status times = copy_file_times(source, part); !times) return times.error();
  // Copies made in the same second share the stamp. A copy never replaces
  // a file: each takes the next free number ("_2", "_3", ...), and the name
  // is taken in the same step as it is tested, so that two requests never
  // both take it.
  for (int number = 1;; ++number) {
    if (number > kMostCopiesInASecond) {
      return file_failure(std::make_error_code(std::errc::file_exists), pasta);
    }
    destino =
        pasta / path_from_utf8(nome_com_carimbo(nome_sugerido, numbered_stamp(stamp, number)));
    Result<bool> renamed = rename_no_replace(part, long_path_safe(destino));
    if (!renamed) return renamed.error();
    if (*renamed) break;
  }
  guard.keep();
  _safe_print("💾 Arquivo salvo em: " + path_to_utf8(destino));
  return destino;
}

}  // namespace velmora::output
