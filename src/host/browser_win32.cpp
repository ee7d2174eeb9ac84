#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <string>
#include <utility>

#include "host/browser.h"
#include "platform/error_text.h"
#include "platform/wide_text.h"

namespace velmora::host {

Status launch_default_browser(const std::string& url) {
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
  if (ShellExecuteExW(&request)) return {};
  const std::error_code failed = last_system_error();
  std::string failure = error_text(failed);
  if (FAILED(com) && com != RPC_E_CHANGED_MODE) {
    failure +=
        " (COM: " + error_text(std::error_code(static_cast<int>(com), std::system_category())) +
        ")";
  }
  return Error(ErrorKind::kSystem, std::move(failure), failed);
}

}  // namespace velmora::host
