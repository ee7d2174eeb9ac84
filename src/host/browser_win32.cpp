#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include "host/browser.h"
#include "platform/error_text.h"
#include "platform/wide_text.h"

namespace velmora::host {

std::string launch_default_browser(const std::string& url) {
  // ShellExecute may hand the request to shell extensions, which need COM on
  // the calling thread. It stays there for the thread's life: the launch may
  // go on after the call has returned.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  std::wstring wide = widen(url);
  SHELLEXECUTEINFOW request{};
  request.cbSize = sizeof request;
  request.lpVerb = L"open";
  request.lpFile = wide.c_str();
  request.nShow = SW_SHOWNORMAL;
  std::string failure;
  if (!ShellExecuteExW(&request)) {
    failure = error_text(last_system_error());
    if (FAILED(com) && com != RPC_E_CHANGED_MODE) {
      failure +=
          " (COM: " + error_text(std::error_code(static_cast<int>(com), std::system_category())) +
          ")";
    }
  }
  return failure;
}

}  // namespace velmora::host
