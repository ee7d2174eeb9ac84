// Stands in for Microsoft Edge or Google Chrome in the Windows tests under
// Wine, where neither runs: registered under App Paths in the test's own
// prefix, it is what the program starts as its window. It writes what it
// sees, one UTF-8 line at a time, to the file that VELMORA_STAND_IN_LOG names:
//
//   start PID           it started (its Windows process id)
//   arg TEXT            each argument after its own name, as Windows split them
//   title TEXT          its window is made, titled with its --app page's
//                       <title>; it is shown right after this line
//   icon SIZE           WM_SETICON with an icon: SIZE 0 small, 1 big
//   user-close          the file named by the log's name and ".close" appeared:
//                       it does what its close button does, as a user would
//   close               WM_CLOSE reached its window; it ends with status 0
//   timeout             nothing closed it within 120 s; it ends with status 3
//
// Built with MinGW-w64 for Windows by tests/windows/e2e, with the program's
// own UTF-8 conversion.
#include <windows.h>

#include <shellapi.h>
#include <winhttp.h>

#include <string>

#include "platform/wide_text.h"

namespace {

using velmora::narrow;
using velmora::widen;

constexpr UINT_PTR kTimeoutTimer = 1;
constexpr UINT kTimeoutMs = 120000;
constexpr int kTimedOut = 3;
constexpr UINT_PTR kUserTimer = 2;
constexpr UINT kUserPollMs = 100;

std::wstring log_path() {
  wchar_t path[MAX_PATH * 4];
  DWORD n = GetEnvironmentVariableW(L"VELMORA_STAND_IN_LOG", path, MAX_PATH * 4);
  if (n == 0 || n >= MAX_PATH * 4) return {};
  return path;
}

// Opened for each line, so that the test reads every line as soon as it is
// written and a process killed from outside loses none.
void record(const std::string& line) {
  std::wstring path = log_path();
  if (path.empty()) return;
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

// The body of the page at `url`, redirects followed; empty when it cannot be had.
std::string fetch(const std::wstring& url) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  wchar_t host[256] = L"";
  wchar_t path[2048] = L"";
  parts.lpszHostName = host;
  parts.dwHostNameLength = 256;
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = 2048;
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return {};
  std::string body;
  HINTERNET session = WinHttpOpen(L"stand-in-browser", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  HINTERNET connection = session ? WinHttpConnect(session, host, parts.nPort, 0) : nullptr;
  HINTERNET request = connection
                          ? WinHttpOpenRequest(connection, L"GET", path[0] ? path : L"/", nullptr,
                                               WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0)
                          : nullptr;
  if (request &&
      WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                         0) &&
      WinHttpReceiveResponse(request, nullptr)) {
    char buffer[8192];
    DWORD n = 0;
    while (WinHttpReadData(request, buffer, sizeof buffer, &n) && n > 0) body.append(buffer, n);
  }
  for (HINTERNET handle : {request, connection, session}) {
    if (handle) WinHttpCloseHandle(handle);
  }
  return body;
}

std::string page_title(const std::string& page) {
  std::size_t open = page.find("<title>");
  std::size_t close = page.find("</title>");
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  return page.substr(open + 7, close - open - 7);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SETICON:
      if (lparam != 0) record("icon " + std::to_string(wparam));
      break;
    case WM_CLOSE:
      record("close");
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_TIMER:
      if (wparam == kTimeoutTimer) {
        record("timeout");
        ExitProcess(kTimedOut);
      }
      if (wparam == kUserTimer &&
          GetFileAttributesW((log_path() + L".close").c_str()) != INVALID_FILE_ATTRIBUTES) {
        KillTimer(window, kUserTimer);
        record("user-close");
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  record("start " + std::to_string(GetCurrentProcessId()));
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::wstring app;
  int width = 800;
  int height = 600;
  for (int i = 1; i < count; ++i) {
    std::wstring argument = argv[i];
    record("arg " + narrow(argument));
    if (argument.rfind(L"--app=", 0) == 0) app = argument.substr(6);
    if (argument.rfind(L"--window-size=", 0) == 0) {
      swscanf(argument.c_str() + 14, L"%d,%d", &width, &height);
    }
  }
  LocalFree(argv);

  std::string title = app.empty() ? std::string() : page_title(fetch(app));
  WNDCLASSW type{};
  type.lpfnWndProc = window_procedure;
  type.hInstance = instance;
  type.lpszClassName = L"VelmoraStandInBrowser";
  RegisterClassW(&type);
  HWND window = CreateWindowExW(0, type.lpszClassName, widen(title).c_str(), WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, CW_USEDEFAULT, width, height, nullptr, nullptr,
                                instance, nullptr);
  if (window == nullptr) {
    record("no-window " + std::to_string(GetLastError()));
    return 1;
  }
  SetTimer(window, kTimeoutTimer, kTimeoutMs, nullptr);
  SetTimer(window, kUserTimer, kUserPollMs, nullptr);
  // Written before the window can be seen, so that whatever the program does
  // to the window it sees comes after this line.
  record("title " + title);
  ShowWindow(window, SW_SHOW);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
