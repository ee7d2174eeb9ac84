// How many CPUs this process may run on, and how many threads its work uses.
#pragma once

#include <algorithm>
#include <cstddef>

namespace velmora {

// The CPUs of the process's affinity (a process held to 2 of 16 cores gets
// 2), at least 1.
std::size_t usable_cpus();

// The threads that a tool's parallel work uses: one per CPU the process may
// use, at least one, and no more than 16: past that the PDF work gains little
// and every thread holds a document of its own.
inline std::size_t worker_threads() { return std::clamp<std::size_t>(usable_cpus(), 1, 16); }

}  // namespace velmora
