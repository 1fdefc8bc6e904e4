#pragma once

#include <cstddef>

#include "svvisual/SvVisualExport.h"

namespace orv {

// Memory for the renderer's large per-tile tables (the caches' hash tables, the LOD front's
// node blocks and frame buffers). The frame step touches every entry of them in every frame;
// once a front has some 100 000 tiles they are far larger than the CPU's address-translation
// cache covers in ordinary pages, and every few look-ups would walk the page tables besides
// missing the data cache. Blocks of 2 MiB and more are therefore mapped on their own, aligned
// to 2 MiB, and offered to the kernel for huge pages (where it does not take them, they are
// ordinary memory). Smaller blocks come from the general heap. Thread-safe.
class SVVISUAL_EXPORT LargeTableMemory {
public:
    // Throws std::bad_alloc when the memory cannot be had.
    static void* Allocate(std::size_t bytes);
    // bytes as given to Allocate.
    static void Deallocate(void* block, std::size_t bytes);
};

// An allocator over LargeTableMemory, for containers that hold one large array.
template <class T> struct LargeTableAllocator {
    using value_type = T;

    LargeTableAllocator() = default;
    template <class U> LargeTableAllocator(const LargeTableAllocator<U>&) {}

    T* allocate(std::size_t n) {
        return static_cast<T*>(LargeTableMemory::Allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) { LargeTableMemory::Deallocate(p, n * sizeof(T)); }

    template <class U> bool operator==(const LargeTableAllocator<U>&) const { return true; }
    template <class U> bool operator!=(const LargeTableAllocator<U>&) const { return false; }
};

} // namespace orv
