#include "host/program_module.h"

#include <memory>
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

namespace {

struct OpenedModule {
  std::unique_ptr<DynamicLibrary> library;
  fs::path path;  // the file opened
};

// Opens the first candidate of module `name` that exists.
Result<OpenedModule> open_program_module(std::string_view name, const fs::path& build_dir,
                                         std::string_view what) {
  const fs::path executable = executable_path();
  if (executable.empty()) return Error(ErrorKind::kNotFound, "caminho do programa desconhecido");
  std::string tried;
  for (const fs::path& candidate : program_module_candidates(executable, name, build_dir)) {
    std::error_code ec;
    if (!fs::exists(candidate, ec)) {
      tried += (tried.empty() ? "" : ", ") + path_to_utf8(candidate);
      continue;
    }
    // The first module found is the one meant for this program; an older copy
    // elsewhere would only hide why this one failed.
    Result<std::unique_ptr<DynamicLibrary>> library = DynamicLibrary::open(candidate);
    if (!library) return library.error().within(path_to_utf8(candidate));
    return OpenedModule{std::move(*library), candidate};
  }
  return Error(ErrorKind::kNotFound, std::string(what) + " não encontrado (" + tried + ")");
}

}  // namespace

std::vector<fs::path> program_module_candidates(const fs::path& executable, std::string_view name,
                                                const fs::path& build_dir) {
  const fs::path dir = executable.parent_path();
  const std::string file = shared_library_file_name(name);
  std::vector<fs::path> candidates{dir / ".." / VELMORA_INSTALL_LIBDIR / "velmora" / file};
  if (!build_dir.empty()) candidates.push_back(dir / build_dir / file);
  candidates.push_back(dir / file);
  return candidates;
}

Result<std::vector<void*>> program_module_functions(std::string_view name,
                                                    const fs::path& build_dir,
                                                    std::string_view what,
                                                    const std::vector<std::string>& functions) {
  Result<OpenedModule> opened = open_program_module(name, build_dir, what);
  if (!opened) return opened.error();
  std::vector<void*> addresses;
  for (const std::string& function : functions) {
    void* address = opened->library->symbol(function);
    if (address == nullptr) {
      return Error(ErrorKind::kIncompatible,
                   path_to_utf8(opened->path) + ": o " + std::string(what) +
                       (functions.size() == 1 ? " não tem a função esperada"
                                              : " não tem as funções esperadas"));
    }
    addresses.push_back(address);
  }
  // Never closed, not even at exit: a module's libraries, once started, may
  // keep threads and state that cannot outlive their code.
  static std::mutex mutex;
  static auto* kept = new std::vector<std::unique_ptr<DynamicLibrary>>;
  std::lock_guard lock(mutex);
  kept->push_back(std::move(opened->library));
  return addresses;
}

std::string incompatible_module_message(std::string_view what, int version) {
  return "versão do " + std::string(what) + " incompatível: " + std::to_string(version);
}

}  // namespace velmora::host
