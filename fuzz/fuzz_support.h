// What the fuzz targets share: the input as text, a scratch folder of the
// process, and the check that turns a broken promise into a crash that
// libFuzzer reports and keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A folder of this process under the temporary directory, made at the first
// call and removed at exit. Every call gives the same folder.
const std::filesystem::path& scratch_folder();

// Removes everything inside `folder`, keeping the folder.
void empty_folder(const std::filesystem::path& folder);

// Writes `content` to `path`, replacing it. Aborts when that fails: the
// target could not test anything.
void write_bytes(const std::filesystem::path& path, std::string_view content);

// Prints `what` and `detail` on standard error and aborts unless `holds`.
void check(bool holds, std::string_view what, std::string_view detail = {});

}  // namespace velmora::fuzz
