#include "host/sweep.h"

#include <filesystem>
#include <system_error>

#include "host/console.h"
#include "host/folders.h"
#include "host/work_files.h"
#include "util/paths.h"

namespace velmora::host {

namespace fs = std::filesystem;

void limpar_arquivos_temp() {
  std::error_code ec;
  fs::directory_iterator it(UPLOAD_FOLDER(), ec);
  if (ec) {
    _safe_print("❌ Erro ao limpar arquivos temporários: " + ec.message());
    return;
  }
  int count = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& entry = *it;
    std::error_code type_ec;
    // is_regular_file follows links, so a link to a file counts; remove()
    // then removes the link itself, never its target.
    if (!entry.is_regular_file(type_ec)) continue;
    std::error_code remove_ec;
    switch (remove_unless_held(entry.path(), remove_ec)) {
      case Removal::kRemoved:
        ++count;
        break;
      case Removal::kHeld:
        break;
      case Removal::kFailed:
        _safe_print("⚠️  Erro ao remover " + path_to_utf8(entry.path().filename()) + ": " +
                    remove_ec.message());
        break;
    }
  }
  if (ec) _safe_print("❌ Erro ao limpar arquivos temporários: " + ec.message());
  if (count > 0) _safe_print("🧹 " + std::to_string(count) + " arquivos temporários limpos.");
}

}  // namespace velmora::host
