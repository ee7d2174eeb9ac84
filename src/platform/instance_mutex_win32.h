// The name of the mutex that a running Velmora holds (instance_lock.h), one
// per user session. The installer looks for the same name.
#pragma once

namespace velmora {

inline constexpr wchar_t kInstanceMutexName[] = L"Local\\Brandvik.QuilletCreator.instancia";

}  // namespace velmora
