// The system's file manager, showing the output folder.
#pragma once

#include <filesystem>

#include "util/result.h"

namespace velmora::output {

// Opens `folder` in the system's file manager without waiting for it: on
// Windows Explorer, with `selected` (a file of `folder`, or empty) selected
// in it; elsewhere whatever xdg-open opens folders with, which selects
// nothing. Fails with the system's reason when the request could not be
// made. Nothing of a request reaches it unchecked: the folder is
// the output folder in force and `selected` a plain name found in it.
Status abrir_no_gerenciador(const std::filesystem::path& folder,
                            const std::filesystem::path& selected);

}  // namespace velmora::output
