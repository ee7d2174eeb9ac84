// The program's modules: code behind large libraries that the program opens at
// run time, so that it reaches its port without loading them and still starts
// where they are missing. On Linux each module is a shared library installed
// beside the program; the Windows program is one file, with the same code
// linked in.
//
// Every module speaks to the program through a table of functions:
//
//   struct SomeModule {
//     int api_version;       // the version of the table of the build that made it
//     Status (*start)();     // readies the module for the process
//     ...                    // the module's own functions
//   };
//
// A module is always built with the program it ships with, so the table speaks
// C++. ModuleLoader below opens it once for the process, checks its version
// and starts it.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/dynamic_library.h"
#include "util/result.h"

// Marks a module's entry point, the C function that gives its table and the
// one name the program looks up in it; everything else in a module stays
// hidden.
#if defined(_WIN32)
#define VELMORA_MODULE_EXPORT
#else
#define VELMORA_MODULE_EXPORT __attribute__((visibility("default")))
#endif

namespace velmora::host {

// Where module `name` is looked for, in order, for an executable at
// `executable`: the installed layout first (lib/velmora/ below the prefix),
// then the build tree (`build_dir` below the executable's folder, when given,
// and the executable's folder itself).
std::vector<std::filesystem::path> program_module_candidates(
    const std::filesystem::path& executable, std::string_view name,
    const std::filesystem::path& build_dir);

// The addresses of `functions` in module `name`, in their order, from the
// first candidate that exists, the module then staying open to the end of the
// process. An error otherwise: "PATH: the loader's reason" for a file that
// cannot be opened (it or a library that it needs is missing), kNotFound
// "`what` não encontrado (PATHS)" when no candidate exists, kIncompatible
// "PATH: o `what` não tem a função esperada" ("as funções esperadas" for
// several) when one is missing. Safe from any thread.
Result<std::vector<void*>> program_module_functions(std::string_view name,
                                                    const std::filesystem::path& build_dir,
                                                    std::string_view what,
                                                    const std::vector<std::string>& functions);

// The table of module `name` (from the installed layout or the executable's
// folder), which its entry point `entry`, a C function without arguments,
// returns. The error of program_module_functions when there is none.
template <typename Table>
Result<const Table*> open_program_module_table(std::string_view name, const std::string& entry,
                                               std::string_view what) {
  Result<std::vector<void*>> found = program_module_functions(name, {}, what, {entry});
  if (!found) return found.error();
  return reinterpret_cast<const Table* (*)()>(found->front())();
}

// "versão do WHAT incompatível: VERSION", for a module of another build.
std::string incompatible_module_message(std::string_view what, int version);

// One module, loaded once for the whole process. Make it once and never
// destroy it: a preload may still be running when the program exits.
template <typename Table>
class ModuleLoader {
 public:
  // The platform's way to the table, unchecked: the module opened beside the
  // program, or the code linked into it; the error that stops it otherwise.
  // `what` names the module in messages. Called once.
  using Open = Result<const Table*> (*)(std::string_view what);

  // `what` is the module as messages name it ("módulo de imagens").
  ModuleLoader(Open open, int api_version, std::string_view what)
      : open_(open), api_version_(api_version), what_(what) {}
  ModuleLoader(const ModuleLoader&) = delete;
  ModuleLoader& operator=(const ModuleLoader&) = delete;

  // The started module, loaded at the first call; a call made while another
  // thread loads it waits for that load, and every later call gives the same
  // result. The error of the opening, kIncompatible "versão do `what`
  // incompatível: VERSION" for a module of another build, or the error of its
  // start. Safe from any thread.
  const Result<const Table*>& get() {
    std::call_once(once_, [this] { outcome_.emplace(load()); });
    return *outcome_;
  }

  // Loads the module on a thread of its own and returns at once, so that the
  // first use normally finds it loaded. A failure is kept for get() to give.
  void preload() {
    std::thread([this] { (void)get(); }).detach();
  }

 private:
  Result<const Table*> load() {
    Result<const Table*> table = open_(what_);
    if (!table) return table;
    if (int version = (*table)->api_version; version != api_version_) {
      return Error(ErrorKind::kIncompatible, incompatible_module_message(what_, version));
    }
    if (Status started = (*table)->start(); !started) return started.error();
    return table;
  }

  Open open_;
  int api_version_;
  std::string what_;
  std::once_flag once_;
  std::optional<Result<const Table*>> outcome_;  // set once, by the first get()
};

}  // namespace velmora::host
