// Work spread over threads: a map over items whose results are used in
// order. How many threads the tools use is platform/usable_cpus.h's
// worker_threads().
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace velmora {

// Calls make(i) for every i below `count` on up to `threads` threads,
// and use(i, result) on the calling thread for each i in order, each as soon
// as its result and all before it are made (console lines keep the order of
// the items). What make(i) throws is rethrown here once the results before
// it are used; the threads then stop taking items. Every made result waits
// until it is used, so the results held together are at most all of them.
// The threads are joined on every way out, also when `use` throws.
template <typename Make, typename Use>
void ordered_parallel_map(std::size_t threads, std::size_t count, Make&& make, Use&& use) {
  using Result = std::invoke_result_t<Make&, std::size_t>;
  struct Made {
    std::optional<Result> result;
    std::exception_ptr failure;
    bool done = false;
  };
  std::vector<Made> made(count);
  std::mutex mutex;  // guards every `done`; a result is the worker's until done
  std::condition_variable finished;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  auto worker = [&] {
    while (!stop) {
      const std::size_t i = next++;
      if (i >= count) return;
      try {
        made[i].result.emplace(make(i));
      } catch (...) {
        made[i].failure = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        made[i].done = true;
      }
      finished.notify_all();
    }
  };

  std::vector<std::jthread> workers;
  struct StopOnExit {
    std::atomic<bool>& stop;
    ~StopOnExit() { stop = true; }
  };
  // Declared after the threads: it runs first, before the threads are joined.
  StopOnExit stop_on_exit{stop};
  for (std::size_t t = 0; t < std::min(threads, count); ++t) workers.emplace_back(worker);

  for (std::size_t i = 0; i < count; ++i) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      finished.wait(lock, [&] { return made[i].done; });
    }
    if (made[i].failure) std::rethrow_exception(made[i].failure);
    use(i, std::move(*made[i].result));
    made[i].result.reset();
  }
}

}  // namespace velmora
