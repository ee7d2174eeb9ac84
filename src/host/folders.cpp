#include "host/folders.h"

#include <fstream>
#include <optional>
#include <string>

#include "platform/crypto.h"
#include "platform/environment.h"
#include "platform/error_text.h"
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
  // With an error code, a missing or unreadable folder simply counts as having no templates
  // instead of throwing.
  return fs::is_directory(folder / "templates", ec);
}

std::string missing_resources_text(const fs::path& exe_dir) {
  return "os arquivos do programa não foram encontrados: falta a pasta \"templates\" em " +
         path_to_utf8(exe_dir) +
         ". Extraia o arquivo .zip inteiro e abra o programa de dentro da pasta extraída, "
         "ou instale-o de novo.";
}
constexpr char kWorkFolderName[] = "quillet_temp";

bool already_there(const Status& made) {
  return !made && made.error().code() == std::errc::file_exists;
}

// Why the folder at `path` cannot be the work folder, or no value when it can:
// it is private to the user, or has just been made so. A file of the user's
// own there is an error when `own_file_is_fatal`, else another reason; so is
// a folder that cannot be created.
Result<std::optional<std::string>> unusable_work_folder(const fs::path& path,
                                                        bool own_file_is_fatal) {
  using Usable = std::optional<std::string>;
  // A folder that appears between the look and the creation is looked at
  // once more.
  for (int attempt = 0; attempt < 2; ++attempt) {
    switch (inspect_private_folder(path)) {
      case FolderTrust::kMissing:
        if (Status made = create_private_folder(path); !already_there(made)) {
          if (!made) return made.error();
          return Usable();
        }
        continue;
      case FolderTrust::kPrivate:
        return Usable();
      case FolderTrust::kNotAFolder:
        if (own_file_is_fatal) {
          return file_failure(std::make_error_code(std::errc::not_a_directory), path);
        }
        return Usable("não é uma pasta");
      case FolderTrust::kOtherOwner:
        return Usable("pertence a outro usuário");
      case FolderTrust::kOpenToOthers:
        return Usable("outros usuários têm acesso a ela");
      case FolderTrust::kLink:
        return Usable("é um link simbólico");
    }
  }
  return Usable("outro programa a criou ao mesmo tempo");
}

// A new private folder named `prefix`, "-" and a random token in `temp`:
// another user can take a name known beforehand, never this one.
Result<fs::path> fresh_work_folder(const fs::path& temp, const std::string& prefix) {
  for (int attempt = 0;; ++attempt) {
    fs::path path = temp / path_from_utf8(prefix + "-" + random_hex_token(4));
    Status made = create_private_folder(path);
    if (made) return path;
    if (!already_there(made) || attempt == 100) return made.error();
  }
}

}  // namespace

Result<WorkFolder> fixar_pasta_de_trabalho(const fs::path& temp) {
  if (Status made = create_folders(temp); !made) return made.error();
  const fs::path shared_name = temp / kWorkFolderName;
  Result<std::optional<std::string>> why = unusable_work_folder(shared_name, true);
  if (!why) return why.error();
  if (!*why) return WorkFolder{shared_name, ""};
  const std::string own_name = std::string(kWorkFolderName) + "-" + user_tag();
  fs::path chosen = temp / path_from_utf8(own_name);
  Result<std::optional<std::string>> own_unusable = unusable_work_folder(chosen, false);
  if (!own_unusable) return own_unusable.error();
  if (*own_unusable) {
    Result<fs::path> fresh = fresh_work_folder(temp, own_name);
    if (!fresh) return fresh.error();
    chosen = std::move(*fresh);
  }
  return WorkFolder{chosen, "⚠️  Pasta de trabalho " + path_to_utf8(shared_name) +
                                " não usada (" + **why + "). Usando a pasta privada " +
                                path_to_utf8(chosen)};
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
// Assigns in place, so references already obtained from folders() show the new paths.
void set_folders(Folders folders) { current() = std::move(folders); }

Result<fs::path> _appdata_dir(std::string_view nome) {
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
  if (!ec && fs::is_directory(folder, ec)) return folder;
  folder = temp_folder() / path_from_utf8(nome);
  fs::create_directories(folder, ec);
  if (ec) return file_failure(ec, folder);
  if (!fs::is_directory(folder, ec)) {
    return file_failure(ec ? ec : std::make_error_code(std::errc::not_a_directory), folder);
  }
  return folder;
}

Result<Resources> localizar_recursos(const fs::path& exe_dir) {
  fs::path installed = exe_dir.parent_path() / "share" / "velmora";
  if (holds_templates(installed)) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(installed, ec);
    return Resources{RunKind::kPackaged, ec ? installed : canonical};
  }
  if (holds_templates(exe_dir)) return Resources{RunKind::kPackaged, exe_dir};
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
    if (holds_templates(base)) return Resources{RunKind::kFromSource, base};
  }
  return Error(ErrorKind::kNotFound, missing_resources_text(exe_dir));
}

Result<Folders> fixar_pastas() {
  Folders f;
  Result<Resources> resources = localizar_recursos(executable_path().parent_path());
  if (!resources) return resources.error();
  f.kind = resources->kind;
  f.base_dir = resources->base_dir;
  if (f.kind == RunKind::kPackaged) {
    Result<fs::path> appdata = _appdata_dir();
    if (!appdata) return appdata.error();
    f.runtime_dir = std::move(*appdata);
  } else {
    f.runtime_dir = f.base_dir;
  }
  Result<WorkFolder> work = fixar_pasta_de_trabalho(temp_folder());
  if (!work) return work.error();
  f.upload_folder = std::move(work->path);
  f.upload_folder_notice = std::move(work->notice);
  return f;
}

}  // namespace velmora::host
