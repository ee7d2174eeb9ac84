#include "modules/images/freed_memory.h"

namespace velmora::tools {

void return_freed_memory() {}

}  // namespace velmora::tools
