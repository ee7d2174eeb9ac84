/*
 * Settles at start-up which folders the program works with, judging by where its executable lies.
 * A templates folder near the executable means a packaged run, which gets a per-user runtime
 * folder; a source run uses the source tree for both base and runtime. Folders that must be
 * writable are created and then checked, and a failure with no fallback left reaches the caller as
 * an exception.
 */
#include "host/run_folders.h"

#include "host/environment.h"
#include "host/executable_path.h"
#include "util/paths.h"

namespace velmora::host {

namespace fs = std::filesystem;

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
  // Without an error_code this call throws, since no further fallback exists.
  fs::create_directories(folder);
  if (!fs::is_directory(folder)) {
    throw fs::filesystem_error("não é uma pasta", folder,
                               std::make_error_code(std::errc::not_a_directory));
  }
  return folder;
}

Folders fixar_pastas() {
  Folders f;
  fs::path exe_dir = executable_path().parent_path();
  std::error_code ec;
  // With the program at /opt/app/bin/prog, exe_dir is /opt/app/bin and this gives
  // /opt/app/share/velmora.
  fs::path installed = exe_dir.parent_path() / "share" / "velmora";
  if (fs::is_directory(installed / "templates", ec)) {
    f.kind = RunKind::kPackaged;
    f.base_dir = fs::weakly_canonical(installed);
  } else if (fs::is_directory(exe_dir / "templates", ec)) {
    f.kind = RunKind::kPackaged;
    f.base_dir = exe_dir;
  } else {
    f.kind = RunKind::kFromSource;
    f.base_dir = path_from_utf8(VELMORA_SOURCE_DIR);
  }
  // Needs f.kind decided above: a source run never creates the per-user folder.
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
