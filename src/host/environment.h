// The process environment and the user's standard folders, as UTF-8.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmora::host {

// The value of the environment variable `name`, or no value when unset.
std::optional<std::string> get_environment(const std::string& name);

// The current user's home folder.
std::filesystem::path home_folder();

// The system's temporary directory (TMPDIR honoured on POSIX, TMP/TEMP on Windows).
std::filesystem::path temp_folder();

}  // namespace velmora::host
