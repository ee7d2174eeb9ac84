// The program's icon: which file in BASE_DIR it is, and its data URL for pages.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmora::host {

// The icon file of this run: icon.ico in BASE_DIR, else the first of logo.ico,
// app.ico, quillet.ico, icon.png, logo.png and quillet.png there. Prints one
// line telling which was found (or that none was) and returns no value when
// none exists. Looked up afresh at every call, so a change of the files shows
// at once. Reads only the file system; safe from any thread.
std::optional<std::filesystem::path> obter_caminho_icone();

// Whether `path` names an .ico file (by its name), the one format that the
// favicon route and the Windows class icon take as it is.
bool is_ico_file(const std::filesystem::path& path);

// "data:image/x-icon;base64," followed by the Base64 of the file's bytes,
// whatever the file's format. When the file cannot be read, prints a warning
// with the reason and returns no value.
std::optional<std::string> converter_icone_para_base64(const std::filesystem::path& caminho_icone);

}  // namespace velmora::host
