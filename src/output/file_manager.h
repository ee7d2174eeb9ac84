// The system's file manager, showing the output folder.
#pragma once

#include <filesystem>
#include <string>

namespace velmora::output {

// Opens `folder` in the system's file manager without waiting for it: on
// Windows Explorer, with `selected` (a file of `folder`, or empty) selected
// in it; elsewhere whatever xdg-open opens folders with, which selects
// nothing. Returns an empty text when the request was made, else the
// system's reason. Nothing of a request reaches it unchecked: the folder is
// the output folder in force and `selected` a plain name found in it.
std::string abrir_no_gerenciador(const std::filesystem::path& folder,
                                 const std::filesystem::path& selected);

}  // namespace velmora::output
