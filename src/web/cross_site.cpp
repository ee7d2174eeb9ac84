#include "web/cross_site.h"

#include <string>
#include <string_view>

namespace velmora::web {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// "scheme://host[:port]" of a URL, in lower case; the whole text when it
// has no path (an Origin header, "null" included).
std::string origin_of(std::string_view url) {
  std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return lower(url);
  std::size_t path = url.find_first_of("/?#", scheme + 3);
  return lower(url.substr(0, path));
}

bool changes_state(const Request& request) {
  const std::string& method = request.http().method();
  if (method != "GET" && method != "HEAD") return true;
  const std::string& endpoint = request.endpoint();
  return endpoint == "encerrar" || endpoint == "logout" ||
         (endpoint == "login" && request.signed_in()) ||
         (endpoint == "configurar_pasta_saida" && request.query("dialog") == "1");
}

}  // namespace

bool sent_by_another_site(const http::Request& request) {
  std::string fetch_site = lower(request.header("Sec-Fetch-Site"));
  if (!fetch_site.empty()) return fetch_site != "same-origin" && fetch_site != "none";
  // The Host header was already found to name this program.
  const std::string own = "http://" + lower(request.header("Host"));
  for (const char* name : {"Origin", "Referer"}) {
    std::string value = request.header(name);
    if (!value.empty() && origin_of(value) != own) return true;
  }
  return false;
}

std::optional<http::Response> refuse_other_sites(Request& request) {
  if (!changes_state(request) || !sent_by_another_site(request.http())) return std::nullopt;
  return http::text_response("Acesso negado.", 403);
}

}  // namespace velmora::web
