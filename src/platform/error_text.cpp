#include "platform/error_text.h"

#include <filesystem>

#include "util/paths.h"

namespace velmora {

std::string describe_failure(const std::exception& failure) {
  if (const auto* carried = dynamic_cast<const ErrorException*>(&failure)) {
    return carried->error().text();
  }
  if (const auto* fs_failure = dynamic_cast<const std::filesystem::filesystem_error*>(&failure)) {
    if (fs_failure->path1().empty()) return error_text(fs_failure->code());
    const std::error_code& ec = fs_failure->code();
    if (fs_failure->path2().empty()) return file_failure(ec, fs_failure->path1()).text();
    return file_failure(ec, fs_failure->path1(), fs_failure->path2()).text();
  }
  if (const auto* system_failure = dynamic_cast<const std::system_error*>(&failure)) {
    // what() is "<context>: <the library's description>"; the context is the
    // program's own text, the description is made again.
    std::string what = system_failure->what();
    const std::string library_text = system_failure->code().message();
    if (what.size() > library_text.size() && what.ends_with(library_text)) {
      return what.substr(0, what.size() - library_text.size()) + error_text(system_failure->code());
    }
    return error_text(system_failure->code());
  }
  return failure.what();
}

Error system_failure(std::string_view context, const std::error_code& ec) {
  return Error(ErrorKind::kSystem, context, error_text(ec), ec);
}

Error file_failure(const std::error_code& ec, const std::filesystem::path& path) {
  return Error(ErrorKind::kSystem, error_text(ec) + ": '" + path_to_utf8(path) + "'", ec);
}

Error file_failure(const std::error_code& ec, const std::filesystem::path& from,
                   const std::filesystem::path& to) {
  return Error(ErrorKind::kSystem,
               error_text(ec) + ": '" + path_to_utf8(from) + "', '" + path_to_utf8(to) + "'", ec);
}

}  // namespace velmora
