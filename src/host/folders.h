// The program's folders, fixed once at start-up.
#pragma once

#include <filesystem>
#include <string>

namespace velmora::host {

enum class RunKind { kPackaged, kFromSource };

struct Folders {
  RunKind kind = RunKind::kFromSource;
  std::filesystem::path base_dir;       // BASE_DIR: templates, static, icons
  std::filesystem::path runtime_dir;    // RUNTIME_DIR: output_config.json
  std::filesystem::path upload_folder;  // UPLOAD_FOLDER: quillet_temp in the temp dir
};

// The folders of this run. Set by start-up before any other thread starts.
const Folders& folders();
void set_folders(Folders folders);

// The work folder; shorthand for folders().upload_folder.
inline const std::filesystem::path& UPLOAD_FOLDER() { return folders().upload_folder; }

}  // namespace velmora::host
