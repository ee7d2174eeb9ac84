#include <windows.h>

#include <shellapi.h>

#include "host/browser.h"
#include "util/wide_text.h"

namespace velmora::host {

bool abrir_navegador_padrao(const std::string& url) {
  std::wstring wide = widen(url);
  auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

}  // namespace velmora::host
