#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>

#include "platform/console_stream.h"

namespace velmora {
namespace {

bool codeset_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

}  // namespace

void switch_console_to_utf8() {
  // The program writes UTF-8 bytes itself; the locale only decides what the
  // C library (and so the fallback encoding) believes the console takes.
  std::setlocale(LC_ALL, "");
  if (!codeset_is_utf8()) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// The locale is the process's own; the terminal keeps its settings.
void restore_console() {}

std::optional<std::filesystem::path> console_log_file() { return std::nullopt; }

std::string console_encoding() {
  const char* codeset = nl_langinfo(CODESET);
  if (!codeset || !*codeset) return "";
  return codeset_is_utf8() ? "UTF-8" : codeset;
}

bool console_write(std::FILE* stream, std::string_view bytes) {
  int fd = fileno(stream);
  if (fd < 0) return false;
  // One write() call puts a line out whole on a terminal or pipe; the loop
  // only matters for lines longer than the pipe buffer.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace velmora
