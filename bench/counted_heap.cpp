/*
 * Forwards the C allocation functions to glibc's own entry points and keeps two atomic totals on
 * the way: Counted adds a new block and may raise the peak, Uncount takes a block off before it is
 * freed. The bench functions read these totals.
 */
#include "counted_heap.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <malloc.h>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

std::atomic<long long> live{0};
std::atomic<long long> peak{0};

void* Counted(void* p)
{
    if (p) {
        const long long now = live += static_cast<long long>(malloc_usable_size(p));
        long long seen = peak.load();
        // A failed exchange reloads seen, so the loop ends once this total is stored or another
        // thread has set a peak at least as high.
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
    }
    return p;
}

void Uncount(void* p)
{
    if (p)
        live -= static_cast<long long>(malloc_usable_size(p));
}

}  // namespace

extern "C" {
void* malloc(std::size_t n) { return Counted(__libc_malloc(n)); }
void* calloc(std::size_t n, std::size_t size) { return Counted(__libc_calloc(n, size)); }
void free(void* p)
{
    Uncount(p);
    __libc_free(p);
}
void* realloc(void* p, std::size_t n)
{
    // Read first, because the old block may be gone after the call.
    const long long before = p ? static_cast<long long>(malloc_usable_size(p)) : 0;
    void* moved = __libc_realloc(p, n);
    // A null result for a nonzero size means failure: the old block is still allocated, so its
    // count stays.
    if (moved || n == 0) {
        live -= before;
        Counted(moved);
    }
    return moved;
}
void* memalign(std::size_t alignment, std::size_t n) { return Counted(__libc_memalign(alignment, n)); }
void* aligned_alloc(std::size_t alignment, std::size_t n) { return Counted(__libc_memalign(alignment, n)); }
int posix_memalign(void** out, std::size_t alignment, std::size_t n)
{
    void* p = Counted(__libc_memalign(alignment, n));
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(std::size_t n) { return Counted(__libc_memalign(4096, n)); }
}

namespace bench {

long long LiveHeapBytes()
{
    return live.load();
}

long long PeakHeapBytes()
{
    return peak.load();
}

void ResetPeakHeap()
{
    peak = live.load();
}

}  // namespace bench
