#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <thread>

#include "host/browser.h"

extern char** environ;

namespace velmora::host {

std::string launch_default_browser(const std::string& url) {
  // Spawned without a shell; a thread of its own reaps it so that no zombie
  // stays behind, and the caller never waits for the browser.
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  if (int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ)) {
    return program + ": " + std::strerror(error);
  }
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return "";
}

}  // namespace velmora::host
