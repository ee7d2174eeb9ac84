/*
 * Limits the process's default DLL search to the System32 folder.
 */
#include <windows.h>

#include "host/library_search.h"

namespace velmora::host {

void restrict_library_search() { SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32); }

}  // namespace velmora::host
