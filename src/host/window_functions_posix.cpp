/*
 * Opens the window module at run time and looks up its five C functions by name. The outcome, good
 * or bad, is kept for the life of the process, and callers receive a pointer into it.
 */
#include <memory>

#include "host/program_module.h"
#include "host/window_functions.h"
#include "util/paths.h"

namespace velmora::host {
namespace {

constexpr char kModuleName[] = "velmora-window";
// Where a build puts the module, below the program's own folder.
constexpr char kBuildDir[] = "src/window";

// A null library marks failure, and then error holds the reason.
struct Opened {
  std::unique_ptr<DynamicLibrary> library;  // kept open: the functions point into it
  WindowFunctions functions{};
  std::string error;
};

// The caller must ask for the exact type of the exported function, since the cast checks nothing.
template <typename Fn>
Fn find(const DynamicLibrary& library, const char* name) {
  return reinterpret_cast<Fn>(library.symbol(name));
}

Opened open_module() {
  Opened opened;
  OpenedModule module = open_program_module(kModuleName, kBuildDir, "módulo da janela");
  if (!module.library) {
    opened.error = module.error;
    return opened;
  }
  const DynamicLibrary& library = *module.library;
  WindowFunctions& f = opened.functions;
  f.api_version = find<decltype(f.api_version)>(library, "velmora_window_api_version");
  f.init = find<decltype(f.init)>(library, "velmora_window_init");
  f.create = find<decltype(f.create)>(library, "velmora_window_create");
  f.run = find<decltype(f.run)>(library, "velmora_window_run");
  f.close = find<decltype(f.close)>(library, "velmora_window_close");
  if (!f.api_version || !f.init || !f.create || !f.run || !f.close) {
    opened.error = path_to_utf8(module.path) + ": o módulo da janela não tem as funções esperadas";
    // Returns with opened.library still null, so the pointers already filled in are never handed
    // out.
    return opened;
  }
  opened.library = std::move(module.library);
  return opened;
}

}  // namespace

const WindowFunctions* open_window_functions(std::string* error) {
  // Initialised once even when threads race for it; a failure is remembered too and not tried
  // again.
  static const Opened opened = open_module();
  if (!opened.library) {
    if (error != nullptr) *error = opened.error;
    return nullptr;
  }
  return &opened.functions;
}

}  // namespace velmora::host
