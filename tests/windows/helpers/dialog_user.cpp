// Stands in for the person in front of the folder dialog, for the end-to-end
// tests under Wine:
//
//   velmora_dialog_user.exe TITLE cancel
//   velmora_dialog_user.exe TITLE choose FOLDER
//
// Waits (up to 20 s) for the visible window titled TITLE, prints what owns it
// ("dono: visível=1 topo=1 barra=1 título=Velmora"), then cancels it or types
// FOLDER as the folder and confirms. Ends with status 1 when no such window
// shows.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

struct Search {
  const wchar_t* title;
  HWND found;
};

BOOL CALLBACK look_at(HWND window, LPARAM lparam) {
  auto* search = reinterpret_cast<Search*>(lparam);
  wchar_t text[256];
  if (IsWindowVisible(window) && GetWindowTextW(window, text, 256) > 0 &&
      std::wstring(text) == search->title) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

std::string utf8(const wchar_t* text) {
  char out[512];
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr);
  return n > 0 ? std::string(out, static_cast<std::size_t>(n - 1)) : std::string();
}

// The dialog's edit box for the name typed, the first edit child.
BOOL CALLBACK find_edit(HWND child, LPARAM lparam) {
  wchar_t class_name[64];
  GetClassNameW(child, class_name, 64);
  if (std::wstring(class_name) == L"Edit" && IsWindowVisible(child)) {
    *reinterpret_cast<HWND*>(lparam) = child;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 3) return 2;
  Search search{argv[1], nullptr};
  for (int i = 0; i < 200 && search.found == nullptr; ++i) {
    EnumWindows(look_at, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) Sleep(100);
  }
  if (search.found == nullptr) {
    std::puts("nenhum diálogo");
    return 1;
  }
  HWND owner = GetWindow(search.found, GW_OWNER);
  LONG_PTR extended = owner ? GetWindowLongPtrW(owner, GWL_EXSTYLE) : 0;
  wchar_t owner_title[256] = L"";
  if (owner) GetWindowTextW(owner, owner_title, 256);
  std::printf("dono: visível=%d topo=%d barra=%d título=%s\n", owner && IsWindowVisible(owner),
              (extended & WS_EX_TOPMOST) != 0, (extended & WS_EX_APPWINDOW) != 0,
              utf8(owner_title).c_str());
  std::fflush(stdout);
  Sleep(300);
  if (std::wstring(argv[2]) == L"choose" && argc > 3) {
    HWND edit = nullptr;
    EnumChildWindows(search.found, find_edit, reinterpret_cast<LPARAM>(&edit));
    if (edit == nullptr) {
      std::puts("sem campo de nome");
      return 1;
    }
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[3]));
    PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  } else {
    PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  }
  return 0;
}
