#include "host/console.h"



#include "host/console_stream.h"
#include "host/console_text.h"

namespace velmora {
namespace {

std::string& fallback() {
  static std::string encoding = "cp1252";
  return encoding;
}

}  // namespace

void _force_utf8_console() { host::switch_console_to_utf8(); }

void _install_safe_print() {
  std::string encoding = host::console_encoding();
  fallback() = encoding.empty() ? "cp1252" : encoding;
}

const std::string& fallback_encoding() { return fallback(); }

void safe_print_texts(const std::vector<std::string>& values, const PrintOptions& options) {
  std::string line;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line += options.sep;
    line += values[i];
  }
  line += options.end;
  std::FILE* stream = options.file ? options.file : stdout;
  if (host::console_write(stream, line)) return;
  if (host::console_write(stream, host::utf8_round_trip(line))) return;
  host::console_write(stream, host::fallback_round_trip(line, fallback()));
}

}  // namespace velmora
