/*
 * Finds the program's icon by trying fixed names in the resource folder, and turns an icon file
 * into a data URL. The search relies on the folders set at start-up and keeps nothing between
 * calls. The conversion takes a path from its caller and reads the whole file into memory; a read
 * error becomes a printed warning and an empty result, not an exception.
 */
#include "host/icon.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "host/console.h"
#include "host/folders.h"
#include "util/hex.h"
#include "util/paths.h"
#include "util/result.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;

constexpr char kMainIcon[] = "icon.ico";
constexpr std::array<const char*, 6> kAlternatives = {"logo.ico", "app.ico",  "quillet.ico",
                                                      "icon.png", "logo.png", "quillet.png"};

// Any entry of that name counts, as a user who put it there would expect.
bool entry_exists(const fs::path& path) {
  // symlink_status looks at the link itself, so a link whose target is gone still counts as found;
  // reading it fails later, in the conversion.
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// The whole file, or a kSystem error "PATH: the system's description".
Result<std::string> read_file(const fs::path& path) {
  auto failure = [&path](int code) {
    return Error(ErrorKind::kSystem, path_to_utf8(path), std::strerror(code),
                 std::error_code(code, std::generic_category()));
  };
  // A folder opens as a stream of nothing here; it is not an empty icon.
  std::error_code ec;
  if (fs::is_directory(path, ec)) return failure(EISDIR);
  std::ifstream in(path, std::ios::binary);
  if (!in) return failure(errno);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return failure(errno);
  return bytes;
}

}  // namespace

std::optional<fs::path> obter_caminho_icone() {
  const fs::path& base = folders().base_dir;
  fs::path main_icon = base / kMainIcon;
  if (entry_exists(main_icon)) {
    _safe_print("✅ Ícone principal encontrado:", path_to_utf8(main_icon));
    return main_icon;
  }
  // The order of the array is the precedence: with both logo.ico and icon.png present, logo.ico is
  // taken.
  for (const char* name : kAlternatives) {
    fs::path candidate = base / name;
    if (entry_exists(candidate)) {
      _safe_print("📎 Ícone alternativo encontrado:", path_to_utf8(candidate));
      return candidate;
    }
  }
  _safe_print("⚠️  Nenhum ícone encontrado. Usando padrão do sistema.");
  return std::nullopt;
}

bool is_ico_file(const fs::path& path) {
  const std::string text = path_to_utf8(path);
  // The length test comes first because size() - 4 would wrap round for a shorter name. The match
  // is exact in case: "a.ico" is compared from position 1 and passes, "a.ICO" does not.
  return text.size() >= 4 && text.compare(text.size() - 4, 4, ".ico") == 0;
}

std::optional<std::string> converter_icone_para_base64(const fs::path& caminho_icone) {
  Result<std::string> bytes = read_file(caminho_icone);
  if (!bytes) {
    _safe_print("⚠️  Erro ao converter ícone para base64:", bytes.error().text());
    return std::nullopt;
  }
  return "data:image/x-icon;base64," + base64_encode(*bytes);
}

}  // namespace velmora::host
