#include "host/desktop_window.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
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
  explicit InterruptWatch(WindowFacility& window)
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

void run_window(WindowFacility& window, const std::optional<std::filesystem::path>& icon) {
  std::string error;
  InterruptWatch watch(window);
  // The Windows icon step acts on the window itself, so it waits until the
  // window is there.
  auto icon_step = [](void* native_window) { definir_icone_windows(native_window); };
  if (!window.run(icon, icon_step, &error)) throw std::runtime_error(error);
}

void open_browser_and_wait(const std::function<bool(const std::string&)>& open_browser) {
  _safe_print("🌐 Abrindo em navegador padrão...");
  open_browser(kAppUrl);
  while (SERVIDOR_RODANDO.load() && !INTERRUPTED.load()) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

// Stands in for a module that could not be loaded, so that the window start
// takes its ordinary failure path.
class MissingWindow : public WindowFacility {
 public:
  explicit MissingWindow(std::string error) : error_(std::move(error)) {}
  bool init(std::string* error) override { return fail(error); }
  bool create(const WindowParams&, std::string* error) override { return fail(error); }
  bool run(const std::optional<std::filesystem::path>&, const WindowShown&,
           std::string* error) override {
    return fail(error);
  }
  void close() override {}

 private:
  bool fail(std::string* error) const {
    *error = error_;
    return false;
  }
  std::string error_;
};

}  // namespace

bool decidir_webview_disponivel() {
  std::string error;
  WindowFacility* window = window_display_present() ? load_window_module(&error) : nullptr;
  if (window == nullptr || !window->init(&error)) {
    _safe_print("⚠️  webview não disponível. Usando navegador padrão.");
    return false;
  }
  return true;
}

WindowEnd iniciar_navegador_embutido(WindowFacility& window,
                                     const std::function<bool(const std::string&)>& open_browser) {
  // The loop returns for a closed window and for an interrupt alike.
  auto ended = [] { return INTERRUPTED.load() ? WindowEnd::kInterrupted : WindowEnd::kClosed; };
  try {
    _safe_print("🚀 Iniciando navegador embutido...");
    std::string error;
    if (!window.create(kWindowParams, &error)) throw std::runtime_error(error);
    WEBVIEW_WINDOW = true;
    std::optional<std::filesystem::path> icon = obter_caminho_icone();
    if (!icon) {
      run_window(window, std::nullopt);
      return ended();
    }
    try {
      run_window(window, icon);
      // Only a window the user closed had its icon shown to the end.
      if (ended() == WindowEnd::kClosed) {
        _safe_print("✅ Ícone configurado pela inicialização do webview");
      }
    } catch (const std::exception& e) {
      _safe_print("⚠️  Tentativa de ícone falhou:", e.what());
      run_window(window, std::nullopt);
    }
    return ended();
  } catch (const std::exception& e) {
    _safe_print("❌ Erro ao iniciar navegador embutido:", e.what());
    open_browser_and_wait(open_browser);
    return WindowEnd::kFallback;
  }
}

WindowEnd iniciar_navegador_embutido() {
  std::string error;
  WindowFacility* window = load_window_module(&error);
  if (window == nullptr) {
    MissingWindow missing(error);
    return iniciar_navegador_embutido(missing, abrir_navegador_padrao);
  }
  return iniciar_navegador_embutido(*window, abrir_navegador_padrao);
}

bool fechar_janela(std::string* error) {
  WindowFacility* window = load_window_module(error);
  if (window == nullptr) return false;
  window->close();
  return true;
}

}  // namespace velmora::host
