// The program's folders: where its resources, settings and work files lie,
// fixed once at start-up.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.h"

namespace velmora::host {

enum class RunKind { kPackaged, kFromSource };

struct Folders {
  RunKind kind = RunKind::kFromSource;
  std::filesystem::path base_dir;       // BASE_DIR: templates, static, icons
  std::filesystem::path runtime_dir;    // RUNTIME_DIR: output_config.json
  std::filesystem::path upload_folder;  // UPLOAD_FOLDER: see fixar_pasta_de_trabalho
  // The console line that says why the work folder is not quillet_temp, or
  // empty when it is.
  std::string upload_folder_notice;
};

// The folders of this run. Set by start-up before any other thread starts.
const Folders& folders();
void set_folders(Folders folders);

// The work folder; shorthand for folders().upload_folder. Everything that
// puts files there or sweeps it reads this.
inline const std::filesystem::path& UPLOAD_FOLDER() { return folders().upload_folder; }

// Whether `path` is the work folder or lies inside it, however it is written
// (through links, "..", another letter case where the file system ignores
// it). False before start-up has fixed the folder.
bool dentro_da_pasta_de_trabalho(const std::filesystem::path& path);

struct WorkFolder {
  std::filesystem::path path;
  std::string notice;  // as Folders::upload_folder_notice
};

// The work folder in the temporary directory `temp` (made with its parents
// when missing): quillet_temp, open to the current user only, created so when
// missing. One that another user owns, that others may enter or read, or that
// is a link is not used, since another user could read or change the
// results in it: then quillet_temp-<user> (platform user_tag), or when that is
// taken the same way too a new folder of a random name beside it, with the
// notice that says so. A file_failure when a file of the user's own stands at
// quillet_temp (not_a_directory) or a folder cannot be created.
Result<WorkFolder> fixar_pasta_de_trabalho(const std::filesystem::path& temp);

// The per-user app-data folder `nome` under APPDATA (when set and not empty),
// else under the system's roaming app-data folder (Windows) or AppData/Roaming
// in the home folder, created with its parents; when that fails, `nome` in
// the temporary directory. A file_failure when the second creation fails too.
Result<std::filesystem::path> _appdata_dir(std::string_view nome = "QuilletCreator");

// The name of the file that the build puts beside a program in its build
// folder, holding the path of the source tree. Never installed or packed.
inline constexpr char kSourceTreeFile[] = "velmora-source-dir";

struct Resources {
  RunKind kind;
  std::filesystem::path base_dir;
};

// Where the read-only resources of a program in `exe_dir` lie, which tells the
// kind of run: ../share/velmora beside an installed program's bin folder, or
// `exe_dir` itself as unpacked or installed on Windows, when that holds
// templates/ (a packaged run); else the source tree that kSourceTreeFile
// names (a run from source). A kNotFound error when none of them holds
// templates/, whose text says where the resources belong and what to do.
Result<Resources> localizar_recursos(const std::filesystem::path& exe_dir);

// Fixes BASE_DIR, RUNTIME_DIR and UPLOAD_FOLDER (created, private) for the
// running program. The error of localizar_recursos, or a file_failure when a
// folder cannot be created.
Result<Folders> fixar_pastas();

}  // namespace velmora::host
