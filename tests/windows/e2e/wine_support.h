// What the Windows end-to-end tests share beyond the harness: paths as the
// Windows program names them, Windows programs run under Wine in the tests'
// prefix, values of the Wine user's registry, and velmora.exe started from
// another folder than the package's.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "program.h"

namespace velmora::testing {

// A Linux path as the Windows program names it: Wine shows the root as Z:.
std::string windows_path(const fs::path& path);

// The environment entries with which Windows programs of the tests run: the
// tests' prefix, on the session's display.
std::vector<std::string> wine_environment();

// Runs the Windows program `argv[0]` with its arguments under Wine and waits
// for it: its exit status and standard output.
std::pair<int, std::string> run_in_wine(const std::vector<std::string>& argv);

// A Windows program started under Wine that ends by itself; the destructor
// waits for it, and ends it after 30 s.
class WindowsProcess {
 public:
  explicit WindowsProcess(const std::vector<std::string>& argv);
  ~WindowsProcess();
  WindowsProcess(const WindowsProcess&) = delete;
  WindowsProcess& operator=(const WindowsProcess&) = delete;
  // Waits until its standard output holds `text`.
  bool wait_for(const std::string& text, std::chrono::milliseconds timeout = 20s);
  // Its standard output and error so far.
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
};

// velmora_hold_file.exe holding `file` open without sharing for `hold`, as
// a virus scanner or a viewer does; returns once the file is held.
class HeldFile {
 public:
  HeldFile(const fs::path& file, std::chrono::milliseconds hold);
  bool held() { return process_.wait_for("aberto"); }
  // What the holding program wrote, for a failure's message.
  const std::string& output() const { return process_.output(); }

 private:
  WindowsProcess process_;
};

// A value in the Wine user's registry (HKCU\KEY) for the life of the object,
// removed again afterwards.
class RegistryValue {
 public:
  RegistryValue(std::string key, std::string name, const std::string& type,
                const std::string& data);
  ~RegistryValue();
  RegistryValue(const RegistryValue&) = delete;
  RegistryValue& operator=(const RegistryValue&) = delete;

 private:
  std::string key_;
  std::string name_;
};

// A command that starts `exe` under Wine as the harness starts the package's
// program, for ProgramOptions::program; written into `folder`.
std::string launcher_for(const std::string& exe_windows_path, const fs::path& folder);

// A Wine prefix of its own with its own session on the tests' display, and a
// Linux home of its own (Wine links the profile's Desktop into it), for tests
// that change what the shared session is (an installation, the end of the
// session). Its processes end with it.
class FreshPrefix {
 public:
  FreshPrefix();
  ~FreshPrefix();
  FreshPrefix(const FreshPrefix&) = delete;
  FreshPrefix& operator=(const FreshPrefix&) = delete;

  // Runs the Windows program `argv[0]` with its arguments in the prefix, or
  // (through_wine false) a Wine tool such as wineserver.
  std::pair<int, std::string> run(std::vector<std::string> argv, bool through_wine = true) const;
  // A command that starts the Windows program `exe` (a Linux path) in the
  // prefix, for ProgramOptions::program.
  std::string launcher_for(const fs::path& exe) const;

  fs::path prefix() const { return root_.path() / "prefix"; }
  fs::path home() const { return root_.path() / "home"; }
  // The Wine user's profile, as this machine and as Windows name it.
  fs::path profile() const { return prefix() / "drive_c" / "users" / user_; }
  std::string windows_profile() const { return "C:\\users\\" + user_; }

 private:
  std::vector<std::string> environment() const;

  TempFolder root_;
  std::string user_;
};

// The environment entries that give the Wine user Brazilian Portuguese for
// the program's run (LANG and the locale the tests made), for
// ProgramOptions::env.
std::map<std::string, std::string> brazilian_portuguese();

}  // namespace velmora::testing
