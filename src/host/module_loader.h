// A module of the program loaded once for the whole process.
//
// A module's table of functions starts with the api_version of the build that
// made it and a start function; the loader checks the one and calls the other
// once, and gives every caller the same outcome.
#pragma once

#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace velmora::host {

// "versão do WHAT incompatível: VERSION", for a module of another build.
std::string incompatible_module_message(std::string_view what, int version);

template <typename Table>
class ModuleLoader {
 public:
  // `open` is the platform's way to the table, unchecked: the module opened
  // beside the program, or the code linked into it; nullptr with *error when
  // there is none. It is called once.
  using Open = const Table* (*)(std::string* error);

  ModuleLoader(Open open, int api_version, std::string_view what)
      : open_(open), api_version_(api_version), what_(what) {}
  ModuleLoader(const ModuleLoader&) = delete;
  ModuleLoader& operator=(const ModuleLoader&) = delete;

  // The started module, loaded at the first call; a call made while another
  // thread loads it waits for that load, and every later call gives the same
  // result. nullptr with *error (when not null) when the module cannot be
  // opened, is of another build or cannot start. Safe from any thread.
  const Table* get(std::string* error) {
    std::call_once(once_, [this] { load(); });
    if (table_ == nullptr && error != nullptr) *error = error_;
    return table_;
  }

  // get(), or std::runtime_error with the reason.
  const Table& required() {
    std::string error;
    const Table* table = get(&error);
    if (table == nullptr) throw std::runtime_error(error);
    return *table;
  }

  // Loads the module on a thread of its own and returns at once, so that the
  // first use normally finds it loaded. A failure is kept for get() to give.
  // The loader must live to the end of the process.
  void preload() {
    std::thread([this] { get(nullptr); }).detach();
  }

 private:
  void load() {
    const Table* table = open_(&error_);
    if (table == nullptr) return;
    if (table->api_version != api_version_) {
      error_ = incompatible_module_message(what_, table->api_version);
      return;
    }
    if (!table->start(&error_)) return;
    table_ = table;
  }

  Open open_;
  int api_version_;
  std::string what_;
  std::once_flag once_;
  const Table* table_ = nullptr;
  std::string error_;
};

}  // namespace velmora::host
