/*
 * Keeps the clock in force in one atomic pointer, which each ScopedClock swaps and later restores,
 * so nested ones must end in reverse order of creation.
 */
#include "util/clock.h"

namespace velmora {
namespace {

class SystemClock : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override {
    return std::chrono::system_clock::now();
  }
};

const SystemClock kSystemClock;
std::atomic<const Clock*> in_force{&kSystemClock};

}  // namespace

const Clock& program_clock() { return *in_force.load(); }

ScopedClock::ScopedClock(const Clock& clock) : previous_(in_force.exchange(&clock)) {}

ScopedClock::~ScopedClock() { in_force = previous_; }

}  // namespace velmora
