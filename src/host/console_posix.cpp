#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

#include "host/console.h"
#include "host/process_state.h"
#include "host/shutdown.h"

namespace velmora::host {

namespace {

// The signals that end the program reach a thread of its own through this
// pipe: the exit routine prints, sweeps and waits for the console, none of
// which a signal handler may do.
int signal_pipe[2] = {-1, -1};

void pass_to_watcher(int number) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(number);
  (void)!::write(signal_pipe[1], &byte, 1);
  errno = saved;
}

// The first interrupt is the run sequence's to act on; one that finds the
// first still unhandled (the main thread is held somewhere) ends the program.
void on_interrupt(int number) {
  if (INTERRUPTED.exchange(true)) pass_to_watcher(number);
}

const char* signal_name(int number) {
  switch (number) {
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "SIGINT";
  }
}

void watch_signals() {
  while (true) {
    unsigned char number = 0;
    const ssize_t n = ::read(signal_pipe[0], &number, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    _safe_print(std::string("⏹️  Encerrando aplicação (sinal ") + signal_name(number) +
                ")...");
    encerrar_aplicacao();
  }
}

void handle(int number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, nullptr);
}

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
  // Without the pipe a signal ends the program as the system's default would.
  if (::pipe2(signal_pipe, O_CLOEXEC) == 0) {
    // A handler must never block, even on a pipe that nobody empties.
    ::fcntl(signal_pipe[1], F_SETFL, ::fcntl(signal_pipe[1], F_GETFL) | O_NONBLOCK);
    std::thread(watch_signals).detach();
    // A service manager's stop and a closed terminal or session.
    handle(SIGTERM, pass_to_watcher, SA_RESTART);
    handle(SIGHUP, pass_to_watcher, SA_RESTART);
  }
  handle(SIGINT, on_interrupt, 0);
  // A browser closing its end of a download must not end the program.
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace velmora::host
