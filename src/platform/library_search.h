// Where the program lets the system look for libraries.
#pragma once

namespace velmora {

// On Windows, makes every later load of a library by name look only in the
// system folder, never in the current folder or the folders of PATH (where
// anyone can leave a library of a system name); the program's own modules are
// loaded by their full path. Nothing to do elsewhere. First thing in main.
void restrict_library_search();

}  // namespace velmora
