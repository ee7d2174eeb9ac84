// Slows the guessing of passwords: every wrong one costs a download of the
// whole user directory, and nothing else stands between a page and as many
// guesses a second as the directory answers.
//
// Once 5 wrong passwords for one address fall within a minute, the address
// waits before each further attempt: 1 s, doubling with each further wrong
// password, at most 30 s. The waits go on growing while wrong passwords keep
// coming, each within a minute of the end of the wait before it; a minute
// more than that without one, or a successful sign-in, ends them. Times come
// from the program's clock (util/clock.h).
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace velmora::web {

class WrongPasswords {
 public:
  static constexpr std::size_t kFreeTries = 5;
  static constexpr std::chrono::seconds kWindow{60};
  static constexpr std::chrono::seconds kLongestWait{30};

  // How long `email` must still wait before its password may be tried,
  // rounded up to whole seconds; zero when it may be tried now.
  std::chrono::seconds wait_left(const std::string& email);

  // A wrong password for `email`, now. The wait that begins with it, zero
  // while the address is not waiting.
  std::chrono::seconds record_wrong(const std::string& email);

  // A successful sign-in of `email`: its run is over.
  void record_success(const std::string& email);

 private:
  using TimePoint = std::chrono::system_clock::time_point;
  struct Run {
    std::deque<TimePoint> latest;  // the latest kFreeTries wrong passwords, oldest first
    int waits = 0;                 // waits imposed so far; 0 while none
    std::chrono::seconds wait{0};  // the latest wait
    TimePoint until;               // no attempt before this
    bool ended(TimePoint now) const;
  };
  // Runs that have ended are forgotten once this many addresses are known.
  static constexpr std::size_t kKeptAddresses = 4096;

  void forget_ended_runs(TimePoint now);

  std::mutex mutex_;  // guards runs_
  std::map<std::string, Run> runs_;
};

// The one instance of the sign-in route.
WrongPasswords& wrong_passwords();

}  // namespace velmora::web
