#include "host/program_module.h"

#include <mutex>
#include <system_error>

#include "platform/executable_path.h"
#include "util/paths.h"

// Where installed modules lie below the installation prefix; set by the build.
#ifndef VELMORA_INSTALL_LIBDIR
#define VELMORA_INSTALL_LIBDIR "lib"
#endif

namespace velmora::host {

namespace fs = std::filesystem;

std::vector<fs::path> program_module_candidates(const fs::path& executable, std::string_view name,
                                                const fs::path& build_dir) {
  const fs::path dir = executable.parent_path();
  const std::string file = shared_library_file_name(name);
  std::vector<fs::path> candidates{dir / ".." / VELMORA_INSTALL_LIBDIR / "velmora" / file};
  if (!build_dir.empty()) candidates.push_back(dir / build_dir / file);
  candidates.push_back(dir / file);
  return candidates;
}

OpenedModule open_program_module(std::string_view name, const fs::path& build_dir,
                                 std::string_view what) {
  OpenedModule opened;
  const fs::path executable = executable_path();
  if (executable.empty()) {
    opened.error = "caminho do programa desconhecido";
    return opened;
  }
  std::string tried;
  for (const fs::path& candidate : program_module_candidates(executable, name, build_dir)) {
    std::error_code ec;
    if (!fs::exists(candidate, ec)) {
      tried += (tried.empty() ? "" : ", ") + path_to_utf8(candidate);
      continue;
    }
    // The first module found is the one meant for this program; an older copy
    // elsewhere would only hide why this one failed.
    opened.path = candidate;
    std::string error;
    opened.library = DynamicLibrary::open(candidate, &error);
    if (!opened.library) opened.error = path_to_utf8(candidate) + ": " + error;
    return opened;
  }
  opened.error = std::string(what) + " não encontrado (" + tried + ")";
  return opened;
}

void* program_module_entry(std::string_view name, const std::string& entry,
                           std::string_view what, std::string* error) {
  OpenedModule opened = open_program_module(name, {}, what);
  if (!opened.library) {
    *error = opened.error;
    return nullptr;
  }
  void* function = opened.library->symbol(entry);
  if (function == nullptr) {
    *error = path_to_utf8(opened.path) + ": o " + std::string(what) + " não tem a função esperada";
    return nullptr;
  }
  // Never closed, not even at exit: a module's libraries, once started, may
  // keep threads and state that cannot outlive their code.
  static std::mutex mutex;
  static auto* kept = new std::vector<std::unique_ptr<DynamicLibrary>>;
  std::lock_guard lock(mutex);
  kept->push_back(std::move(opened.library));
  return function;
}

}  // namespace velmora::host
