// The one running copy of the program in the user's session.
#pragma once

#include <filesystem>

#include "util/result.h"

namespace velmora {

enum class InstanceLock {
  kTaken,          // this process holds it until it ends
  kHeldElsewhere,  // another running copy of the program holds it
};

// Takes the per-user instance lock for the rest of the process: a named
// mutex of the user's session on Windows, a lock on the file "velmora.lock"
// in `runtime_dir` elsewhere. The system gives it up when the process ends,
// however it ends; child processes do not inherit it. An error when the lock
// cannot be made at all (a folder that cannot be written).
Result<InstanceLock> take_instance_lock(const std::filesystem::path& runtime_dir);

}  // namespace velmora
