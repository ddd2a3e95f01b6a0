#include "freed_memory.h"

namespace app {

// Windows' heap already gives blocks this large a mapping of their own and unmaps it when they are freed.
void ReturnLargeBlocksWhenFreed() {}

}  // namespace app
