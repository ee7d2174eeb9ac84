// How many threads a tool's parallel work uses.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>

namespace velmora {

// One per core, at least one, and no more than 16: past that the PDF work
// gains little and every thread holds a document of its own.
inline std::size_t pdf_worker_threads() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 16);
}

}  // namespace velmora
