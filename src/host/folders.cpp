#include "host/folders.h"

#include <fstream>
#include <optional>
#include <string>

#include "platform/crypto.h"
#include "platform/environment.h"
#include "platform/executable_path.h"
#include "platform/file_ops.h"
#include "platform/private_files.h"
#include "util/paths.h"

namespace velmora::host {

namespace fs = std::filesystem;

namespace {

Folders& current() {
  static Folders folders;
  return folders;
}

bool holds_templates(const fs::path& folder) {
  std::error_code ec;
  return fs::is_directory(folder / "templates", ec);
}

std::string missing_resources_text(const fs::path& exe_dir) {
  return "os arquivos do programa não foram encontrados: falta a pasta \"templates\" em " +
         path_to_utf8(exe_dir) +
         ". Extraia o arquivo .zip inteiro e abra o programa de dentro da pasta extraída, "
         "ou instale-o de novo.";
}
constexpr char kWorkFolderName[] = "quillet_temp";

// Why the folder at `path` cannot be the work folder, or no value when it can:
// it is private to the user, or has just been made so. A file of the user's
// own there is an error when `own_file_is_fatal`, else another reason.
std::optional<std::string> unusable_work_folder(const fs::path& path, bool own_file_is_fatal) {
  // A folder that appears between the look and the creation is looked at
  // once more.
  for (int attempt = 0; attempt < 2; ++attempt) {
    switch (inspect_private_folder(path)) {
      case FolderTrust::kMissing:
        if (std::error_code ec = create_private_folder(path); ec != std::errc::file_exists) {
          if (ec) throw fs::filesystem_error("criar a pasta de trabalho", path, ec);
          return std::nullopt;
        }
        continue;
      case FolderTrust::kPrivate:
        return std::nullopt;
      case FolderTrust::kNotAFolder:
        if (own_file_is_fatal) {
          throw fs::filesystem_error("não é uma pasta", path,
                                     std::make_error_code(std::errc::not_a_directory));
        }
        return "não é uma pasta";
      case FolderTrust::kOtherOwner:
        return "pertence a outro usuário";
      case FolderTrust::kOpenToOthers:
        return "outros usuários têm acesso a ela";
      case FolderTrust::kLink:
        return "é um link simbólico";
    }
  }
  return "outro programa a criou ao mesmo tempo";
}

// A new private folder named `prefix`, "-" and a random token in `temp`:
// another user can take a name known beforehand, never this one.
fs::path fresh_work_folder(const fs::path& temp, const std::string& prefix) {
  for (int attempt = 0;; ++attempt) {
    fs::path path = temp / path_from_utf8(prefix + "-" + random_hex_token(4));
    std::error_code ec = create_private_folder(path);
    if (!ec) return path;
    if (ec != std::errc::file_exists || attempt == 100) {
      throw fs::filesystem_error("criar a pasta de trabalho", path, ec);
    }
  }
}

}  // namespace

WorkFolder fixar_pasta_de_trabalho(const fs::path& temp) {
  if (std::error_code ec = create_folders(temp)) {
    throw fs::filesystem_error("criar a pasta temporária", temp, ec);
  }
  const fs::path shared_name = temp / kWorkFolderName;
  std::optional<std::string> why = unusable_work_folder(shared_name, true);
  if (!why) return {shared_name, ""};
  const std::string own_name = std::string(kWorkFolderName) + "-" + user_tag();
  fs::path chosen = temp / path_from_utf8(own_name);
  if (unusable_work_folder(chosen, false)) chosen = fresh_work_folder(temp, own_name);
  return {chosen, "⚠️  Pasta de trabalho " + path_to_utf8(shared_name) + " não usada (" + *why +
                      "). Usando a pasta privada " + path_to_utf8(chosen)};
}

bool dentro_da_pasta_de_trabalho(const fs::path& path) {
  const fs::path& work = UPLOAD_FOLDER();
  if (work.empty()) return false;
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) resolved = path.lexically_normal();
  // The same folder by its identity on disk, not by its name: the name can
  // be written in more ways than a comparison of texts would catch.
  for (fs::path folder = resolved; !folder.empty(); folder = folder.parent_path()) {
    std::error_code same_ec;
    if (fs::equivalent(folder, work, same_ec)) return true;
    if (folder == folder.parent_path()) break;
  }
  return false;
}

const Folders& folders() { return current(); }
void set_folders(Folders folders) { current() = std::move(folders); }

MissingResources::MissingResources(const fs::path& exe_dir)
    : std::runtime_error(missing_resources_text(exe_dir)) {}

fs::path _appdata_dir(std::string_view nome) {
  fs::path base;
  auto appdata = get_environment("APPDATA");
  if (appdata && !appdata->empty()) {
    base = path_from_utf8(*appdata);
  } else if (auto known = known_folder(KnownFolder::kRoamingAppData)) {
    base = *known;
  } else {
    base = home_folder() / "AppData" / "Roaming";
  }
  fs::path folder = base / path_from_utf8(nome);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!ec && fs::is_directory(folder)) return folder;
  folder = temp_folder() / path_from_utf8(nome);
  fs::create_directories(folder);
  if (!fs::is_directory(folder)) {
    throw fs::filesystem_error("não é uma pasta", folder,
                               std::make_error_code(std::errc::not_a_directory));
  }
  return folder;
}

Resources localizar_recursos(const fs::path& exe_dir) {
  fs::path installed = exe_dir.parent_path() / "share" / "velmora";
  if (holds_templates(installed)) return {RunKind::kPackaged, fs::weakly_canonical(installed)};
  if (holds_templates(exe_dir)) return {RunKind::kPackaged, exe_dir};
  // A program in its build folder takes its resources from the source tree,
  // which the build names in a file beside it: no path of the build machine
  // is compiled into the program.
  std::ifstream marker(exe_dir / kSourceTreeFile, std::ios::binary);
  std::string source_dir;
  if (marker && std::getline(marker, source_dir)) {
    while (!source_dir.empty() && (source_dir.back() == '\r' || source_dir.back() == ' ')) {
      source_dir.pop_back();
    }
  }
  if (!source_dir.empty()) {
    fs::path base = path_from_utf8(source_dir);
    if (holds_templates(base)) return {RunKind::kFromSource, base};
  }
  throw MissingResources(exe_dir);
}

Folders fixar_pastas() {
  Folders f;
  Resources resources = localizar_recursos(executable_path().parent_path());
  f.kind = resources.kind;
  f.base_dir = resources.base_dir;
  f.runtime_dir = f.kind == RunKind::kPackaged ? _appdata_dir() : f.base_dir;
  WorkFolder work = fixar_pasta_de_trabalho(temp_folder());
  f.upload_folder = std::move(work.path);
  f.upload_folder_notice = std::move(work.notice);
  return f;
}

}  // namespace velmora::host
