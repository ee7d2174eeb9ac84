#include "web/favicon.h"

#include <system_error>

#include "host/icon.h"

namespace velmora::web {

output::PageValues inject_favicon() {
  output::PageValues values;
  std::optional<std::filesystem::path> icon = host::obter_caminho_icone();
  if (!icon) return values;
  if (host::is_ico_file(*icon)) {
    values.set("favicon_url", "/favicon.ico");
  } else if (std::optional<std::string> data_url = host::converter_icone_para_base64(*icon)) {
    values.set("favicon_url", std::move(*data_url));
  }
  return values;
}

http::Response favicon(Request&) {
  std::optional<std::filesystem::path> icon = host::obter_caminho_icone();
  std::error_code ec;
  // The file may have gone since the lookup saw its name.
  if (!icon || !std::filesystem::is_regular_file(*icon, ec)) return http::text_response("", 204);
  http::Response response;
  response.content_type = "image/vnd.microsoft.icon";
  response.headers.emplace_back("Content-Disposition", "inline");
  // The icon files may change while the program runs; the browser asks again.
  response.headers.emplace_back("Cache-Control", "no-cache");
  response.file = *icon;
  return response;
}

}  // namespace velmora::web
