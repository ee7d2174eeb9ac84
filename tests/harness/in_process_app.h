// The program's application run inside the test's own process: the real
// application object with the program's routes, pages, guards and tools,
// served on a loopback port of its own (any free one), in a world like
// Program's. What only the real program does around it (its start-up lines,
// the window, signals, the exit routine) is not there; so nothing may ask for
// the exit routine (/encerrar), which would end the test's process.
//
// The application keeps its state in the process (the folders, the
// settings file's path, the console), and takes the world's environment and
// working folder as the process's own until its end: one at a time in a
// process. Each CTest test is a process of its own.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "program.h"

namespace velmora::web {
class App;
}

namespace velmora::testing {

class InProcessApp : public TestedProgram {
 public:
  // Serving once the constructor returns; std::runtime_error when it cannot.
  explicit InProcessApp(const WorldOptions& options = {});
  // Stops the server and waits for the handlers still running.
  ~InProcessApp() override;

  unsigned short port() const override { return port_; }
  int pid() const override;  // the test's own
  bool running() override { return true; }
  fs::path upload_folder() const override;

 private:
  std::unique_ptr<web::App> app_;
  std::thread server_;
  std::mutex mutex_;  // guards port_, bound_, failure_
  std::condition_variable bound_changed_;
  bool bound_ = false;
  unsigned short port_ = 0;
  std::string failure_;
  // What the program's start-up and server thread do; throws when the
  // application cannot serve.
  void start();
  // Gives the process back its console, working folder and environment.
  void give_back_the_process();

  fs::path working_folder_;                      // the process's before
  std::vector<std::string> environment_before_;  // "NAME=value", the process's before
};

}  // namespace velmora::testing
