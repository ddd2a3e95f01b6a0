#include "freed_memory.h"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace app {

void ReturnLargeBlocksWhenFreed()
{
#if defined(__GLIBC__)
    // A fixed threshold also stops glibc from raising the heap's trim threshold with it.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

}  // namespace app
