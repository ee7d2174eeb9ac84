// Fixing the program's folders at start-up.
#pragma once

#include <filesystem>
#include <string_view>

#include "host/folders.h"

namespace velmora::host {

// The per-user app-data folder `nome` under APPDATA (when set and not empty),
// else under the system's roaming app-data folder (Windows) or AppData/Roaming
// in the home folder, created with its parents; when that fails, `nome` in
// the temporary directory. Throws std::filesystem::filesystem_error when the
// second creation fails too.
std::filesystem::path _appdata_dir(std::string_view nome = "QuilletCreator");

// Tells the kind of run from where the program lies and fixes BASE_DIR,
// RUNTIME_DIR and UPLOAD_FOLDER (created). An installed program finds its
// resources in ../share/velmora beside its bin folder, or, as unpacked on
// Windows, beside itself: a packaged run. Anything else is a run from source.
// Throws when a folder cannot be created.
Folders fixar_pastas();

}  // namespace velmora::host
