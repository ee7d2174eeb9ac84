/*
 * Decides where resources, settings and work files lie and holds the answer for the process.
 * fixar_pastas() looks for the resources starting from the executable's folder, and the kind of
 * run this reveals picks the settings folder: app-data for a packaged run, the source tree itself
 * otherwise. It only returns the result; folders() gives empty paths until set_folders() stores
 * it. That store takes no lock, so it must happen before other threads read.
 */
#include "host/folders.h"

#include <fstream>
#include <string>

#include "platform/environment.h"
#include "platform/executable_path.h"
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
}  // namespace

const Folders& folders() { return current(); }
// Assigns in place, so references already obtained from folders() show the new paths.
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
  // create_directories also returns false for a folder that already exists, so success is judged
  // by the error code and by what is there now.
  if (!ec && fs::is_directory(folder)) return folder;
  folder = temp_folder() / path_from_utf8(nome);
  // This is the last choice, so the throwing form is used and a failure reaches the caller.
  fs::create_directories(folder);
  if (!fs::is_directory(folder)) {
    throw fs::filesystem_error("não é uma pasta", folder,
                               std::make_error_code(std::errc::not_a_directory));
  }
  return folder;
}

Resources localizar_recursos(const fs::path& exe_dir) {
  // For an exe_dir of /opt/x/bin this is /opt/x/share/velmora.
  fs::path installed = exe_dir.parent_path() / "share" / "velmora";
  if (holds_templates(installed)) return {RunKind::kPackaged, fs::weakly_canonical(installed)};
  if (holds_templates(exe_dir)) return {RunKind::kPackaged, exe_dir};
  // A program in its build folder takes its resources from the source tree,
  // which the build names in a file beside it: no path of the build machine
  // is compiled into the program.
  std::ifstream marker(exe_dir / kSourceTreeFile, std::ios::binary);
  std::string source_dir;
  if (marker && std::getline(marker, source_dir)) {
    // The file is read in binary, so a CRLF line end leaves a '\r' that would become part of the
    // path.
    while (!source_dir.empty() && (source_dir.back() == '\r' || source_dir.back() == ' ')) {
      source_dir.pop_back();
    }
  }
  if (!source_dir.empty()) {
    fs::path base = path_from_utf8(source_dir);
    // A named tree without templates is not accepted and ends in the exception below.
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
  f.upload_folder = temp_folder() / "quillet_temp";
  fs::create_directories(f.upload_folder);
  if (!fs::is_directory(f.upload_folder)) {
    throw fs::filesystem_error("não é uma pasta", f.upload_folder,
                               std::make_error_code(std::errc::not_a_directory));
  }
  return f;
}

}  // namespace velmora::host
