#include <windows.h>

#include <exception>
#include <string>

#include "host/console.h"
#include "host/icon.h"
#include "host/windows_integration.h"
#include "util/paths.h"

namespace velmora::host {
namespace {

// The functions are looked up by name, so that a system without them (or a
// user32 without the pointer-sized variant) is told apart instead of failing
// to start.
using SetAppIdFn = HRESULT(WINAPI*)(PCWSTR);
using LoadImageFn = HANDLE(WINAPI*)(HINSTANCE, LPCWSTR, UINT, int, int, UINT);
using GetForegroundWindowFn = HWND(WINAPI*)();
using SetClassLongPtrFn = ULONG_PTR(WINAPI*)(HWND, int, LONG_PTR);
using SetClassLongFn = DWORD(WINAPI*)(HWND, int, LONG);
using SendMessageTimeoutFn = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM, UINT, UINT, PDWORD_PTR);

constexpr int kClassIconIndex = -14;  // GCLP_HICON, also GCL_HICON
// How long one WM_SETICON may wait for the window. The window may be another
// process's (the browser's, or whatever is in front) and hang: a plain
// SendMessage would then hang the start with it.
constexpr UINT kMessageTimeoutMs = 1000;

template <typename Fn>
Fn find(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

HMODULE system_library(const wchar_t* name) {
  HMODULE module = GetModuleHandleW(name);
  return module != nullptr ? module : LoadLibraryW(name);
}

}  // namespace

void definir_app_user_model_id() {
  auto set_app_id =
      find<SetAppIdFn>(system_library(L"shell32.dll"), "SetCurrentProcessExplicitAppUserModelID");
  if (set_app_id != nullptr) set_app_id(L"Brandvik.QuilletCreator");
}

bool definir_icone_windows(void* janela) {
  HMODULE user32 = system_library(L"user32.dll");
  auto load_image = find<LoadImageFn>(user32, "LoadImageW");
  auto foreground_window = find<GetForegroundWindowFn>(user32, "GetForegroundWindow");
  auto send_message = find<SendMessageTimeoutFn>(user32, "SendMessageTimeoutW");
  if (load_image == nullptr || foreground_window == nullptr || send_message == nullptr) {
    _safe_print(
        "⚠️  Funções de janela do Windows indisponíveis; o webview aplicará o ícone");
    return false;
  }
  try {
    std::optional<std::filesystem::path> icon = obter_caminho_icone();
    if (!icon || !is_ico_file(*icon)) {
      _safe_print("⚠️  Ícone .ico não encontrado para Windows");
      return false;
    }
    HANDLE handle =
        load_image(nullptr, icon->c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE);
    if (handle == nullptr) {
      _safe_print("⚠️  Falha ao carregar ícone");
      return false;
    }
    HWND window = janela != nullptr ? static_cast<HWND>(janela) : foreground_window();
    if (window == nullptr) return false;
    // The handle stays loaded for the life of the process: the class keeps
    // pointing at it. The class of another process's window stays as it is
    // (Windows refuses), which is passed over like any result here.
    if (auto set_long_ptr = find<SetClassLongPtrFn>(user32, "SetClassLongPtrW")) {
      set_long_ptr(window, kClassIconIndex, reinterpret_cast<LONG_PTR>(handle));
    } else if (auto set_long = find<SetClassLongFn>(user32, "SetClassLongW")) {
      set_long(window, kClassIconIndex, static_cast<LONG>(reinterpret_cast<LONG_PTR>(handle)));
    }
    for (WPARAM size : {ICON_SMALL, ICON_BIG}) {
      send_message(window, WM_SETICON, size, reinterpret_cast<LPARAM>(handle),
                   SMTO_NORMAL | SMTO_ABORTIFHUNG, kMessageTimeoutMs, nullptr);
    }
    _safe_print("✅ Ícone Windows definido:", path_to_utf8(*icon));
    return true;
  } catch (const std::exception& e) {
    _safe_print("⚠️  Erro ao definir ícone Windows (ignorado):", e.what());
    return false;
  }
}

void ceder_primeiro_plano() { AllowSetForegroundWindow(ASFW_ANY); }

}  // namespace velmora::host
