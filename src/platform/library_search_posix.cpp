#include "platform/library_search.h"

namespace velmora {

// The dynamic loader does not look in the current folder.
void restrict_library_search() {}

}  // namespace velmora
