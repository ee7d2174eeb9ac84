// Opens the window module on a given address, as the program does, so that the
// module can be tested against a page of the test's own.
//
//   velmora_window_driver URL    exit 0 once the window has been closed
#include <cstdio>
#include <string>

#include "host/window_loader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: %s URL\n", argv[0]);
    return 2;
  }
  std::string error;
  velmora::host::WindowFacility* window = velmora::host::load_window_module(&error);
  velmora::host::WindowParams params{"Velmora", argv[1], 1200, 800, 800, 600};
  if (window == nullptr || !window->init(&error) || !window->create(params, &error) ||
      !window->run(std::nullopt, {}, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
