#include "program.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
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

// Wine keeps a program's sockets in its own server process, and the
// session's processes that the first program starts must outlive it: there
// the program alone is ended, and its socket is not looked for.
#ifdef VELMORA_TEST_PROGRAM
constexpr bool kUnderWine = true;
#else
constexpr bool kUnderWine = false;
#endif

// Whether a program could bind 127.0.0.1:`port` now, as the program does
// (SO_REUSEADDR: connections that wait out their end do not count).
bool port_free(unsigned short port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return bound;
}

// The inodes of the sockets that listen on TCP port `port`.
std::vector<std::string> listening_sockets(unsigned short port) {
  std::vector<std::string> inodes;
  for (const TcpSocket& socket : listeners_on_port(port)) inodes.push_back(socket.inode);
  return inodes;
}

// Whether process `pid` holds one of `sockets`.
bool holds_any(int pid, const std::vector<std::string>& sockets) {
  for (const std::string& socket : sockets_of(pid)) {
    if (std::find(sockets.begin(), sockets.end(), socket) != sockets.end()) return true;
  }
  return false;
}

// Who listens on 127.0.0.1:`port`: "pid N (command)" for each process that
// holds a listening socket of that port, "nobody" when none does.
std::string listeners_of(unsigned short port) {
  const std::vector<std::string> sockets = listening_sockets(port);
  std::string found;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (!holds_any(std::stoi(name), sockets)) continue;
    std::string command;
    std::ifstream(it->path() / "comm") >> command;
    found += (found.empty() ? "" : ", ") + ("pid " + name + " (" + command + ")");
  }
  return found.empty() ? "nobody" : found;
}

// Where the threads of process `pid` wait in the kernel ("futex_wait_queue
// poll_schedule_timeout ..."), for the report of a program that hangs.
std::string thread_waits(int pid) {
  std::string waits;
  std::error_code ec;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec), end;
       !ec && it != end; it.increment(ec)) {
    std::string wait;
    std::ifstream(it->path() / "wchan") >> wait;
    waits +=
        (waits.empty() ? "" : " ") + (wait.empty() || wait == "0" ? std::string("running") : wait);
  }
  return waits;
}

// Every program under test listens on port 5000. CTest runs those tests one
// at a time; this lock also keeps separate test runs on one machine (several
// build folders, the browser tests) from meeting there. Programs of one test
// process share the lock, which is given up once the last of them has ended
// and the port is free again. Tests that run in a network namespace of their
// own have a port 5000 of their own, and name a lock of their own in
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
    // The next test's program must find the port free, or it would fail to
    // start or, worse, its test would talk to what holds it.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!port_free(kInstalledProgramPort) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
    }
    if (!port_free(kInstalledProgramPort)) {
      ADD_FAILURE() << "port " << kInstalledProgramPort << " is still held 30 s after the "
                    << "test's programs ended, by " << listeners_of(kInstalledProgramPort);
    }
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

// The TMPDIR this process started with: a program run in process gives the
// process the TMPDIR of its own world.
const fs::path& temp_base() {
  static const fs::path base = [] {
    const char* value = std::getenv("TMPDIR");
    return value && *value ? fs::path(value) : fs::path("/tmp");
  }();
  return base;
}

}  // namespace

unsigned short installed_program_port() {
  if (programs_in_process() > 0) {
    throw std::logic_error(
        "this test's program runs in process on a port of its own: give its Browser, "
        "connections and requests that program");
  }
  return kInstalledProgramPort;
}

std::atomic<int>& programs_in_process() {
  static std::atomic<int> count{0};
  return count;
}

TempFolder::TempFolder() {
  path_ = temp_base() / ("velmora-test-" + random_name());
  fs::create_directories(path_);
}

// Uses the error_code forms throughout, since an exception leaving a destructor would end the test
// process.
TempFolder::~TempFolder() {
  std::error_code ec;
  // Folders a test made read-only must not keep their content from going.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // Done before the iterator advances, because advancing is what opens the folder just made
    // accessible.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

void ConsoleText::append(bool error, std::string_view bytes) {
  {
    std::lock_guard lock(mutex_);
    (error ? err_ : out_).append(bytes);
  }
  changed_.notify_all();
}

std::string ConsoleText::out() const {
  std::lock_guard lock(mutex_);
  return out_;
}

std::string ConsoleText::err() const {
  std::lock_guard lock(mutex_);
  return err_;
}

int ConsoleText::count(std::string_view text) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (std::size_t pos = out_.find(text); pos != std::string::npos;
       pos = out_.find(text, pos + text.size())) {
    ++n;
  }
  return n;
}

bool ConsoleText::wait_for(std::string_view text, std::chrono::milliseconds timeout, int count) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (this->count(text) >= count) return true;
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 50ms);
  }
  return this->count(text) >= count;
}

TestedProgram::TestedProgram(const WorldOptions& options) : root_(std::make_unique<TempFolder>()) {
  const fs::path& root = root_->path();
  home_ = root / "home";
  appdata_ = root / "appdata";
  tmpdir_ = root / "tmp";
  const fs::path bin = root / "bin";
  for (const auto& dir : {home_, appdata_, tmpdir_, bin}) fs::create_directories(dir);

  // The default browser is a person's; a recorder stands in for it.
  std::map<std::string, std::string> commands = options.fake_commands;
  commands.try_emplace("xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"" +
                                       (root / "browser.log").string() + "\"\n");
  for (const auto& [name, content] : commands) {
    write_file(bin / name, content);
    fs::permissions(bin / name, fs::perms::owner_all);
  }

  const char* path = std::getenv("PATH");
  env_["PATH"] = bin.string() + ":" + (path ? path : "/usr/bin:/bin");
  env_["HOME"] = home_.string();
  env_["APPDATA"] = appdata_.string();
  env_["TMPDIR"] = tmpdir_.string();
  env_["LANG"] = "C.UTF-8";
  env_["NO_AT_BRIDGE"] = "1";
  if (options.with_directory) {
    directory_ = std::make_unique<FakeDirectory>();
    directory_->set_document(std::string(R"({"u1": {"email": ")") + kEmail + R"(", "senha": ")" +
                             kSenha + R"("}})");
    env_["FIREBASE_DB_URL"] = directory_->url();
    env_["SSL_CERT_FILE"] = directory_->ca_file().string();
  }
  for (const auto& [name, value] : options.env) {
    if (value.empty() && name != "APPDATA" && name != "QUILLET_OUTPUT_DIR") {
      env_.erase(name);
    } else {
      env_[name] = value;
    }
  }
}

TestedProgram::~TestedProgram() = default;

std::string TestedProgram::browser_log() const {
  std::error_code ec;
  fs::path log = root() / "browser.log";
  return fs::exists(log, ec) ? read_file(log) : "";
}

struct Program::Readers {
  // Set once the program has ended: a reader stops as soon as its pipe has
  // nothing more, even when a process the program started (a browser it
  // opened) still holds the pipe's other end.
  std::atomic<bool> ended{false};
  // Set while the test holds the console still (block_console).
  std::atomic<bool> out_blocked{false};
  std::thread out_thread;
  std::thread err_thread;
};

Program::Program(const ProgramOptions& options)
    : TestedProgram(options), readers_(std::make_unique<Readers>()) {
  fs::path prefix = test_prefix();
  if (options.private_install) {
    fs::path copy = root() / "install";
    fs::copy(prefix, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    prefix = copy;
  }
  share_dir_ = prefix / "share" / "velmora";
  if (options.prepare) options.prepare(share_dir_);

  std::map<std::string, std::string> env = environment();
  if (options.display) {
    if (const char* display = std::getenv("DISPLAY")) env["DISPLAY"] = display;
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
  port_lock().acquire();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, root().c_str());
  // A process group of its own, so that what the program started (the
  // window's web processes, a command that hangs) ends with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (!kUnderWine) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  std::string program = options.program.empty() ? program_path(prefix) : options.program;
  char* argv[] = {program.data(), nullptr};
  int rc = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv, envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    port_lock().release();
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
  }
  stdin_fd_ = in_pipe[1];
  readers_->out_thread = std::thread(&Program::reader, this, out_pipe[0], false);
  readers_->err_thread = std::thread(&Program::reader, this, err_pipe[0], true);
  if (!options.wait_ready) return;
  // A loaded machine can take many seconds to load the window's libraries.
  const auto started = std::chrono::steady_clock::now();
  std::string failure;
  if (!wait_for("📱 Aplicação disponível em:", 60s)) {
    const long waited = static_cast<long>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
            .count());
    failure = "it did not say it was ready within " + std::to_string(waited) + " s (" +
              (running() ? "still running, its threads waiting in " + thread_waits(pid_)
                         : "ended with status " + std::to_string(*exit_status_)) +
              ")";
  } else if (count("❌ Erro ao iniciar servidor") > 0) {
    // A program that failed to bind found another one on the port: talking
    // to that one would test the wrong program.
    failure = "its server did not start; listening on port " + std::to_string(port()) + ": " +
              listeners_of(port());
  } else if (!kUnderWine && !holds_any(pid_, listening_sockets(port()))) {
    failure =
        "another program listens on port " + std::to_string(port()) + ": " + listeners_of(port());
  }
  if (!failure.empty()) {
    end();
    throw std::runtime_error("the program did not start: " + failure + "\n" + console() + errors());
  }
}

Program::~Program() {
  if (!ended_) end();
}

void Program::end() {
  if (running()) {
    kill(kUnderWine ? pid_ : -pid_, SIGKILL);
    wait_exit(10s);
  } else if (!kUnderWine) {
    // What the program started may still run in its group.
    kill(-pid_, SIGKILL);
  }
  close_stdin();
  readers_->ended = true;
  if (readers_->out_thread.joinable()) readers_->out_thread.join();
  if (readers_->err_thread.joinable()) readers_->err_thread.join();
  ended_ = true;
  port_lock().release();
}

void Program::reader(int fd, bool error) {
  char buffer[4096];
  while (true) {
    if (!error && readers_->out_blocked && !readers_->ended) {
      std::this_thread::sleep_for(20ms);
      continue;
    }
    pollfd ready{fd, POLLIN, 0};
    int waiting = poll(&ready, 1, 100);
    if (waiting < 0 && errno == EINTR) continue;
    if (waiting == 0) {
      if (readers_->ended) break;
      continue;
    }
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    console_.append(error, std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  close(fd);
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
      readers_->ended = true;
      if (readers_->out_thread.joinable()) readers_->out_thread.join();
      if (readers_->err_thread.joinable()) readers_->err_thread.join();
      return exit_status_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

void Program::interrupt() { kill(pid_, SIGINT); }

void Program::write_stdin(std::string_view text) {
  if (stdin_fd_ >= 0) (void)!write(stdin_fd_, text.data(), text.size());
}

void Program::block_console() { readers_->out_blocked = true; }
void Program::resume_console() { readers_->out_blocked = false; }

// Gives the child end of file on its standard input. The -1 makes a second call, or a later
// write_stdin, do nothing.
void Program::close_stdin() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  stdin_fd_ = -1;
}

std::string lines_around(const std::string& text, std::string_view marker, int context, int most) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
  std::string out;
  int shown = 0;
  int left_out = 0;
  long next = 0;  // the first line not shown yet
  for (long i = 0; i < static_cast<long>(lines.size()); ++i) {
    if (lines[i].find(marker) == std::string_view::npos) continue;
    if (shown == most) {
      ++left_out;
      continue;
    }
    ++shown;
    const long from = std::max(next, i - context);
    if (from > next) out += "...\n";
    const long to = std::min(static_cast<long>(lines.size()), i + context + 1);
    for (long j = from; j < to; ++j) out += std::string(lines[j]) + "\n";
    next = to;
  }
  if (left_out > 0) out += "... and " + std::to_string(left_out) + " more\n";
  return out;
}

std::vector<TcpSocket> sockets_on_port(unsigned short port) {
  char hex_port[8];
  std::snprintf(hex_port, sizeof hex_port, ":%04X", port);
  std::vector<TcpSocket> found;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode;
      const std::size_t colon = local.rfind(':');
      if (colon == std::string::npos || local.substr(colon) != hex_port) continue;
      found.push_back({local.substr(0, colon), state == "0A", "socket:[" + inode + "]"});
    }
  }
  return found;
}

std::vector<TcpSocket> listeners_on_port(unsigned short port) {
  std::vector<TcpSocket> found;
  for (int attempt = 0; attempt < 30 && found.empty(); ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (TcpSocket& socket : sockets_on_port(port)) {
      if (socket.listening) found.push_back(std::move(socket));
    }
  }
  return found;
}

std::vector<std::string> sockets_of(int pid) {
  std::vector<std::string> sockets;
  std::error_code ec;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code link_ec;
    std::string target = fs::read_symlink(it->path(), link_ec).string();
    if (target.rfind("socket:", 0) == 0) sockets.push_back(std::move(target));
  }
  return sockets;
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
  // A command that reads its input gets end of file instead of waiting on the test's terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // Looks the command up on PATH and passes on the test's own environment and standard error.
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Needed before the read loop, which ends only when no write end is left open.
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
  // Comes after the output is drained: a child blocked on a full pipe would never exit. Death by
  // signal gives -1 here, unlike in wait_exit.
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::vector<std::string> list_names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that cannot be opened gives an empty list, not an exception.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace velmora::testing
