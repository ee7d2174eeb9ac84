// How many threads a tool's parallel work uses.
#pragma once

#include <algorithm>
#include <cstddef>

#include "util/usable_cpus.h"

namespace velmora {

// One per CPU the process may use, at least one, and no more than 16: past
// that the PDF work gains little and every thread holds a document of its own.
inline std::size_t pdf_worker_threads() { return std::clamp<std::size_t>(usable_cpus(), 1, 16); }

}  // namespace velmora
