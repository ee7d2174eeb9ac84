#include "host/window_loader.h"

#include <memory>

#include "host/program_module.h"
#include "util/paths.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;

constexpr char kModuleName[] = "velmora-window";
// Where a build puts the module, below the program's own folder.
constexpr char kBuildDir[] = "src/window";
constexpr int kApiVersion = 1;  // VELMORA_WINDOW_API_VERSION of the module's header
constexpr int kErrorSize = 1024;

// The module's functions as its C header declares them.
using ApiVersionFn = int (*)();
using InitFn = int (*)(char*, int);
using CreateFn = int (*)(const char*, const char*, int, int, int, int, char*, int);
using RunFn = int (*)(const char*, char*, int);
using CloseFn = void (*)();

class ModuleWindow : public WindowFacility {
 public:
  static std::unique_ptr<ModuleWindow> load(std::unique_ptr<DynamicLibrary> library,
                                            std::string* error) {
    auto window = std::unique_ptr<ModuleWindow>(new ModuleWindow);
    auto version = reinterpret_cast<ApiVersionFn>(library->symbol("velmora_window_api_version"));
    window->init_ = reinterpret_cast<InitFn>(library->symbol("velmora_window_init"));
    window->create_ = reinterpret_cast<CreateFn>(library->symbol("velmora_window_create"));
    window->run_ = reinterpret_cast<RunFn>(library->symbol("velmora_window_run"));
    window->close_ = reinterpret_cast<CloseFn>(library->symbol("velmora_window_close"));
    if (version == nullptr || !window->init_ || !window->create_ || !window->run_ ||
        !window->close_) {
      *error = "o módulo da janela não tem as funções esperadas";
      return nullptr;
    }
    if (version() != kApiVersion) {
      *error = "versão do módulo da janela incompatível: " + std::to_string(version());
      return nullptr;
    }
    window->library_ = std::move(library);
    return window;
  }

  bool init(std::string* error) override {
    char text[kErrorSize] = "";
    return check(init_(text, kErrorSize), text, error);
  }

  bool create(const WindowParams& p, std::string* error) override {
    char text[kErrorSize] = "";
    return check(create_(p.title.c_str(), p.url.c_str(), p.width, p.height, p.min_width,
                         p.min_height, text, kErrorSize),
                 text, error);
  }

  bool run(const std::optional<fs::path>& icon, std::string* error) override {
    char text[kErrorSize] = "";
    // The module speaks UTF-8, as every text of the program does.
    std::string icon_text = icon ? path_to_utf8(*icon) : std::string();
    return check(run_(icon ? icon_text.c_str() : nullptr, text, kErrorSize), text, error);
  }

  void close() override { close_(); }

 private:
  ModuleWindow() = default;

  static bool check(int result, const char* text, std::string* error) {
    if (result == 0) return true;
    if (error != nullptr) *error = text[0] != '\0' ? text : "falha sem descrição";
    return false;
  }

  std::unique_ptr<DynamicLibrary> library_;
  InitFn init_ = nullptr;
  CreateFn create_ = nullptr;
  RunFn run_ = nullptr;
  CloseFn close_ = nullptr;
};

struct Loaded {
  std::unique_ptr<ModuleWindow> window;
  std::string error;
};

Loaded load_first_candidate() {
  Loaded loaded;
  OpenedModule opened = open_program_module(kModuleName, kBuildDir, "módulo da janela");
  if (!opened.library) {
    loaded.error = opened.error;
    return loaded;
  }
  std::string error;
  loaded.window = ModuleWindow::load(std::move(opened.library), &error);
  if (!loaded.window) loaded.error = path_to_utf8(opened.path) + ": " + error;
  return loaded;
}

}  // namespace

std::vector<fs::path> window_module_candidates(const fs::path& executable) {
  return program_module_candidates(executable, kModuleName, kBuildDir);
}

WindowFacility* load_window_module(std::string* error) {
  static const Loaded loaded = load_first_candidate();
  if (!loaded.window && error != nullptr) *error = loaded.error;
  return loaded.window.get();
}

}  // namespace velmora::host
