/*
 * Adapts the window's C functions to the WindowModule table. window_module_over stores the
 * functions and fills the table, whose calls then go through the stored copy, with integer results
 * and error buffers turned into a Status. The copy is a file-level variable because the table
 * holds plain function pointers, which carry no state.
 */
#include "host/window_module.h"

#include "util/paths.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;

constexpr int kErrorSize = 1024;

// Set once, by window_module_over, before the table is handed out.
WindowFunctions c_functions{};
WindowModule table{};

Status outcome(int result, const char* text) {
  // The callers' buffers start empty, so an empty text after a failure means that no reason was
  // written.
  if (result == 0) return Status();
  return Error(ErrorKind::kSystem, text[0] != '\0' ? text : "falha sem descrição");
}

Status start() { return Status(); }

Status init() {
  char text[kErrorSize] = "";
  return outcome(c_functions.init(text, kErrorSize), text);
}

Status create(const WindowParams& p) {
  char text[kErrorSize] = "";
  return outcome(c_functions.create(p.title.c_str(), p.url.c_str(), p.width, p.height, p.min_width,
                                    p.min_height, text, kErrorSize),
                 text);
}

Status run(const std::optional<fs::path>& icon, const WindowShown& shown) {
  char text[kErrorSize] = "";
  // The window speaks UTF-8, as every text of the program does.
  std::string icon_text = icon ? path_to_utf8(*icon) : std::string();
  // Without captures the lambda converts to a C callback pointer, so the handler has to arrive
  // through `context`.
  auto call_shown = [](void* native_window, void* context) {
    const auto& handler = *static_cast<const WindowShown*>(context);
    if (handler) handler(native_window);
  };
  return outcome(c_functions.run(icon ? icon_text.c_str() : nullptr, call_shown,
                                 const_cast<WindowShown*>(&shown), text, kErrorSize),
                 text);
}

void close() { c_functions.close(); }

void present() { c_functions.present(); }

}  // namespace

const WindowModule* window_module_over(const WindowFunctions& functions) {
  // Copied, as the caller's structure may be a local or a temporary.
  c_functions = functions;
  table = WindowModule{functions.api_version(), start, init, create, run, close, present};
  return &table;
}

}  // namespace velmora::host
