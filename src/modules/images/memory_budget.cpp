/*
 * Claims wait on a condition variable until their bytes fit and give them back on destruction.
 */
#include "modules/images/memory_budget.h"

#include <algorithm>

namespace velmora::tools {

MemoryBudget::Claim::Claim(MemoryBudget& budget, std::uint64_t bytes)
    : budget_(budget), bytes_(std::min(bytes, budget.capacity_)) {
  std::unique_lock<std::mutex> lock(budget_.mutex_);
  budget_.released_.wait(lock, [&] { return budget_.available_ >= bytes_; });
  budget_.available_ -= bytes_;
}

MemoryBudget::Claim::~Claim() {
  {
    std::lock_guard<std::mutex> lock(budget_.mutex_);
    budget_.available_ += bytes_;
  }
  // Claims differ in size, so all waiters wake and recheck; a single wake could reach one that
  // still does not fit.
  budget_.released_.notify_all();
}

std::uint64_t MemoryBudget::available() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return available_;
}

}  // namespace velmora::tools
