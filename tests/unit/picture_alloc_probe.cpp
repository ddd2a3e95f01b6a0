// Replaces every form of the global operator new/delete in the test binary to remember the largest
// single request, so budget tests can show that a refused picture never had its pixel memory taken.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "picture_fixtures.h"

namespace {

// Constant-initialised, so it is ready before dynamic initialisers elsewhere start allocating.
// Atomic because allocations may come from several threads; relaxed order is enough as no other
// data is published through it.
std::atomic<std::size_t> largest{0};

// Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends once another
// thread has stored something at least as large: with size 300 and a rival 500, seen becomes 500
// and 300 is dropped.
void Note(std::size_t size) {
    std::size_t seen = largest.load(std::memory_order_relaxed);
    while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}

void* Allocate(std::size_t size) {
    Note(size);
    // malloc(0) may return null, which would look like exhaustion, so a zero request takes one
    // byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

// Over plain malloc, the block's own start kept just below the aligned address: std::aligned_alloc is missing
// from some C libraries (Windows'), and this needs nothing else.
void* AllocateAligned(std::size_t size, std::align_val_t align) {
    // Records the caller's size, not the padded one passed to malloc.
    Note(size);
    // At least pointer alignment, so that the slot at aligned[-1] is itself properly aligned.
    const auto alignment = std::max(static_cast<std::size_t>(align), alignof(void*));
    void* block = std::malloc(size + alignment + sizeof(void*));
    if (!block) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(block) + sizeof(void*);
    // Rounds up to the next multiple. With 8-byte pointers, a block at 0x1000 and alignment 64,
    // start is 0x1008, aligned is 0x1040 and the slot lies at 0x1038.
    auto* aligned = reinterpret_cast<void**>((start + alignment - 1) / alignment * alignment);
    aligned[-1] = block;
    return aligned;
}

// Takes pointers from AllocateAligned, or null; for others the word below p would not be a malloc
// address.
void FreeAligned(void* p) noexcept {
    if (p) std::free(static_cast<void**>(p)[-1]);
}

// Turns the exception into the null that the nothrow forms must return.
template <typename F>
void* NoThrow(F allocate) noexcept {
    try {
        return allocate();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NoThrow([=] { return Allocate(size); }); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return NoThrow([=] { return Allocate(size); }); }
void* operator new(std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return NoThrow([=] { return AllocateAligned(size, a); });
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return NoThrow([=] { return AllocateAligned(size, a); });
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
// The aligned forms must not call free on p directly, because p lies inside the malloc block
// rather than at its start.
void operator delete(void* p, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { FreeAligned(p); }

namespace fixtures {

void ResetLargestAllocation() { largest.store(0, std::memory_order_relaxed); }
std::size_t LargestAllocation() { return largest.load(std::memory_order_relaxed); }

}  // namespace fixtures
