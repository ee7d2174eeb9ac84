#include <windows.h>

#include <shobjidl.h>

#include <stdexcept>

#include "output/folder_dialog.h"
#include "util/wide_text.h"

namespace velmora::output {
namespace {

std::runtime_error failure(const char* what, HRESULT hr) {
  char code[16];
  wsprintfA(code, "0x%08lX", static_cast<unsigned long>(hr));
  return std::runtime_error(std::string(what) + " (" + code + ")");
}

// COM for the lifetime of one dialog on the request's own thread.
struct ComScope {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ~ComScope() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

}  // namespace

std::string escolher_pasta(const std::string& titulo, const std::string& pasta_inicial) {
  ComScope com;
  if (FAILED(com.hr) && com.hr != RPC_E_CHANGED_MODE) throw failure("COM indisponível", com.hr);

  IFileOpenDialog* dialog = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog));
  if (FAILED(hr)) throw failure("seletor de pastas indisponível", hr);

  // The dialog's owner is a hidden window made for it, so that no other
  // window of the program shows and the dialog stays modal to nothing else.
  HWND owner = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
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
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return "";
  if (FAILED(hr)) throw failure("o seletor de pastas falhou", hr);
  return chosen;
}

}  // namespace velmora::output
