/*
 * Puts the window's C functions behind the WindowFacility interface. The loader obtains the
 * functions, compares their version with the one this program was built for, and only then wraps
 * them in an object. Each wrapped call lends the C side a text buffer and turns its integer result
 * into a bool and an error string.
 */
#include "host/window_loader.h"

#include <memory>

#include "host/module_loader.h"
#include "host/window_functions.h"
#include "util/paths.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;

constexpr int kErrorSize = 1024;

class FunctionWindow : public WindowFacility {
 public:
  explicit FunctionWindow(const WindowFunctions& f) : f_(f) {}

  bool init(std::string* error) override {
    // Starts empty so that check can tell whether the C side wrote a reason.
    char text[kErrorSize] = "";
    return check(f_.init(text, kErrorSize), text, error);
  }

  bool create(const WindowParams& p, std::string* error) override {
    char text[kErrorSize] = "";
    return check(f_.create(p.title.c_str(), p.url.c_str(), p.width, p.height, p.min_width,
                           p.min_height, text, kErrorSize),
                 text, error);
  }

  bool run(const std::optional<fs::path>& icon, const WindowShown& shown,
           std::string* error) override {
    char text[kErrorSize] = "";
    // The window speaks UTF-8, as every text of the program does.
    std::string icon_text = icon ? path_to_utf8(*icon) : std::string();
    // It captures nothing, so it converts to a plain C function pointer; the handler travels as
    // the context instead.
    auto call_shown = [](void* native_window, void* context) {
      const auto& handler = *static_cast<const WindowShown*>(context);
      if (handler) handler(native_window);
    };
    // A missing icon is passed as nullptr, not as an empty path. The const_cast only fits the void
    // pointer parameter, as call_shown reads the handler back as const.
    return check(f_.run(icon ? icon_text.c_str() : nullptr, call_shown,
                        const_cast<WindowShown*>(&shown), text, kErrorSize),
                 text, error);
  }

  void close() override { f_.close(); }

 private:
  // Zero means success; any other result fails, with a stock text when the buffer is still empty.
  static bool check(int result, const char* text, std::string* error) {
    if (result == 0) return true;
    if (error != nullptr) *error = text[0] != '\0' ? text : "falha sem descrição";
    return false;
  }

  WindowFunctions f_;
};

struct Loaded {
  std::unique_ptr<FunctionWindow> window;
  std::string error;
};

Loaded load() {
  Loaded loaded;
  const WindowFunctions* functions = open_window_functions(&loaded.error);
  if (functions == nullptr) return loaded;
  // The version is compared before any other function of the module is called.
  if (int version = functions->api_version(); version != VELMORA_WINDOW_API_VERSION) {
    loaded.error = incompatible_module_message("módulo da janela", version);
    return loaded;
  }
  loaded.window = std::make_unique<FunctionWindow>(*functions);
  return loaded;
}

}  // namespace

WindowFacility* load_window_module(std::string* error) {
  // Keeps the first result, so a failed load gives later callers the same error.
  static const Loaded loaded = load();
  if (!loaded.window && error != nullptr) *error = loaded.error;
  return loaded.window.get();
}

}  // namespace velmora::host
