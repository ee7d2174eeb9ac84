#include "program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace velmora::testing {

namespace {

fs::path test_prefix() { return fs::path(VELMORA_TEST_PREFIX); }

// The installed program, or the command a build names to stand in for it
// (the Windows tests start velmora.exe under Wine through one).
std::string program_path(const fs::path& prefix) {
#ifdef VELMORA_TEST_PROGRAM
  (void)prefix;
  return VELMORA_TEST_PROGRAM;
#else
  return (prefix / "bin" / "velmora").string();
#endif
}

std::string random_name() {
  std::random_device rd;
  std::ostringstream out;
  out << std::hex << rd() << rd();
  return out.str();
}

// Every program under test listens on port 5000. CTest runs those tests one
// at a time; this lock also keeps separate test runs on one machine (several
// build folders, the browser tests) from meeting there. Programs of one test
// process share the lock. Tests that run in a network namespace of their own
// have a port 5000 of their own, and name a lock of their own in
// VELMORA_TEST_PORT_LOCK.
class PortLock {
 public:
  void acquire() {
    std::lock_guard lock(mutex_);
    if (count_++ > 0) return;
    const char* own = std::getenv("VELMORA_TEST_PORT_LOCK");
    fd_ =
        open(own && *own ? own : "/tmp/velmora-port-5000.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  void release() {
    std::lock_guard lock(mutex_);
    if (--count_ > 0) return;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  std::mutex mutex_;  // guards count_ and fd_
  int count_ = 0;
  int fd_ = -1;
};

PortLock& port_lock() {
  static PortLock lock;
  return lock;
}

}  // namespace

TempFolder::TempFolder() {
  const char* base = std::getenv("TMPDIR");
  fs::path root = base && *base ? fs::path(base) : fs::path("/tmp");
  path_ = root / ("velmora-test-" + random_name());
  fs::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // Folders a test made read-only must not keep their content from going.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

struct Program::Output {
  // Set once the program has ended: a reader stops as soon as its pipe has
  // nothing more, even when a process the program started (a browser it
  // opened) still holds the pipe's other end.
  std::atomic<bool> ended{false};
  mutable std::mutex mutex;  // guards out, err
  std::condition_variable changed;
  // Set while the test holds the console still (block_console).
  std::atomic<bool> out_blocked{false};
  std::string out;
  std::string err;
  std::thread out_thread;
  std::thread err_thread;
};

Program::Program(ProgramOptions options)
    : root_(std::make_unique<TempFolder>()), output_(std::make_unique<Output>()) {
  port_lock().acquire();
  const fs::path& root = root_->path();
  home_ = root / "home";
  appdata_ = root / "appdata";
  tmpdir_ = root / "tmp";
  bin_dir_ = root / "bin";
  for (const auto& dir : {home_, appdata_, tmpdir_, bin_dir_}) fs::create_directories(dir);

  fs::path prefix = test_prefix();
  if (options.private_install) {
    fs::path copy = root / "install";
    fs::copy(prefix, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    prefix = copy;
  }
  share_dir_ = prefix / "share" / "velmora";
  if (options.prepare) options.prepare(share_dir_);

  // The default browser is a person's; a recorder stands in for it.
  options.fake_commands.try_emplace("xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"" +
                                                    (root / "browser.log").string() + "\"\n");
  for (const auto& [name, content] : options.fake_commands) {
    write_file(bin_dir_ / name, content);
    fs::permissions(bin_dir_ / name, fs::perms::owner_all);
  }

  std::map<std::string, std::string> env;
  const char* path = std::getenv("PATH");
  env["PATH"] = bin_dir_.string() + ":" + (path ? path : "/usr/bin:/bin");
  env["HOME"] = home_.string();
  env["APPDATA"] = appdata_.string();
  env["TMPDIR"] = tmpdir_.string();
  env["LANG"] = "C.UTF-8";
  env["NO_AT_BRIDGE"] = "1";
  if (options.display) {
    if (const char* display = std::getenv("DISPLAY")) env["DISPLAY"] = display;
  }
  if (options.with_directory) {
    directory_ = std::make_unique<FakeDirectory>();
    directory_->set_document(std::string(R"({"u1": {"email": ")") + kEmail + R"(", "senha": ")" +
                             kSenha + R"("}})");
    env["FIREBASE_DB_URL"] = directory_->url();
    env["SSL_CERT_FILE"] = directory_->ca_file().string();
  }
  for (const auto& [name, value] : options.env) {
    if (value.empty() && name != "APPDATA" && name != "QUILLET_OUTPUT_DIR") {
      env.erase(name);
    } else {
      env[name] = value;
    }
  }
  std::vector<std::string> env_text;
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC)) {
    throw std::runtime_error("pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, root.c_str());
  std::string program = options.program.empty() ? program_path(prefix) : options.program;
  char* argv[] = {program.data(), nullptr};
  int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
  stdin_fd_ = in_pipe[1];
  output_->out_thread = std::thread(&Program::reader, this, out_pipe[0], &output_->out);
  output_->err_thread = std::thread(&Program::reader, this, err_pipe[0], &output_->err);
  // A program that failed to bind found another one on the port: talking
  // to that one would test the wrong program.
  if (options.wait_ready &&
      (!wait_for("📱 Aplicação disponível em:", 15s) || count("❌ Erro ao iniciar servidor") > 0)) {
    std::string report = console() + errors();
    kill(pid_, SIGKILL);
    wait_exit(10s);
    close_stdin();
    port_lock().release();
    throw std::runtime_error("the program did not start:\n" + report);
  }
}

Program::~Program() {
  if (running()) {
    kill(pid_, SIGKILL);
    wait_exit(10s);
  }
  if (stdin_fd_ >= 0) close(stdin_fd_);
  if (output_->out_thread.joinable()) output_->out_thread.join();
  if (output_->err_thread.joinable()) output_->err_thread.join();
  port_lock().release();
}

void Program::reader(int fd, std::string* target) {
  char buffer[4096];
  while (true) {
    if (target == &output_->out && output_->out_blocked && !output_->ended) {
      std::this_thread::sleep_for(20ms);
      continue;
    }
    pollfd ready{fd, POLLIN, 0};
    int waiting = poll(&ready, 1, 100);
    if (waiting < 0 && errno == EINTR) continue;
    if (waiting == 0) {
      if (output_->ended) break;
      continue;
    }
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    {
      std::lock_guard lock(output_->mutex);
      target->append(buffer, static_cast<std::size_t>(n));
    }
    output_->changed.notify_all();
  }
  close(fd);
}

std::string Program::console() const {
  std::lock_guard lock(output_->mutex);
  return output_->out;
}

std::string Program::errors() const {
  std::lock_guard lock(output_->mutex);
  return output_->err;
}

int Program::count(std::string_view text) const {
  std::lock_guard lock(output_->mutex);
  int n = 0;
  for (std::size_t pos = output_->out.find(text); pos != std::string::npos;
       pos = output_->out.find(text, pos + text.size())) {
    ++n;
  }
  return n;
}

bool Program::wait_for(std::string_view text, std::chrono::milliseconds timeout, int count) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (this->count(text) >= count) return true;
    std::unique_lock lock(output_->mutex);
    output_->changed.wait_for(lock, 50ms);
  }
  return this->count(text) >= count;
}

std::optional<int> Program::wait_exit(std::chrono::milliseconds timeout) {
  if (exit_status_) return exit_status_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      // Let the readers take the last lines.
      output_->ended = true;
      if (output_->out_thread.joinable()) output_->out_thread.join();
      if (output_->err_thread.joinable()) output_->err_thread.join();
      return exit_status_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

bool Program::running() { return !exit_status_ && !wait_exit(0ms); }

void Program::interrupt() { kill(pid_, SIGINT); }

void Program::write_stdin(std::string_view text) {
  if (stdin_fd_ >= 0) (void)!write(stdin_fd_, text.data(), text.size());
}

void Program::block_console() { output_->out_blocked = true; }
void Program::resume_console() { output_->out_blocked = false; }

void Program::close_stdin() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  stdin_fd_ = -1;
}

std::string Program::browser_log() const {
  std::error_code ec;
  fs::path log = root_->path() / "browser.log";
  return fs::exists(log, ec) ? read_file(log) : "";
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::pair<int, std::string> run_command(const std::vector<std::string>& args) {
  int out_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  if (rc != 0) {
    close(out_pipe[0]);
    throw std::runtime_error("cannot run " + args[0]);
  }
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out_pipe[0], buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
  close(out_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::vector<std::string> list_names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace velmora::testing
