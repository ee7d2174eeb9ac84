// The check behind /status, which every open page polls: one check at a
// time, its answer shared by every request that asks while it runs, and no
// request held past the check's time limit, whatever the network does. A
// name look-up cannot be cut short (with the resolver unreachable it takes
// about 10 s), so the check runs on a thread of its own, and while that
// thread is still busy no other is started.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace velmora::web {

class ConnectivityProbe {
 public:
  // `check` tests the network within the time it is given; it may overrun
  // it. `limit` is the longest a caller of ask() waits.
  using Check = std::function<bool(std::chrono::milliseconds limit)>;
  ConnectivityProbe(Check check, std::chrono::milliseconds limit);

  // The answer of the check in progress, or of one started now when none
  // is: false when it fails or has not answered within `limit` of its start,
  // so a caller that joins a check that is already past its limit gets false
  // at once. Safe from any thread.
  bool ask();

  // How many checks have been started; for tests.
  int checks_started() const;

 private:
  struct Round;
  struct State;
  Check check_;
  std::chrono::milliseconds limit_;
  // Shared with the check's thread, which may outlive the probe.
  std::shared_ptr<State> state_;
};

}  // namespace velmora::web
