// The desktop window on Windows: Microsoft Edge or Google Chrome in its
// application mode, started as a browser process of the window's own (its own
// profile folder) inside a job object that ends it with the program.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/environment.h"
#include "platform/wide_text.h"
#include "util/paths.h"
#include "util/result.h"
#include "window/app_browser.h"
#include "window/velmora_window.h"
#include "window/window_error.h"

namespace {

namespace fs = std::filesystem;
using velmora::Error;
using velmora::ErrorKind;
using velmora::narrow;
using velmora::path_from_utf8;
using velmora::path_to_utf8;
using velmora::Result;
using velmora::widen;
using velmora::window::AppPathsKey;
using velmora::window::fail;

constexpr wchar_t kAppPaths[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
// Below the user's local app-data folder (%LOCALAPPDATA%).
constexpr wchar_t kProfileRoot[] = L"QuilletCreator\\janela";
// One numbered profile folder per program running at the same time, so that a
// second program gets a browser of its own instead of a window in the first
// one's browser.
constexpr int kProfileSlots = 16;
constexpr wchar_t kProfileLock[] = L"velmora.lock";
// How often the run looks for the browser's window until it is there.
constexpr DWORD kWindowPollMs = 100;
// How long the browser has to close its windows when asked before it is ended.
constexpr DWORD kCloseWaitMs = 5000;
// How long one WM_SETICON may wait for the browser's window.
constexpr UINT kMessageTimeoutMs = 1000;

std::string code_text(DWORD code) { return "(erro " + std::to_string(code) + ")"; }

// "`what` (erro CODE)", keeping the code of the system call that failed.
Error system_call_failure(const std::string& what, DWORD code) {
  return Error(ErrorKind::kSystem, what + " " + code_text(code),
               std::error_code(static_cast<int>(code), std::system_category()));
}

// The default value of an App Paths key. Per machine a browser may be
// registered in the 64-bit view of the registry or, as 32-bit installers do,
// in the 32-bit one.
std::optional<std::string> read_app_paths(const AppPathsKey& key) {
  const std::wstring subkey = kAppPaths + widen(key.executable);
  const bool per_user = key.root == AppPathsKey::Root::kCurrentUser;
  const std::vector<REGSAM> views =
      per_user ? std::vector<REGSAM>{0} : std::vector<REGSAM>{KEY_WOW64_64KEY, KEY_WOW64_32KEY};
  for (REGSAM view : views) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(per_user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, subkey.c_str(), 0,
                      KEY_QUERY_VALUE | view, &handle) != ERROR_SUCCESS) {
      continue;
    }
    // RRF_RT_REG_SZ takes REG_EXPAND_SZ values too, expanded, which can take
    // more room than the first answer said.
    std::wstring value(MAX_PATH, L'\0');
    LSTATUS status = ERROR_MORE_DATA;
    for (int attempt = 0; attempt < 4 && status == ERROR_MORE_DATA; ++attempt) {
      DWORD bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
      status = RegGetValueW(handle, nullptr, nullptr, RRF_RT_REG_SZ, nullptr, value.data(), &bytes);
      if (status == ERROR_MORE_DATA) value.resize(bytes / sizeof(wchar_t) + 1);
    }
    RegCloseKey(handle);
    if (status == ERROR_SUCCESS) return narrow(value.c_str());
  }
  return std::nullopt;
}

// Claims the first numbered profile folder that no other running program
// holds: its lock file stays open, shared with nobody, until this process
// ends. An error when no folder can be made or all are taken.
Result<fs::path> claim_profile() {
  std::optional<fs::path> base = velmora::known_folder(velmora::KnownFolder::kLocalAppData);
  if (!base) {
    return Error(ErrorKind::kNotFound,
                 "pasta de dados locais do usuário (LOCALAPPDATA) desconhecida");
  }
  const fs::path root = *base / kProfileRoot;
  for (int slot = 1; slot <= kProfileSlots; ++slot) {
    fs::path folder = root / std::to_wstring(slot);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
      return system_call_failure(
          "não foi possível criar a pasta de perfil da janela " + path_to_utf8(folder),
          static_cast<DWORD>(ec.value()));
    }
    HANDLE lock = CreateFileW((folder / kProfileLock).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (lock != INVALID_HANDLE_VALUE) return folder;
    DWORD code = GetLastError();
    if (code != ERROR_SHARING_VIOLATION) {
      return system_call_failure(
          "não foi possível usar a pasta de perfil da janela " + path_to_utf8(folder), code);
    }
  }
  return Error(ErrorKind::kSystem,
               "as pastas de perfil da janela em " + path_to_utf8(root) + " estão todas em uso");
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The icon of the file at `path`: an .ico file, or a PNG image, which icon
// resources may hold as they are. nullptr when it is neither.
HICON load_icon(const fs::path& path) {
  auto icon = static_cast<HICON>(
      LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
  if (icon != nullptr) return icon;
  std::string bytes = read_bytes(path);
  static const std::string kPngSignature = "\x89PNG\r\n\x1a\n";
  if (bytes.compare(0, kPngSignature.size(), kPngSignature) != 0) return nullptr;
  return CreateIconFromResourceEx(reinterpret_cast<PBYTE>(bytes.data()),
                                  static_cast<DWORD>(bytes.size()), TRUE, 0x00030000, 0, 0,
                                  LR_DEFAULTCOLOR);
}

// The browser process of the window. Its handles stay open for the life of
// the program; closing the job's last handle, which the system does when the
// program ends in any way, ends every process in it.
struct Browser {
  HANDLE job = nullptr;
  HANDLE process = nullptr;
  DWORD id = 0;
};

Result<Browser> start_browser(const fs::path& executable,
                              const std::vector<std::string>& arguments) {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job == nullptr ||
      !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    Error failure = system_call_failure("não foi possível criar o grupo de processos da janela",
                                        GetLastError());
    if (job != nullptr) CloseHandle(job);
    return failure;
  }
  std::vector<std::string> argv{path_to_utf8(executable)};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::wstring command_line = widen(velmora::window::windows_command_line(argv));
  const std::wstring folder = executable.parent_path().wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // Started suspended, so that it is in the job before it can start anything
  // of its own. It inherits no handle of the program and never writes into
  // the program's console, nor hears its Ctrl+C: the program closes the
  // window itself.
  if (!CreateProcessW(executable.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                      CREATE_SUSPENDED | DETACHED_PROCESS, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
    Error failure = system_call_failure(
        "não foi possível iniciar o navegador " + path_to_utf8(executable), GetLastError());
    CloseHandle(job);
    return failure;
  }
  if (!AssignProcessToJobObject(job, info.hProcess)) {
    Error failure = system_call_failure(
        "não foi possível pôr o navegador no grupo de processos da janela", GetLastError());
    TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    CloseHandle(job);
    return failure;
  }
  ResumeThread(info.hThread);
  CloseHandle(info.hThread);
  return Browser{job, info.hProcess, info.dwProcessId};
}

bool is_browser_window(HWND window, DWORD process_id) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  return owner == process_id && IsWindowVisible(window) && GetWindow(window, GW_OWNER) == nullptr;
}

// The browser's first visible top-level window, or nullptr while it has none.
HWND find_browser_window(DWORD process_id) {
  struct Search {
    DWORD process_id;
    HWND found;
  } search{process_id, nullptr};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if (!is_browser_window(window, s->process_id)) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void ask_browser_windows_to_close(DWORD process_id) {
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        if (is_browser_window(window, static_cast<DWORD>(data))) {
          PostMessageW(window, WM_CLOSE, 0, 0);
        }
        return TRUE;
      },
      static_cast<LPARAM>(process_id));
}

void bring_browser_windows_forward(DWORD process_id) {
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        if (is_browser_window(window, static_cast<DWORD>(data))) {
          if (IsIconic(window)) ShowWindowAsync(window, SW_RESTORE);
          // Allowed because the program started again, which the user just
          // started, let this one take the foreground (AllowSetForegroundWindow).
          SetForegroundWindow(window);
        }
        return TRUE;
      },
      static_cast<LPARAM>(process_id));
}

void set_window_icon(HWND window, HICON icon) {
  for (WPARAM size : {ICON_SMALL, ICON_BIG}) {
    SendMessageTimeoutW(window, WM_SETICON, size, reinterpret_cast<LPARAM>(icon),
                        SMTO_NORMAL | SMTO_ABORTIFHUNG, kMessageTimeoutMs, nullptr);
  }
}

// The one window. init, create and run are called on the main thread; close
// on any thread.
struct AppWindow {
  // Set by init.
  bool init_done = false;
  int init_result = -1;
  std::string init_error;
  fs::path browser;
  fs::path profile;
  // Set by create and run.
  bool created = false;
  bool ended = false;  // the browser has run and ended: there is no window any more
  std::string url;
  int width = 0;
  int height = 0;

  std::mutex mutex;  // guards close_requested and running
  bool close_requested = false;
  Browser running;
};

// Never destroyed: close may still be called while the process ends.
AppWindow& app_window() {
  static auto* window = new AppWindow;
  return *window;
}

}  // namespace

extern "C" {

int velmora_window_api_version(void) { return VELMORA_WINDOW_API_VERSION; }

int velmora_window_init(char* error, int error_size) {
  AppWindow& w = app_window();
  if (!w.init_done) {
    w.init_done = true;
    std::error_code ec;
    std::optional<fs::path> browser = velmora::window::find_app_browser(
        read_app_paths, [&ec](const fs::path& path) { return fs::is_regular_file(path, ec); });
    if (!browser) {
      w.init_error = "nem o Microsoft Edge nem o Google Chrome está registrado (App Paths)";
    } else if (Result<fs::path> profile = claim_profile(); !profile) {
      w.init_error = profile.error().text();
    } else {
      w.profile = *profile;
      w.browser = *browser;
      w.init_result = 0;
    }
  }
  if (w.init_result != 0) return fail(error, error_size, w.init_error);
  return 0;
}

int velmora_window_create(const char*, const char* url, int width, int height, int, int,
                          char* error, int error_size) {
  AppWindow& w = app_window();
  if (w.init_result != 0) return fail(error, error_size, "a tela não foi iniciada");
  if (w.created) return fail(error, error_size, "a janela já existe");
  // The browser titles the window with the page's own title and keeps no
  // minimum size of another program's.
  w.created = true;
  w.url = url;
  w.width = width;
  w.height = height;
  return 0;
}

int velmora_window_run(const char* icon_path, velmora_window_shown_fn shown, void* context,
                       char* error, int error_size) {
  AppWindow& w = app_window();
  if (!w.created || w.ended) return fail(error, error_size, "a janela não existe");
  HICON icon = nullptr;  // kept for the life of the program: the window shows it
  if (icon_path != nullptr) {
    icon = load_icon(path_from_utf8(icon_path));
    if (icon == nullptr) {
      return fail(error, error_size, std::string(icon_path) + " não serve como ícone");
    }
  }
  Browser browser;
  {
    std::lock_guard lock(w.mutex);
    if (w.close_requested) {
      w.ended = true;
      return 0;
    }
    Result<Browser> started = start_browser(
        w.browser, velmora::window::app_mode_arguments(w.url, w.profile, w.width, w.height));
    if (!started) return fail(error, error_size, started.error().text());
    w.running = *started;
    browser = w.running;
  }
  HWND window = nullptr;
  while (WaitForSingleObject(browser.process, window != nullptr ? INFINITE : kWindowPollMs) ==
         WAIT_TIMEOUT) {
    if (window != nullptr) continue;
    window = find_browser_window(browser.id);
    if (window == nullptr) continue;
    if (icon != nullptr) set_window_icon(window, icon);
    if (shown != nullptr) shown(window, context);
  }
  bool asked_to_close = false;
  {
    std::lock_guard lock(w.mutex);
    asked_to_close = w.close_requested;
  }
  if (window == nullptr && !asked_to_close) {
    // The window never came, so a later run may try again.
    DWORD code = 0;
    GetExitCodeProcess(browser.process, &code);
    return fail(error, error_size,
                "o navegador " + path_to_utf8(w.browser) + " terminou sem abrir a janela (código " +
                    std::to_string(code) + ")");
  }
  w.ended = true;
  return 0;
}

void velmora_window_close(void) {
  AppWindow& w = app_window();
  Browser browser;
  {
    std::lock_guard lock(w.mutex);
    w.close_requested = true;
    browser = w.running;
  }
  if (browser.process == nullptr) return;
  if (WaitForSingleObject(browser.process, 0) == WAIT_TIMEOUT) {
    ask_browser_windows_to_close(browser.id);
    WaitForSingleObject(browser.process, kCloseWaitMs);
  }
  // Also what the browser left behind (helper processes), or all of it when
  // it did not close in time.
  TerminateJobObject(browser.job, 0);
  WaitForSingleObject(browser.process, kCloseWaitMs);
}

void velmora_window_present(void) {
  AppWindow& w = app_window();
  Browser browser;
  {
    std::lock_guard lock(w.mutex);
    browser = w.running;
  }
  if (browser.process == nullptr || WaitForSingleObject(browser.process, 0) != WAIT_TIMEOUT) return;
  bring_browser_windows_forward(browser.id);
}

}  // extern "C"
