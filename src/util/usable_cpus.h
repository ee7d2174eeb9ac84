// How many CPUs this process may run on.
#pragma once

#include <cstddef>

namespace velmora {

// The CPUs of the process's affinity (a process held to 2 of 16 cores gets
// 2), at least 1.
std::size_t usable_cpus();

}  // namespace velmora
