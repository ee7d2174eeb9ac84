// Giving freed memory back to the system.
#pragma once

namespace velmora::tools {

// Hands back to the system what the heap keeps of freed blocks. glibc keeps
// them in each thread's arena for reuse, so a thread that made one large
// image would go on holding its buffers while it waits for its next one.
// Windows returns large blocks at once; there it does nothing.
void return_freed_memory();

}  // namespace velmora::tools
