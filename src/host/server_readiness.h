// The readiness probe and the server thread's report that its socket is bound.
#pragma once

#include <condition_variable>
#include <mutex>

#include "util/program_constants.h"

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

// Thrown by the start-up's waits when a console interrupt arrived.
struct Interrupted {};

// Pauses `seconds`, throwing Interrupted as soon as INTERRUPTED is raised.
void pausa_interrompivel(double seconds);

// Throws Interrupted when INTERRUPTED is raised: the start-up acts on a
// console interrupt at its next step, not only where it waits.
void parar_se_interrompido();

// Up to 30 attempts, 1 second apart, to connect to 127.0.0.1:`port`, each
// with its line. True at the first accepted connection. Throws Interrupted.
bool aguardar_servidor(int port = kServerPort);

}  // namespace velmora::host
