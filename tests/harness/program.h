// The end-to-end harness: the real, installed program started in a private
// world (its own HOME, APPDATA and TMPDIR, a fake user directory, a fake
// default browser on PATH), and a browser-like HTTP client for it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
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

// A fresh temporary folder, removed with everything in it at destruction.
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

struct ProgramOptions {
  // Extra environment, or overrides ("" removes a variable).
  std::map<std::string, std::string> env;
  // Points FIREBASE_DB_URL and SSL_CERT_FILE at the Program's fake directory.
  bool with_directory = true;
  // Runs the program from a private copy of the installed tree; `prepare`
  // may then change it (icons, templates) before the start.
  bool private_install = false;
  std::function<void(const fs::path& share_dir)> prepare;
  // Passes the test's DISPLAY through (the window tests); otherwise none.
  bool display = false;
  // Waits for the program to announce its address before the constructor returns.
  bool wait_ready = true;
  // Executable scripts put on PATH before everything else: name -> content.
  std::map<std::string, std::string> fake_commands;
  // The command started in place of the build's program (the Windows tests
  // start an installed copy this way); empty for the build's.
  std::string program;
};

class Program {
 public:
  explicit Program(ProgramOptions options = {});
  ~Program();  // ends the program (SIGKILL when still running)
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  const fs::path& home() const { return home_; }
  const fs::path& appdata() const { return appdata_; }
  const fs::path& tmpdir() const { return tmpdir_; }
  fs::path upload_folder() const { return tmpdir_ / "quillet_temp"; }
  fs::path runtime_dir() const { return appdata_ / "QuilletCreator"; }
  fs::path config_path() const { return runtime_dir() / "output_config.json"; }
  const fs::path& share_dir() const { return share_dir_; }
  FakeDirectory& directory() { return *directory_; }

  // Standard output (and error) so far.
  std::string console() const;
  std::string errors() const;
  // Waits until standard output holds `text` `count` times.
  bool wait_for(std::string_view text, std::chrono::milliseconds timeout = 10s, int count = 1);
  // Occurrences of `text` in standard output so far.
  int count(std::string_view text) const;
  // The exit status once the program has ended within `timeout`.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = 10s);
  bool running();
  void interrupt();  // SIGINT, as Ctrl+C
  void write_stdin(std::string_view text);
  // Stops reading the program's standard output, as a console that blocks
  // its writers does, until resume_console(); what it writes meanwhile waits
  // in the pipe, and the program's writes block once the pipe is full.
  void block_console();
  void resume_console();
  void close_stdin();
  int pid() const { return pid_; }
  // Arguments the fake default browser was started with, one line per start.
  std::string browser_log() const;

 private:
  void reader(int fd, std::string* target);

  std::unique_ptr<TempFolder> root_;
  std::unique_ptr<FakeDirectory> directory_;
  fs::path home_, appdata_, tmpdir_, share_dir_, bin_dir_;
  int pid_ = -1;
  int stdin_fd_ = -1;
  std::optional<int> exit_status_;
  struct Output;
  std::unique_ptr<Output> output_;
};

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

// A browser on http://127.0.0.1:5000 that keeps the Session cookie and does
// not follow redirects.
class Browser {
 public:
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

  std::string cookie;  // the Session cookie's value, empty when none
  std::string host = "127.0.0.1:5000";
  // Sent with every request, as "Name: value" (Origin, Sec-Fetch-Site...).
  std::vector<std::string> extra_headers;

 private:
  Answer finish(int status, std::string body, const std::multimap<std::string, std::string>& h);
};

// Reads a whole file; writes one.
std::string read_file(const fs::path& path);
void write_file(const fs::path& path, std::string_view content);
// Runs a command (no shell) and gives its standard output and exit status.
std::pair<int, std::string> run_command(const std::vector<std::string>& argv);
// The names of the entries directly inside `folder`, sorted.
std::vector<std::string> list_names(const fs::path& folder);

}  // namespace velmora::testing
