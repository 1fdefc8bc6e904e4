/*
 * Serves requests of 1 to 1024 bytes out of 2 MiB blocks, with a list of freed nodes for each
 * rounded size. Allocate takes a freed node first and otherwise cuts the next piece off the
 * current block; Deallocate only puts the node on its list, so the blocks stay with the pool. The
 * size classes are shared under one mutex. Deallocate must get the byte count given to Allocate,
 * as the node itself stores no size.
 */
#include "svvisual/TileCacheRenderer/Misc/NodePool.h"

#include <mutex>
#include <new>
#include <vector>

#include "svvisual/TileCacheRenderer/Misc/LargeTableMemory.h"

namespace orv {

namespace {

// One huge page (see LargeTableMemory).
constexpr std::size_t kBlockBytes = std::size_t(2) << 20;
// Larger requests are not nodes.
constexpr std::size_t kLargestNode = 1024;

struct SizeClass {
    std::size_t bytes = 0;
    std::vector<void*> freed;
    char* next = nullptr;
    char* end = nullptr;
};

struct Pool {
    std::mutex mutex;
    std::vector<SizeClass> classes;

    // The reference holds only until a later call adds a class, since the vector may then move its
    // elements; use it under the lock.
    SizeClass& classFor(std::size_t bytes) {
        for (SizeClass& c : classes)
            if (c.bytes == bytes)
                return c;
        classes.emplace_back();
        classes.back().bytes = bytes;
        return classes.back();
    }
};

// Never destroyed: containers with static storage may give nodes back during exit.
Pool& ThePool() {
    static Pool* pool = new Pool;
    return *pool;
}

// With an alignment of 16, 40 becomes 48, and requests of 33 to 48 bytes share a class.
std::size_t Rounded(std::size_t bytes) {
    return (bytes + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
           alignof(std::max_align_t);
}

} // namespace

void* NodePool::Allocate(std::size_t bytes) {
    if (bytes == 0 || bytes > kLargestNode)
        return ::operator new(bytes);
    const std::size_t size = Rounded(bytes);
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.mutex);
    SizeClass& c = pool.classFor(size);
    if (!c.freed.empty()) {
        void* node = c.freed.back();
        c.freed.pop_back();
        return node;
    }
    // A remainder too short for a node is given up: nodes of 48 bytes leave 32 bytes of a block
    // unused.
    if (c.next == nullptr || std::size_t(c.end - c.next) < size) {
        c.next = static_cast<char*>(LargeTableMemory::Allocate(kBlockBytes));
        c.end = c.next + kBlockBytes;
    }
    void* node = c.next;
    c.next += size;
    return node;
}

void NodePool::Deallocate(void* node, std::size_t bytes) {
    if (!node)
        return;
    if (bytes == 0 || bytes > kLargestNode) {
        ::operator delete(node);
        return;
    }
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.mutex);
    pool.classFor(Rounded(bytes)).freed.push_back(node);
}

} // namespace orv
