// A shared library opened at run time with the platform's loader.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "util/result.h"

namespace velmora {

class DynamicLibrary {
 public:
  // Opens the library at `path`. A kSystem error with the loader's own
  // description when it cannot be opened, for instance because the file or a
  // library that it needs is missing.
  static Result<std::unique_ptr<DynamicLibrary>> open(const std::filesystem::path& path);

  // Closes the library: every pointer taken from it becomes invalid.
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // The address of the exported `name`, or nullptr when the library has none.
  void* symbol(const std::string& name) const;

 private:
  explicit DynamicLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

// The platform's file name of the shared library called `name`:
// "libNAME.so" here, "NAME.dll" on Windows.
std::string shared_library_file_name(std::string_view name);

}  // namespace velmora
