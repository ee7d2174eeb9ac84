// The process environment and the user's standard folders, as UTF-8.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmora {

// The value of the environment variable `name`, or no value when unset.
std::optional<std::string> get_environment(const std::string& name);

// The current user's home folder.
std::filesystem::path home_folder();

// The system's temporary directory (TMPDIR honoured on POSIX, TMP/TEMP on Windows).
std::filesystem::path temp_folder();

enum class KnownFolder { kDownloads, kRoamingAppData, kLocalAppData };

// Where the system says the user's folder of that kind is (SHGetKnownFolderPath,
// which knows a Downloads folder the user has moved), on Windows; no value
// elsewhere or when the system cannot tell. The folder need not exist.
std::optional<std::filesystem::path> known_folder(KnownFolder folder);

// `text` with every %NAME% of a set environment variable replaced by its
// value, as Windows users write paths; unchanged elsewhere.
std::string expand_environment_references(const std::string& text);

}  // namespace velmora
