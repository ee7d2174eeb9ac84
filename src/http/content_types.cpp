#include "http/content_types.h"

#include <array>
#include <utility>

#include "util/unicode_text.h"

namespace velmora::http {

std::string content_type_for(std::string_view file_name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kTypes = {{
      {".pdf", "application/pdf"},
      {".zip", "application/zip"},
      {".html", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".ico", "image/vnd.microsoft.icon"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  std::string lower = lower_ascii(file_name);
  for (const auto& [ext, type] : kTypes) {
    if (ends_with(lower, ext)) return std::string(type);
  }
  return "application/octet-stream";
}

}  // namespace velmora::http
