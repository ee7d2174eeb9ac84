/*
 * Starts Windows programs under Wine for the tests. A command is an argument list that begins with
 * env, so its NAME=value entries override what the child inherits; it is either run to its end by
 * run_command or spawned with its output on a pipe that wait_for reads. The free functions and
 * RegistryValue work in the shared prefix, while FreshPrefix builds its own environment and
 * borrows only the display. Objects that start a process or change the registry undo that in their
 * destructors, so their scope must span the steps that rely on them.
 */
#include "wine_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace velmora::testing {

// Expects an absolute path: /tmp/a.pdf becomes Z:\tmp\a.pdf, while a relative one would lack the
// backslash after the drive.
std::string windows_path(const fs::path& path) {
  std::string text = "Z:" + path.string();
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

std::vector<std::string> wine_environment() {
  std::vector<std::string> env{"WINEPREFIX=" + std::string(VELMORA_WINE_PREFIX), "WINEDEBUG=-all",
                               "WINEDLLOVERRIDES=mscoree,mshtml="};
  std::error_code ec;
  if (fs::exists(VELMORA_WINE_DISPLAY_FILE, ec)) {
    std::string display = read_file(VELMORA_WINE_DISPLAY_FILE);
    // ":99\n" is cut from index 3 on. With nothing but blanks, npos + 1 wraps to 0 and the whole
    // text goes.
    display.erase(display.find_last_not_of(" \n") + 1);
    env.push_back("DISPLAY=" + display);
  }
  return env;
}

namespace {

// `argv` under Wine in the tests' prefix, as a command for this machine.
std::vector<std::string> in_wine(const std::vector<std::string>& argv) {
  std::vector<std::string> command{"env"};
  for (const std::string& entry : wine_environment()) command.push_back(entry);
  command.push_back("wine");
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

// The caller owns both results: it must close the descriptor in `out` and wait for the returned
// process.
pid_t spawn(const std::vector<std::string>& command, int* out) {
  int pipe_fds[2];
  // O_CLOEXEC keeps the pipe's own descriptors out of every child; the copies made as 1 and 2 lose
  // the flag. A stray write end in another child would hold back the end of output.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // posix_spawnp wants writable strings, and the pointers lead into this copy, so it must not
  // change once they are taken.
  std::vector<std::string> args = command;
  std::vector<char*> arg_pointers;
  for (auto& a : args) arg_pointers.push_back(a.data());
  arg_pointers.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, arg_pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end still open, reading would never meet the end of output.
  close(pipe_fds[1]);
  if (rc != 0) {
    close(pipe_fds[0]);
    throw std::runtime_error("cannot run " + args[0]);
  }
  *out = pipe_fds[0];
  return pid;
}

}  // namespace

std::pair<int, std::string> run_in_wine(const std::vector<std::string>& argv) {
  return run_command(in_wine(argv));
}

WindowsProcess::WindowsProcess(const std::vector<std::string>& argv) {
  pid_ = spawn(in_wine(argv), &out_);
}

WindowsProcess::~WindowsProcess() {
  int status = 0;
  // waitpid gives 0 while the child runs: 3000 tries of 10 ms make the 30 s.
  for (int i = 0; i < 3000 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  // If the loop already reaped the child, this returns -1 and nothing is killed, so the signal
  // cannot hit a reused process number.
  if (waitpid(pid_, &status, WNOHANG) == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  close(out_);
}

// Searches everything read so far and consumes nothing, so text that came before the call matches
// at once.
bool WindowsProcess::wait_for(const std::string& text, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  char buffer[4096];
  while (output_.find(text) == std::string::npos) {
    // Taken anew each round, so that a trickle of other output does not stretch the timeout.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{out_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    ssize_t n = read(out_, buffer, sizeof buffer);
    // End of output or a read error ends the wait before the deadline.
    if (n <= 0) return output_.find(text) != std::string::npos;
    output_.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// The constructor only starts the program; held() does the waiting. The hold is passed in
// milliseconds, 2s as "2000".
HeldFile::HeldFile(const fs::path& file, std::chrono::milliseconds hold)
    : process_(
          {(fs::path(VELMORA_WINDOWS_BUILD) / "tests/windows/unit/velmora_hold_file.exe").string(),
           windows_path(file), std::to_string(hold.count())}) {}

// /f overwrites without asking; the destructor deletes the value and does not bring back an
// earlier one.
RegistryValue::RegistryValue(std::string key, std::string name, const std::string& type,
                             const std::string& data)
    : key_("HKCU\\" + std::move(key)), name_(std::move(name)) {
  auto [status, out] = run_in_wine({"reg", "add", key_, "/v", name_, "/t", type, "/d", data, "/f"});
  if (status != 0) throw std::runtime_error("reg add " + key_ + " " + name_ + ": " + out);
}

RegistryValue::~RegistryValue() { run_in_wine({"reg", "delete", key_, "/v", name_, "/f"}); }

std::string launcher_for(const std::string& exe_windows_path, const fs::path& folder) {
  std::string exe = exe_windows_path;
  // wine-world takes the program by its Linux path when it has one.
  if (exe.starts_with("Z:")) {
    // Z:\opt\a.exe becomes /opt/a.exe; a path on another drive stays as it is.
    exe = exe.substr(2);
    std::replace(exe.begin(), exe.end(), '\\', '/');
  }
  fs::path launcher = folder / "velmora-launcher";
  // exec puts the program in the shell's place, so a signal to the launcher's process reaches it.
  // The single quotes allow blanks in the paths, but not a single quote.
  write_file(launcher, "#!/bin/sh\nexec '" + std::string(VELMORA_WINE_WORLD) + "' run '" +
                           VELMORA_WINE_PREFIX + "' '" + exe + "'\n");
  fs::permissions(launcher, fs::perms::owner_all);
  return launcher.string();
}

FreshPrefix::FreshPrefix() {
  fs::create_directories(home());
  auto [status, out] = run({"wineboot", "-i"});
  if (status != 0) throw std::runtime_error("wineboot: " + out);
  // The profile folder's name is read back from what wineboot made; Public is the shared one.
  for (const auto& entry : fs::directory_iterator(prefix() / "drive_c" / "users")) {
    if (entry.path().filename() != "Public") user_ = entry.path().filename().string();
  }
}

// Members are destroyed after this body, so the session ends while the prefix folder still exists.
FreshPrefix::~FreshPrefix() { run({"wineserver", "-k"}, false); }

std::vector<std::string> FreshPrefix::environment() const {
  std::vector<std::string> env{"WINEPREFIX=" + prefix().string(), "HOME=" + home().string(),
                               "WINEDEBUG=-all",
                               // Wine's own menu entries would go into the Linux home.
                               "WINEDLLOVERRIDES=mscoree,mshtml=,winemenubuilder.exe=d"};
  // Only DISPLAY is taken over: the shared WINEPREFIX, coming later, would override this one.
  for (const std::string& entry : wine_environment()) {
    if (entry.starts_with("DISPLAY=")) env.push_back(entry);
  }
  return env;
}

std::pair<int, std::string> FreshPrefix::run(std::vector<std::string> argv,
                                             bool through_wine) const {
  // The output goes through a file, not a pipe: the session's own processes
  // (explorer.exe /desktop) that a program starts keep what it inherited
  // open long after it has ended, and a pipe would not end with it.
  static std::atomic<int> runs{0};
  const fs::path output = root_.path() / ("saida-" + std::to_string(++runs) + ".txt");
  // sh takes the first operand after the script as $0, here the output file, and the rest as "$@",
  // so no argument needs quoting.
  std::vector<std::string> command{"sh", "-c", "exec \"$@\" >\"$0\" 2>&1", output.string(), "env"};
  for (const std::string& entry : environment()) command.push_back(entry);
  if (through_wine) command.push_back("wine");
  command.insert(command.end(), argv.begin(), argv.end());
  const int status = run_command(command).first;
  std::error_code ec;
  std::string out = fs::exists(output, ec) ? read_file(output) : std::string();
  fs::remove(output, ec);
  return {status, out};
}

std::string FreshPrefix::launcher_for(const fs::path& exe) const {
  fs::path launcher = root_.path() / ("start-" + exe.filename().string());
  // Debian's Wine finds the session's server below TMPDIR: the program must
  // look where this process started the session, whatever TMPDIR the harness
  // gives it.
  const char* tmpdir = std::getenv("TMPDIR");
  std::string text = "#!/bin/sh\nexec env";
  // Without TMPDIR here, -u removes the one the harness sets.
  text += tmpdir != nullptr ? " 'TMPDIR=" + std::string(tmpdir) + "'" : std::string(" -u TMPDIR");
  for (const std::string& entry : environment()) text += " '" + entry + "'";
  write_file(launcher, text + " wine '" + exe.string() + "'\n");
  fs::permissions(launcher, fs::perms::owner_all);
  return launcher.string();
}

// LOCPATH makes the C library look for the locale in the tests' folder, so the machine need not
// have pt_BR installed.
std::map<std::string, std::string> brazilian_portuguese() {
  return {{"LANG", "pt_BR.UTF-8"}, {"LOCPATH", VELMORA_LOCALES}};
}

}  // namespace velmora::testing
