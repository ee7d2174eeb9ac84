#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include "output/file_manager.h"
#include "platform/error_text.h"

namespace velmora::output {
namespace {

// Explorer, opened on the folder that holds `file` with the file selected.
HRESULT select_in_explorer(const std::filesystem::path& file) {
  PIDLIST_ABSOLUTE item = ILCreateFromPathW(file.c_str());
  if (item == nullptr) return E_FAIL;
  HRESULT shown = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
  ILFree(item);
  return shown;
}

// The same through the command line that Explorer has always taken; a
// Windows path holds no quote, so the quoted path stays one argument.
bool start_explorer_select(const std::filesystem::path& file) {
  std::wstring command = L"explorer.exe /select,\"" + file.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace

Status abrir_no_gerenciador(const std::filesystem::path& folder,
                            const std::filesystem::path& selected) {
  // The shell's folder views and extensions need COM on the calling thread,
  // which keeps it for its life: Explorer may go on after the call returns.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // The shell takes whole paths only; the folder set may be a relative one.
  std::error_code ec;
  if (!selected.empty()) {
    const std::filesystem::path file = std::filesystem::absolute(selected, ec);
    if (!ec && SUCCEEDED(select_in_explorer(file))) return {};
    if (!ec && start_explorer_select(file)) return {};
  }
  std::filesystem::path whole = std::filesystem::absolute(folder, ec);
  if (ec) whole = folder;
  const std::wstring wide = whole.wstring();
  SHELLEXECUTEINFOW request{};
  request.cbSize = sizeof request;
  request.lpVerb = L"open";
  request.lpFile = wide.c_str();
  request.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&request)) return system_failure("ShellExecuteExW", last_system_error());
  return {};
}

}  // namespace velmora::output
