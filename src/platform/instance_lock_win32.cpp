#include <windows.h>

#include "platform/error_text.h"
#include "platform/instance_lock.h"
#include "platform/instance_mutex_win32.h"

namespace velmora {

Result<InstanceLock> take_instance_lock(const std::filesystem::path&) {
  // "Local\": one per session, as the user's own desktop is. The handle is
  // never closed: Windows releases the name when the process ends.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kInstanceMutexName);
  if (mutex == nullptr) return system_failure("trava de instância", last_system_error());
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return InstanceLock::kHeldElsewhere;
  }
  return InstanceLock::kTaken;
}

}  // namespace velmora
