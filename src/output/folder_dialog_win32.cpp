#include <windows.h>

#include <shobjidl.h>

#include "output/folder_dialog.h"
#include "platform/error_text.h"
#include "platform/wide_text.h"

namespace velmora::output {
namespace {

Error failure(const char* what, HRESULT hr) {
  char code[16];
  wsprintfA(code, "0x%08lX", static_cast<unsigned long>(hr));
  const std::error_code ec(static_cast<int>(hr), std::system_category());
  return Error(ErrorKind::kSystem, what, error_text(ec) + " (" + code + ")", ec);
}

// The dialog's owner: a window of the program's own with its icon and a
// button on the taskbar, topmost and brought to the foreground, so that the
// dialog opens in front of the browser that asked for it. A program in the
// background may not simply take the foreground; a topmost owner keeps the
// dialog above the browser even then, and its taskbar button flashes. It
// sits, one pixel wide, in the middle of the screen where the mouse is,
// where the dialog centres itself on it.
HWND make_owner() {
  POINT cursor{};
  GetCursorPos(&cursor);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  HWND owner =
      CreateWindowExW(WS_EX_TOPMOST | WS_EX_APPWINDOW, L"STATIC", L"Velmora", WS_POPUP | WS_VISIBLE,
                      (area.left + area.right) / 2, (area.top + area.bottom) / 2, 1, 1, nullptr,
                      nullptr, instance, nullptr);
  if (owner == nullptr) return nullptr;
  // The program's icon is its first icon resource.
  if (HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(1))) {
    SendMessageW(owner, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(owner, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  }
  SetForegroundWindow(owner);
  BringWindowToTop(owner);
  return owner;
}

// COM for the lifetime of one dialog on the request's own thread.
struct ComScope {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ~ComScope() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

}  // namespace

Result<std::string> escolher_pasta(const std::string& titulo, const std::string& pasta_inicial) {
  ComScope com;
  if (FAILED(com.hr) && com.hr != RPC_E_CHANGED_MODE) return failure("COM indisponível", com.hr);

  IFileOpenDialog* dialog = nullptr;
  HRESULT hr =
      CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog));
  if (FAILED(hr)) return failure("seletor de pastas indisponível", hr);

  HWND owner = make_owner();
  std::string chosen;
  DWORD options = 0;
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  std::wstring title = widen(titulo);
  dialog->SetTitle(title.c_str());
  IShellItem* start = nullptr;
  std::wstring folder = widen(pasta_inicial);
  if (SUCCEEDED(SHCreateItemFromParsingName(folder.c_str(), nullptr, IID_PPV_ARGS(&start)))) {
    dialog->SetFolder(start);
    start->Release();
  }
  hr = dialog->Show(owner);
  if (SUCCEEDED(hr)) {
    IShellItem* item = nullptr;
    if (SUCCEEDED(dialog->GetResult(&item))) {
      PWSTR path = nullptr;
      if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
        chosen = narrow(path);
        CoTaskMemFree(path);
      }
      item->Release();
    }
  }
  dialog->Release();
  if (owner) DestroyWindow(owner);
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::string();
  if (FAILED(hr)) return failure("o seletor de pastas falhou", hr);
  return chosen;
}

}  // namespace velmora::output
