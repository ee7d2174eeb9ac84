#include "host/desktop_window.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "host/browser.h"
#include "host/console.h"
#include "host/icon.h"
#include "host/process_state.h"
#include "host/window_display.h"
#include "host/windows_integration.h"

namespace velmora::host {
namespace {

const WindowParams kWindowParams{
    .title = "Velmora",
    .url = kAppUrl,
    .width = 1200,
    .height = 800,
    .min_width = 800,
    .min_height = 600,
};

// Closes the window when a console interrupt arrives while the event loop
// holds the main thread, so that the run returns and the interrupt is handled
// like one anywhere else. Lives for one run of the loop.
class InterruptWatch {
 public:
  explicit InterruptWatch(const WindowModule& window)
      : thread_([this, &window] {
          std::unique_lock lock(mutex_);
          while (!done_) {
            if (INTERRUPTED.load()) {
              window.close();
              return;
            }
            wake_.wait_for(lock, std::chrono::milliseconds(100));
          }
        }) {}

  ~InterruptWatch() {
    {
      std::lock_guard lock(mutex_);  // guards done_
      done_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

Status run_window(const WindowModule& window, const std::optional<std::filesystem::path>& icon) {
  InterruptWatch watch(window);
  // The Windows icon step acts on the window itself, so it waits until the
  // window is there.
  auto icon_step = [](void* native_window) { definir_icone_windows(native_window); };
  return window.run(icon, icon_step);
}

// Creates the window and runs it to its end, with the icon when there is one
// and, when the icon makes the run fail, once more without it. The error that
// kept the window from running.
Status create_and_run(const WindowModule& window) {
  if (Status created = window.create(kWindowParams); !created) return created;
  WEBVIEW_WINDOW = true;
  std::optional<std::filesystem::path> icon = obter_caminho_icone();
  if (!icon) return run_window(window, std::nullopt);
  Status with_icon = run_window(window, icon);
  if (!with_icon) {
    _safe_print("⚠️  Tentativa de ícone falhou:", with_icon.error().text());
    return run_window(window, std::nullopt);
  }
  // Only a window the user closed had its icon shown to the end.
  if (!INTERRUPTED.load()) _safe_print("✅ Ícone configurado pela inicialização do webview");
  return with_icon;
}

void open_browser_and_wait(const std::function<bool(const std::string&)>& open_browser) {
  _safe_print("🌐 Abrindo em navegador padrão...");
  open_browser(kAppUrl);
  while (SERVIDOR_RODANDO.load() && !INTERRUPTED.load()) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

// The window start for the window as it was loaded: a module that could not
// be loaded takes the start's ordinary failure path.
WindowEnd start_window(const Result<const WindowModule*>& window,
                       const std::function<bool(const std::string&)>& open_browser) {
  _safe_print("🚀 Iniciando navegador embutido...");
  Status ran = window ? Status() : Status(window.error());
  if (ran) {
    try {
      ran = create_and_run(**window);
    } catch (const std::exception& e) {
      ran = Error(ErrorKind::kSystem, e.what());
    }
  }
  if (ran) {
    // The loop returns for a closed window and for an interrupt alike.
    return INTERRUPTED.load() ? WindowEnd::kInterrupted : WindowEnd::kClosed;
  }
  _safe_print("❌ Erro ao iniciar navegador embutido:", ran.error().text());
  open_browser_and_wait(open_browser);
  return WindowEnd::kFallback;
}

}  // namespace

bool decidir_webview_disponivel() {
  // Without a display the module is not even loaded.
  bool usable = false;
  if (window_display_present()) {
    const Result<const WindowModule*>& window = window_module().get();
    usable = window && (*window)->init();
  }
  if (!usable) _safe_print("⚠️  webview não disponível. Usando navegador padrão.");
  return usable;
}

WindowEnd iniciar_navegador_embutido(const WindowModule& window,
                                     const std::function<bool(const std::string&)>& open_browser) {
  return start_window(&window, open_browser);
}

WindowEnd iniciar_navegador_embutido() {
  return start_window(window_module().get(), abrir_navegador_padrao);
}

void trazer_para_frente() {
  if (WEBVIEW_WINDOW) {
    const Result<const WindowModule*>& window = window_module().get();
    if (window && (*window)->present != nullptr) {
      _safe_print("🪟 O Velmora foi aberto de novo: janela trazida para a frente");
      (*window)->present();
      return;
    }
  }
  _safe_print("🌐 O Velmora foi aberto de novo: abrindo em navegador padrão...");
  abrir_navegador_padrao(kAppUrl);
}

Status fechar_janela() {
  const Result<const WindowModule*>& window = window_module().get();
  if (!window) return window.error();
  (*window)->close();
  return Status();
}

}  // namespace velmora::host
