#pragma once

#include <cstddef>

#include "svvisual/SvVisualExport.h"

namespace orv {

// Memory for the nodes of the renderer's large node-based containers (the LOD front): nodes of
// one size come out of large blocks instead of the general heap, so that a container walked in
// address order reads memory that holds nothing else. Freed nodes are kept for reuse by any
// container of the pool; the blocks are never given back. Thread-safe.
class SVVISUAL_EXPORT NodePool {
public:
    static void* Allocate(std::size_t bytes);
    static void Deallocate(void* node, std::size_t bytes);
};

// An allocator over NodePool, for containers that allocate one node at a time; anything else
// goes to the general heap.
template <class T> struct NodePoolAllocator {
    using value_type = T;

    NodePoolAllocator() = default;
    template <class U> NodePoolAllocator(const NodePoolAllocator<U>&) {}

    T* allocate(std::size_t n) { return static_cast<T*>(NodePool::Allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { NodePool::Deallocate(p, n * sizeof(T)); }

    template <class U> bool operator==(const NodePoolAllocator<U>&) const { return true; }
    template <class U> bool operator!=(const NodePoolAllocator<U>&) const { return false; }
};

} // namespace orv
