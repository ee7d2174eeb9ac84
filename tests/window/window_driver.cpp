// Opens the window module on a given address, as the program does, so that the
// module can be tested against a page of the test's own.
//
//   velmora_window_driver URL    exit 0 once the window has been closed
#include <cstdio>
#include <string>

#include "host/window_module.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: %s URL\n", argv[0]);
    return 2;
  }
  const velmora::Result<const velmora::host::WindowModule*>& window =
      velmora::host::window_module().get();
  velmora::host::WindowParams params{"Velmora", argv[1], 1200, 800, 800, 600};
  velmora::Status ran = window ? (*window)->init() : velmora::Status(window.error());
  if (ran) ran = (*window)->create(params);
  if (ran) ran = (*window)->run(std::nullopt, {});
  if (!ran) {
    std::fprintf(stderr, "%s\n", ran.error().text().c_str());
    return 1;
  }
  return 0;
}
