#include "web/wrong_passwords.h"

#include <algorithm>

#include "util/clock.h"

namespace velmora::web {

using std::chrono::seconds;

bool WrongPasswords::Run::ended(TimePoint now) const {
  if (waits > 0) return now - until > kWindow;
  return latest.empty() || now - latest.back() > kWindow;
}

seconds WrongPasswords::wait_left(const std::string& email) {
  const TimePoint now = program_clock().now();
  std::lock_guard lock(mutex_);
  auto it = runs_.find(email);
  if (it == runs_.end() || it->second.until <= now) return seconds(0);
  // A clock set back must not make a wait longer than it began.
  return std::min(std::chrono::ceil<seconds>(it->second.until - now), it->second.wait);
}

seconds WrongPasswords::record_wrong(const std::string& email) {
  const TimePoint now = program_clock().now();
  std::lock_guard lock(mutex_);
  if (runs_.size() >= kKeptAddresses) forget_ended_runs(now);
  Run& run = runs_[email];
  if (run.ended(now)) run = Run{};
  run.latest.push_back(now);
  if (run.latest.size() > kFreeTries) run.latest.pop_front();
  const bool in_a_minute = run.latest.size() == kFreeTries && now - run.latest.front() <= kWindow;
  if (run.waits == 0 && !in_a_minute) return seconds(0);
  run.wait = std::min(seconds(1LL << std::min(run.waits, 5)), kLongestWait);
  ++run.waits;
  run.until = now + run.wait;
  return run.wait;
}

void WrongPasswords::record_success(const std::string& email) {
  std::lock_guard lock(mutex_);
  runs_.erase(email);
}

void WrongPasswords::forget_ended_runs(TimePoint now) {
  std::erase_if(runs_, [&](const auto& entry) { return entry.second.ended(now); });
  // Addresses made up by the thousand, each within the minute: the run whose
  // latest wrong password is oldest goes, so memory stays bounded.
  while (runs_.size() >= kKeptAddresses) {
    runs_.erase(std::min_element(runs_.begin(), runs_.end(), [](const auto& a, const auto& b) {
      return a.second.latest.back() < b.second.latest.back();
    }));
  }
}

WrongPasswords& wrong_passwords() {
  static WrongPasswords instance;
  return instance;
}

}  // namespace velmora::web
