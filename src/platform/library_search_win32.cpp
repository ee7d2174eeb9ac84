/*
 * Limits the process's default library search to the system folder.
 */
#include <windows.h>

#include "platform/library_search.h"

namespace velmora {

void restrict_library_search() { SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32); }

}  // namespace velmora
