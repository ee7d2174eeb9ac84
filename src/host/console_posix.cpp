#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "host/console.h"
#include "host/process_state.h"

namespace velmora::host {

namespace {
void on_interrupt(int) { INTERRUPTED = true; }
}  // namespace

EnterWait esperar_enter() {
  while (true) {
    if (INTERRUPTED) return EnterWait::kInterrupted;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int ready = ::poll(&p, 1, 100);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return EnterWait::kClosed;
    }
    if (ready == 0) continue;
    if (p.revents & POLLNVAL) return EnterWait::kClosed;
    char c;
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return EnterWait::kClosed;
    if (c == '\n') return EnterWait::kPressed;
  }
}

// A terminal stays open after the program.
bool console_closes_with_program() { return false; }

// The lines always go to the standard streams here.
bool mostrar_falha_sem_console(const std::string&) { return false; }

void instalar_tratador_de_interrupcao() {
  struct sigaction action{};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  // A browser closing its end of a download must not end the program.
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace velmora::host
