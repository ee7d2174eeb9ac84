#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>
#include <thread>

#include "host/browser.h"
#include "platform/error_text.h"

extern char** environ;

namespace velmora::host {

Status launch_default_browser(const std::string& url) {
  // Spawned without a shell; a thread of its own reaps it so that no zombie
  // stays behind, and the caller never waits for the browser.
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  // The browser often outlives the program: it takes nothing but the standard
  // streams along. A connection accepted while it starts has no close-on-exec
  // flag yet, and would otherwise stay open in the browser.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  pid_t pid = 0;
  int error = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return system_failure(program, std::error_code(error, std::system_category()));
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return {};
}

}  // namespace velmora::host
