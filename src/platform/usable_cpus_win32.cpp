/*
 * Counts the set bits of the process's affinity mask, so a mask of binary 1010 gives 2.
 */
#include <windows.h>

#include <bitset>
#include <thread>

#include "platform/usable_cpus.h"

namespace velmora {

std::size_t usable_cpus() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  // The mask can be zero despite success, when the process has threads in several processor
  // groups.
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return std::bitset<sizeof(DWORD_PTR) * 8>(process).count();
  }
  unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? all : 1;
}

}  // namespace velmora
