/*
 * Counts the CPUs in the calling thread's affinity mask, or failing that the hardware's threads.
 */
#include <sched.h>

#include <thread>

#include "platform/usable_cpus.h"

namespace velmora {

std::size_t usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  unsigned all = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the number is unknown.
  return all > 0 ? all : 1;
}

}  // namespace velmora
