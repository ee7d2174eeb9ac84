#include <windows.h>
#include <winhttp.h>

#include <optional>
#include <string>

#include "modules/directory/proxy_list.h"
#include "modules/directory/system_proxy.h"
#include "platform/wide_text.h"

namespace velmora::web {
namespace {

// The strings that WinHTTP hands over, freed with GlobalFree.
struct WinHttpText {
  LPWSTR text = nullptr;
  ~WinHttpText() {
    if (text != nullptr) GlobalFree(text);
  }
  std::string utf8() const { return text != nullptr ? narrow(text) : std::string(); }
};

// One session for the life of the process, so that WinHTTP keeps what
// automatic detection found (and a downloaded script) from one sign-in to the
// next. Only used to work out proxies, never to send the request.
HINTERNET proxy_session() {
  static const HINTERNET session = [] {
    HINTERNET handle = WinHttpOpen(L"Velmora", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, 0);
    // Fetching a configuration script must not use up the sign-in's 10 s.
    if (handle != nullptr) WinHttpSetTimeouts(handle, 3000, 3000, 3000, 3000);
    return handle;
  }();
  return session;
}

// The proxy that the configuration script or automatic detection gives for
// `url`, or no value when neither is on or they give no answer.
std::optional<std::string> automatic_proxy(const WINHTTP_CURRENT_USER_IE_PROXY_CONFIG& settings,
                                           const std::string& url) {
  if (!settings.fAutoDetect && settings.lpszAutoConfigUrl == nullptr) return std::nullopt;
  HINTERNET session = proxy_session();
  if (session == nullptr) return std::nullopt;
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (settings.lpszAutoConfigUrl != nullptr) {
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = settings.lpszAutoConfigUrl;
  } else {
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  options.fAutoLogonIfChallenged = TRUE;
  std::wstring wide_url = widen(url);
  WINHTTP_PROXY_INFO info{};
  if (!WinHttpGetProxyForUrl(session, wide_url.c_str(), &options, &info)) return std::nullopt;
  WinHttpText proxy{info.lpszProxy}, bypass{info.lpszProxyBypass};
  if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) return std::string();
  return proxy_from_list(proxy.utf8(), bypass.utf8(), url);
}

}  // namespace

std::string system_proxy_for(const std::string& url) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG settings{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&settings)) return "";
  WinHttpText auto_config{settings.lpszAutoConfigUrl}, proxy{settings.lpszProxy},
      bypass{settings.lpszProxyBypass};
  // As Windows does: the script or detection first, the fixed proxy when they
  // give nothing.
  if (std::optional<std::string> chosen = automatic_proxy(settings, url)) return *chosen;
  if (settings.lpszProxy == nullptr) return "";
  return proxy_from_list(proxy.utf8(), bypass.utf8(), url);
}

}  // namespace velmora::web
