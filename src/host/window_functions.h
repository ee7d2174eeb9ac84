// The window's C functions (window/velmora_window.h) as the program reaches
// them: from the module opened at run time on Linux, linked in on Windows.
#pragma once

#include <string>

#include "window/velmora_window.h"

namespace velmora::host {

struct WindowFunctions {
  int (*api_version)();
  int (*init)(char* error, int error_size);
  int (*create)(const char* title, const char* url, int width, int height, int min_width,
                int min_height, char* error, int error_size);
  int (*run)(const char* icon_path, velmora_window_shown_fn shown, void* context, char* error,
             int error_size);
  void (*close)();
};

// The functions, unchecked, found at the first call; every later call gives
// the same result. nullptr with *error when there are none: "PATH: the
// loader's reason" for a module that cannot be opened, "módulo da janela não
// encontrado (PATHS)" when there is no module, "PATH: o módulo da janela não
// tem as funções esperadas". Safe from any thread.
const WindowFunctions* open_window_functions(std::string* error);

}  // namespace velmora::host
