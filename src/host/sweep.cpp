#include "host/sweep.h"

#include <filesystem>
#include <system_error>

#include "host/console.h"
#include "host/folders.h"
#include "platform/error_text.h"
#include "util/paths.h"

namespace velmora::host {

namespace fs = std::filesystem;

void limpar_arquivos_temp(HeldFiles held) {
  // An end signal in the first moments of the start comes before the folder
  // is fixed: there is nothing of this run to sweep yet.
  if (UPLOAD_FOLDER().empty()) return;
  std::error_code ec;
  fs::directory_iterator it(UPLOAD_FOLDER(), ec);
  if (ec) {
    _safe_print("❌ Erro ao limpar arquivos temporários: " + error_text(ec));
    return;
  }
  // Files that a virus scanner or a viewer holds for a moment are waited for,
  // all of them together no longer than one file would be: the exit routine
  // runs in the few seconds Windows allows a closing console.
  const auto until = held_file_deadline();
  int count = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& entry = *it;
    std::error_code type_ec;
    // is_regular_file follows links, so a link to a file counts; the removal
    // then removes the link itself, never its target.
    if (!entry.is_regular_file(type_ec)) continue;
    Result<Removal> removal = remove_unless_held(entry.path(), until, held);
    if (!removal) {
      _safe_print("⚠️  Erro ao remover " + path_to_utf8(entry.path().filename()) + ": " +
                  error_text(removal.error().code()));
    } else if (*removal == Removal::kRemoved) {
      ++count;
    }
  }
  if (ec) _safe_print("❌ Erro ao limpar arquivos temporários: " + error_text(ec));
  if (count > 0) _safe_print("🧹 " + std::to_string(count) + " arquivos temporários limpos.");
}

}  // namespace velmora::host
