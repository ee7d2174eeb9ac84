#include "host/folders.h"

namespace velmora::host {
namespace {
Folders& current() {
  static Folders folders;
  return folders;
}
}  // namespace

const Folders& folders() { return current(); }
void set_folders(Folders folders) { current() = std::move(folders); }

}  // namespace velmora::host
