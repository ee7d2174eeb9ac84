// A module of the program: a shared library installed beside it and opened at
// run time, so that the program has no link-time dependency on what the
// module needs.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dynamic_library.h"

namespace velmora::host {

// Where module `name` is looked for, in order, for an executable at
// `executable`: the installed layout first (lib/velmora/ below the prefix),
// then the build tree (`build_dir` below the executable's folder, when given,
// and the executable's folder itself).
std::vector<std::filesystem::path> program_module_candidates(
    const std::filesystem::path& executable, std::string_view name,
    const std::filesystem::path& build_dir);

struct OpenedModule {
  std::unique_ptr<DynamicLibrary> library;  // nullptr when none could be opened
  std::filesystem::path path;               // the file opened or refused
  std::string error;                        // why there is no library
};

// Opens the first candidate of module `name` that exists. Without a library,
// `error` says why: "PATH: the loader's reason" for a file that cannot be
// opened (it or a library that it needs is missing), "`what` não encontrado
// (PATHS)" when no candidate exists. Safe from any thread.
OpenedModule open_program_module(std::string_view name, const std::filesystem::path& build_dir,
                                 std::string_view what);

// The address of `entry` in module `name` (opened as above, from the
// installed layout or the executable's folder), the module then staying open
// to the end of the process. nullptr with *error when the module cannot be
// opened or has no such function ("PATH: o `what` não tem a função esperada").
void* program_module_entry(std::string_view name, const std::string& entry,
                           std::string_view what, std::string* error);

// Calls the module's entry point `entry`, a C function without arguments that
// returns the module's table, and returns the table.
template <typename Table>
const Table* open_program_module_table(std::string_view name, const std::string& entry,
                                       std::string_view what, std::string* error) {
  void* function = program_module_entry(name, entry, what, error);
  if (function == nullptr) return nullptr;
  return reinterpret_cast<const Table* (*)()>(function)();
}

}  // namespace velmora::host
