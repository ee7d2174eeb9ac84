/*
 * Answers whether the network is reachable by sharing one background check among concurrent
 * callers. ask joins the current Round or starts a new one, then waits on the condition variable
 * until the check's thread records its result or the Round's deadline passes.
 */
#include "web/connectivity_probe.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace velmora::web {

using Clock = std::chrono::steady_clock;

struct ConnectivityProbe::Round {
  Clock::time_point deadline;
  bool done = false;  // guarded by State::mutex, with online
  bool online = false;
};

struct ConnectivityProbe::State {
  std::mutex mutex;  // guards current, started and every Round
  std::condition_variable answered;
  std::shared_ptr<Round> current;
  int started = 0;
};

ConnectivityProbe::ConnectivityProbe(Check check, std::chrono::milliseconds limit)
    : check_(std::move(check)), limit_(limit), state_(std::make_shared<State>()) {}

bool ConnectivityProbe::ask() {
  std::unique_lock lock(state_->mutex);
  std::shared_ptr<Round> round = state_->current;
  if (!round || round->done) {
    round = std::make_shared<Round>();
    round->deadline = Clock::now() + limit_;
    state_->current = round;
    ++state_->started;
    try {
      // Everything is captured by value and not through this, since the detached thread may finish
      // after the probe is gone.
      std::thread([state = state_, round, check = check_, limit = limit_] {
        bool online = false;
        try {
          online = check(limit);
        } catch (...) {
          // A check that fails is an answer of false.
        }
        std::lock_guard done(state->mutex);
        round->done = true;
        round->online = online;
        state->answered.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      round->done = true;  // no thread for it: offline, as any other failure
    }
  }
  // Waiting releases the mutex, which the check's thread needs to record its answer. The deadline
  // belongs to the Round: with a limit of 3 s, a caller joining after 2 s waits at most 1 s.
  state_->answered.wait_until(lock, round->deadline, [&] { return round->done; });
  return round->done && round->online;
}

int ConnectivityProbe::checks_started() const {
  std::lock_guard lock(state_->mutex);
  return state_->started;
}

}  // namespace velmora::web
