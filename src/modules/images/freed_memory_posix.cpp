#include <malloc.h>

#include "modules/images/freed_memory.h"

namespace velmora::tools {

void return_freed_memory() { malloc_trim(0); }

}  // namespace velmora::tools
