// The wall clock the program reads. Tests put a clock of their own in its
// place, so that a time limit can be tested at its exact edge.
#pragma once

#include <atomic>
#include <chrono>

namespace velmora {

class Clock {
 public:
  virtual ~Clock() = default;
  // The wall-clock time now.
  virtual std::chrono::system_clock::time_point now() const = 0;
};

// The clock in force: the system's, unless a test set another. Safe from any
// thread.
const Clock& program_clock();

// Puts `clock` in force for as long as it lives. For tests, set before the
// threads that read the clock and kept until they are done.
class ScopedClock {
 public:
  explicit ScopedClock(const Clock& clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  const Clock* previous_;
};

// A clock that stands still until a test moves it.
class FixedClock : public Clock {
 public:
  explicit FixedClock(std::chrono::system_clock::time_point when) : when_(when) {}
  std::chrono::system_clock::time_point now() const override { return when_.load(); }
  void set(std::chrono::system_clock::time_point when) { when_ = when; }

 private:
  std::atomic<std::chrono::system_clock::time_point> when_;
};

}  // namespace velmora
