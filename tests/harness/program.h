// The end-to-end harness: the real, installed program started in a private
// world (its own HOME, APPDATA and TMPDIR, a fake user directory, a fake
// default browser on PATH), and a browser-like HTTP client for it. The
// application run inside the test's own process, in the same kind of world,
// is in in_process_app.h.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fake_directory.h"

namespace velmora::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The account that every Program's directory holds unless a test changes it.
inline constexpr char kEmail[] = "ana@exemplo.com.br";
inline constexpr char kSenha[] = "segredo123";

// A fresh folder below the TMPDIR this process started with (a program run in
// process gives the process the TMPDIR of its world), removed with
// everything in it at destruction.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The world a program under test lives in, wherever it runs.
struct WorldOptions {
  // Extra environment, or overrides ("" removes a variable).
  std::map<std::string, std::string> env;
  // Points FIREBASE_DB_URL and SSL_CERT_FILE at the program's fake directory.
  bool with_directory = true;
  // Executable scripts put on PATH before everything else: name -> content.
  std::map<std::string, std::string> fake_commands;
};

struct ProgramOptions : WorldOptions {
  // Runs the program from a private copy of the installed tree; `prepare`
  // may then change it (icons, templates) before the start.
  bool private_install = false;
  std::function<void(const fs::path& share_dir)> prepare;
  // Passes the test's DISPLAY through (the window tests); otherwise none.
  bool display = false;
  // Waits for the program to announce its address before the constructor returns.
  bool wait_ready = true;
  // The command started in place of the build's program (the Windows tests
  // start an installed copy this way); empty for the build's.
  std::string program;
};

inline constexpr unsigned short kInstalledProgramPort = 5000;

// The port of the installed program. Throws std::logic_error while a
// program runs inside this process (InProcessApp): the test talks to that
// one on its own port, and whatever answers on this one is another test's.
unsigned short installed_program_port();

// How many programs run inside this process now; kept by InProcessApp.
std::atomic<int>& programs_in_process();

// What a program printed, as it comes: its standard output (the console)
// and its standard error. Safe from any thread.
class ConsoleText {
 public:
  void append(bool error, std::string_view bytes);
  std::string out() const;
  std::string err() const;
  int count(std::string_view text) const;
  bool wait_for(std::string_view text, std::chrono::milliseconds timeout, int count);

 private:
  mutable std::mutex mutex_;  // guards out_, err_
  std::condition_variable changed_;
  std::string out_;
  std::string err_;
};

// The program a test talks to, wherever it runs (the installed binary on
// port 5000, or the application inside the test's own process): its world
// (its own HOME, APPDATA and TMPDIR, a fake user directory, a fake default
// browser and the test's commands first on PATH) and its console.
class TestedProgram {
 public:
  virtual ~TestedProgram();
  TestedProgram(const TestedProgram&) = delete;
  TestedProgram& operator=(const TestedProgram&) = delete;

  const fs::path& home() const { return home_; }
  const fs::path& appdata() const { return appdata_; }
  const fs::path& tmpdir() const { return tmpdir_; }
  virtual fs::path upload_folder() const { return tmpdir_ / "quillet_temp"; }
  fs::path runtime_dir() const { return appdata_ / "QuilletCreator"; }
  fs::path config_path() const { return runtime_dir() / "output_config.json"; }
  FakeDirectory& directory() { return *directory_; }

  // The port it serves on, and the Host header that names it.
  virtual unsigned short port() const = 0;
  std::string host() const { return "127.0.0.1:" + std::to_string(port()); }
  virtual int pid() const = 0;
  virtual bool running() = 0;

  // Standard output (and error) so far.
  std::string console() const { return console_.out(); }
  std::string errors() const { return console_.err(); }
  // Waits until standard output holds `text` `count` times.
  bool wait_for(std::string_view text, std::chrono::milliseconds timeout = 10s, int count = 1) {
    return console_.wait_for(text, timeout, count);
  }
  // Occurrences of `text` in standard output so far.
  int count(std::string_view text) const { return console_.count(text); }
  // Arguments the fake default browser was started with, one line per start.
  std::string browser_log() const;

 protected:
  // Makes the world: the folders, the fake directory and commands, and the
  // environment to run in (environment()).
  explicit TestedProgram(const WorldOptions& options);
  const fs::path& root() const { return root_->path(); }
  const std::map<std::string, std::string>& environment() const { return env_; }

  ConsoleText console_;

 private:
  std::unique_ptr<TempFolder> root_;
  std::unique_ptr<FakeDirectory> directory_;
  fs::path home_, appdata_, tmpdir_;
  std::map<std::string, std::string> env_;
};

// The installed program, started in its world on port 5000 and ended with
// what it started (SIGKILL when still running) at destruction. Before the
// constructor returns it has made sure that the program listening on the
// port is this one; the destruction of the last Program of the process
// returns once the port is free again.
class Program : public TestedProgram {
 public:
  explicit Program(const ProgramOptions& options = {});
  ~Program() override;

  unsigned short port() const override { return kInstalledProgramPort; }
  int pid() const override { return pid_; }
  bool running() override { return !exit_status_ && !wait_exit(0ms); }
  const fs::path& share_dir() const { return share_dir_; }

  // The exit status once the program has ended within `timeout`.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = 10s);
  void interrupt();  // SIGINT, as Ctrl+C
  void write_stdin(std::string_view text);
  // Stops reading the program's standard output, as a console that blocks
  // its writers does, until resume_console(); what it writes meanwhile waits
  // in the pipe, and the program's writes block once the pipe is full.
  void block_console();
  void resume_console();
  void close_stdin();

 private:
  void reader(int fd, bool error);
  // Ends the program and what it started, and waits for the port to be free.
  void end();

  fs::path share_dir_;
  int pid_ = -1;
  bool ended_ = false;
  int stdin_fd_ = -1;
  std::optional<int> exit_status_;
  struct Readers;
  std::unique_ptr<Readers> readers_;
};

// The lines of `text` that hold `marker`, each with `context` lines before and
// after it, for a failure message: excerpts that do not meet are separated by
// a line "...", and after `most` excerpts the rest are only counted.
std::string lines_around(const std::string& text, std::string_view marker, int context = 5,
                         int most = 10);

// `text` with every "%" and two hex digits made the byte they stand for.
std::string percent_decoded(std::string_view text);

struct Answer {
  int status = 0;
  std::string body;
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string header(const std::string& name) const;
  // The file name of a download, as a browser takes it from the
  // Content-Disposition header: the UTF-8 `filename*` when there is one, else
  // the quoted `filename`; empty when neither is there.
  std::string download_name() const;
  // The quoted `filename` alone, the ASCII name for older readers.
  std::string ascii_download_name() const;
  // The uploads a download says it left out, as "name (reason)", in its order.
  std::vector<std::string> left_out() const;
};

// A file or text part of a multipart form; a file part has a content type.
struct Part {
  std::string name;
  std::string content;
  std::string filename;
  std::string content_type;
  static Part file(std::string name, std::string filename, std::string content,
                   std::string type = "application/octet-stream") {
    return Part{std::move(name), std::move(content), std::move(filename), std::move(type)};
  }
  static Part text(std::string name, std::string value) {
    return Part{std::move(name), std::move(value), "", ""};
  }
};

// A browser of one program that keeps the Session cookie and does not follow
// redirects.
class Browser {
 public:
  // A browser of the installed program (installed_program_port()).
  Browser();
  explicit Browser(const TestedProgram& program);

  Answer get(const std::string& path);
  Answer post_form(const std::string& path,
                   const std::vector<std::pair<std::string, std::string>>& fields);
  Answer post_multipart(const std::string& path, const std::vector<Part>& parts);
  // Posts raw bytes with the given content type.
  Answer post_raw(const std::string& path, const std::string& body, const std::string& type);
  // Signs in and expects the redirect to "/".
  bool sign_in(const std::string& email = kEmail, const std::string& senha = kSenha);
  // Sets the output folder through the settings page.
  bool set_output_folder(const fs::path& folder);

  std::string cookie;   // the Session cookie's value, empty when none
  unsigned short port;  // where it connects, on 127.0.0.1
  std::string host;     // what its Host header says
  // Sent with every request, as "Name: value" (Origin, Sec-Fetch-Site...).
  std::vector<std::string> extra_headers;

 private:
  Answer finish(int status, std::string body, const std::multimap<std::string, std::string>& h);
};

// A TCP socket of this network namespace, as /proc/net/tcp and tcp6 show it.
struct TcpSocket {
  std::string local_address;  // in the tables' hexadecimal, "0100007F" for 127.0.0.1
  bool listening = false;
  std::string inode;  // "socket:[N]", as /proc/PID/fd links name it
};
// The TCP sockets whose local port is `port`: listeners and connections.
std::vector<TcpSocket> sockets_on_port(unsigned short port);
// The sockets listening on `port`. The tables are read a page at a time, and
// while other tests open and close sockets a read can miss a line: a read
// that finds none is made again, for up to 3 s.
std::vector<TcpSocket> listeners_on_port(unsigned short port);
// The sockets process `pid` holds, as "socket:[N]".
std::vector<std::string> sockets_of(int pid);

// Reads a whole file; writes one.
std::string read_file(const fs::path& path);
void write_file(const fs::path& path, std::string_view content);
// Runs a command (no shell) and gives its standard output and exit status.
std::pair<int, std::string> run_command(const std::vector<std::string>& argv);
// The names of the entries directly inside `folder`, sorted.
std::vector<std::string> list_names(const fs::path& folder);

}  // namespace velmora::testing
