/*
 * Turns exceptions and error codes into text for the user, taking each system description from
 * error_text, which every platform supplies. describe_failure tells the exception types apart, and
 * its file system branch shares the wording of file_failure.
 */
#include "platform/error_text.h"

#include <filesystem>

#include "util/paths.h"

namespace velmora {

std::string describe_failure(const std::exception& failure) {
  // filesystem_error derives from system_error, so it has to be tested first or its paths would be
  // lost.
  if (const auto* fs_failure = dynamic_cast<const std::filesystem::filesystem_error*>(&failure)) {
    std::string text = fs_failure->path1().empty()
                           ? error_text(fs_failure->code())
                           : file_failure(fs_failure->code(), fs_failure->path1()).text();
    if (!fs_failure->path2().empty()) text += ", '" + path_to_utf8(fs_failure->path2()) + "'";
    return text;
  }
  if (const auto* system_failure = dynamic_cast<const std::system_error*>(&failure)) {
    // what() is "<context>: <the library's description>"; the context is the
    // program's own text, the description is made again.
    std::string what = system_failure->what();
    const std::string library_text = system_failure->code().message();
    // With what() "bind: in use" and library text "in use", the first 12 - 6 = 6 characters,
    // "bind: ", are kept and the description is replaced.
    if (what.size() > library_text.size() && what.ends_with(library_text)) {
      return what.substr(0, what.size() - library_text.size()) + error_text(system_failure->code());
    }
    return error_text(system_failure->code());
  }
  return failure.what();
}

Error system_failure(std::string_view context, const std::error_code& ec) {
  return Error(ErrorKind::kSystem, context, error_text(ec));
}

Error file_failure(const std::error_code& ec, const std::filesystem::path& path) {
  return Error(ErrorKind::kSystem, error_text(ec) + ": '" + path_to_utf8(path) + "'");
}

}  // namespace velmora
