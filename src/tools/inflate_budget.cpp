/*
 * Counts inflated bytes at three levels, the decode, its request and the whole budget, all changed
 * under the budget's one mutex. hold() adds to the three together or fails, and a failing or
 * ending decode gives everything back and wakes the waiters. The current request and the refusal
 * count are kept per thread and need no lock.
 */
#include "tools/inflate_budget.h"

namespace velmora::tools {
namespace {

thread_local InflateBudget::Request* current_request = nullptr;
thread_local std::uint64_t thread_refusals = 0;

}  // namespace

InflateBudget::InflateBudget(std::uint64_t capacity, std::uint64_t request_capacity)
    : capacity_(capacity), request_capacity_(request_capacity) {}

InflateBudget::Request* InflateBudget::Request::current() { return current_request; }

// Remembers the request it replaces, so scopes can nest; they must end in reverse order on the
// thread that made them.
InflateBudget::Request::Scope::Scope(Request* request) : previous_(current_request) {
  current_request = request;
}

InflateBudget::Request::Scope::~Scope() { current_request = previous_; }

InflateBudget::Decode::Decode(InflateBudget& budget, Request* request)
    : budget_(budget), own_(budget), request_(request != nullptr ? *request : own_) {}

InflateBudget::Decode::~Decode() {
  {
    std::lock_guard<std::mutex> lock(budget_.mutex_);
    release_locked();
  }
  budget_.released_.notify_all();
}

// The caller holds the budget's mutex. Clearing held_ and running_ makes a second call harmless,
// as when the destructor runs after a failed hold().
void InflateBudget::Decode::release_locked() {
  budget_.held_ -= held_;
  request_.held_ -= held_;
  held_ = 0;
  if (running_) {
    --budget_.running_;
    --request_.running_;
    running_ = false;
  }
}

void InflateBudget::Decode::hold(std::uint64_t bytes) {
  std::unique_lock<std::mutex> lock(budget_.mutex_);
  auto fail = [&] {
    release_locked();
    failed_ = true;
    ++thread_refusals;
    lock.unlock();
    budget_.released_.notify_all();
    throw InflateLimitExceeded(inflate_limit_text(budget_.request_capacity_));
  };
  if (failed_) fail();
  for (;;) {
    if (held_ + bytes > budget_.request_capacity_) fail();
    const bool request_fits = request_.held_ + bytes <= budget_.request_capacity_;
    const bool process_fits = budget_.held_ + bytes <= budget_.capacity_;
    if (request_fits && process_fits) break;
    // Waiting helps only while another decode holds bytes and runs on to its
    // end; when all of them wait, this one gives way.
    const int mine = running_ ? 1 : 0;
    // Example with a share of 60: two decodes of one request hold 30 each and both ask for 10. The
    // first sees the other running and waits; the second then counts 1 - 1 = 0 others, fails and
    // frees its 30, so the first can go on.
    if ((!request_fits && request_.running_ - mine <= 0) ||
        (!process_fits && budget_.running_ - mine <= 0)) {
      fail();
    }
    // A waiting decode is not counted as running, yet its own running_ stays true so that it is
    // counted again on waking.
    if (running_) {
      --budget_.running_;
      --request_.running_;
    }
    budget_.released_.wait(lock);
    if (running_) {
      ++budget_.running_;
      ++request_.running_;
    }
  }
  if (!running_ && bytes > 0) {
    running_ = true;
    ++budget_.running_;
    ++request_.running_;
  }
  held_ += bytes;
  request_.held_ += bytes;
  budget_.held_ += bytes;
}

std::uint64_t InflateBudget::refusals() { return thread_refusals; }

std::uint64_t InflateBudget::held() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

std::string inflate_limit_text(std::uint64_t request_capacity) {
  return "dados compactados que passam de " + std::to_string(request_capacity >> 20) +
         " MiB ao descompactar";
}

}  // namespace velmora::tools
