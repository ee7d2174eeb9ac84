#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "output/folder_dialog.h"
#include "platform/error_text.h"

extern char** environ;

namespace velmora::output {
namespace {

// Reads both pipes to their end; the dialog writes little, but reading only
// one could still block it on the other.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  int open_count = 2;
  char buffer[4096];
  while (open_count > 0) {
    // The -1 means no timeout: the wait lasts as long as the user keeps the dialog open.
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up can be reported without POLLIN, so it too leads to a read, which returns 0 at
      // the end of the pipe.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? out : err).append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll ignores negative descriptors, so a finished pipe no longer wakes the loop while the
        // other is still open.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

}  // namespace

Result<std::string> escolher_pasta(const std::string& titulo, const std::string& pasta_inicial) {
  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    const std::error_code ec = last_system_error();
    return Error(ErrorKind::kSystem, error_text(ec), ec);
  }
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    const std::error_code ec = last_system_error();
    Error failure(ErrorKind::kSystem, error_text(ec), ec);
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return failure;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Connections accepted while it starts are not the dialog's to hold open.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  std::string title_arg = "--title=" + titulo;
  std::string folder_arg =
      "--filename=" + pasta_inicial + (pasta_inicial.ends_with('/') ? "" : "/");
  std::vector<std::string> args = {"zenity", "--file-selection", "--directory", title_arg,
                                   folder_arg};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // An in-memory settings backend keeps the dialog from complaining about dconf.
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "GSETTINGS_BACKEND=", 18) != 0) env_text.emplace_back(*e);
  }
  env_text.emplace_back("GSETTINGS_BACKEND=memory");
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  int spawn_error = posix_spawnp(&pid, "zenity", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (spawn_error != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return system_failure("zenity não pôde ser executado",
                          std::error_code(spawn_error, std::generic_category()));
  }
  std::string out, err;
  drain(out_pipe[0], err_pipe[0], out, err);
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
  // Status 1 is a cancel, but zenity also gives it when it cannot open a
  // display; only the latter writes an error.
  bool no_display = err.find("annot open display") != std::string::npos;
  bool failed_to_show = no_display || err.find("rror") != std::string::npos;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 1 && !failed_to_show) return std::string();
  // The toolkit's own warning is for developers; the page says what happened.
  return no_display ? Error(ErrorKind::kUnreachable,
                            "não há tela onde mostrar a janela de escolha de pasta")
                    : Error(ErrorKind::kSystem, "a janela de escolha de pasta não pôde ser aberta");
}

}  // namespace velmora::output
