// A share of memory that concurrent work draws on before it allocates, so
// that many large jobs at once wait for each other instead of exhausting the
// machine.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace velmora::tools {

class MemoryBudget {
 public:
  explicit MemoryBudget(std::uint64_t capacity) : capacity_(capacity), available_(capacity) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  // Holds `bytes` of the budget from construction to destruction, waiting
  // until they are free. A claim larger than the whole budget holds all of
  // it, so it runs alone rather than never.
  class Claim {
   public:
    Claim(MemoryBudget& budget, std::uint64_t bytes);
    ~Claim();
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

   private:
    MemoryBudget& budget_;
    std::uint64_t bytes_;
  };

  std::uint64_t capacity() const { return capacity_; }
  std::uint64_t available() const;

 private:
  const std::uint64_t capacity_;
  mutable std::mutex mutex_;  // guards available_
  std::condition_variable released_;
  std::uint64_t available_;
};

}  // namespace velmora::tools
