// The readiness probe and the server thread's report that its socket is bound.
#pragma once

#include <condition_variable>
#include <mutex>

#include "util/program_constants.h"
#include "util/result.h"

namespace velmora::host {

// Set once by the server thread when it has bound its socket or failed to.
class ServerBound {
 public:
  void signal(bool bound);
  // Waits until signal() or `seconds` have passed.
  void wait(double seconds);
  // Whether the server thread reported that it could not bind.
  bool failed();

 private:
  std::mutex mutex_;  // guards done_ and failed_
  std::condition_variable cv_;
  bool done_ = false;
  bool failed_ = false;
};

// What the start-up's waits give once a console interrupt has arrived
// (INTERRUPTED): a kInterrupted error, which ends the entry sequence.
Error interrupcao_do_console();

// Pauses `seconds`; interrupcao_do_console() as soon as INTERRUPTED is raised.
Status pausa_interrompivel(double seconds);

// interrupcao_do_console() when INTERRUPTED is raised: the start-up acts on
// a console interrupt at its next step, not only where it waits.
Status parar_se_interrompido();

// Up to 30 attempts, 1 second apart, to connect to 127.0.0.1:`port`, each
// with its line. True at the first accepted connection, false after the
// last; interrupcao_do_console() when interrupted.
Result<bool> aguardar_servidor(int port = kServerPort);

}  // namespace velmora::host
