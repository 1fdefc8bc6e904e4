#include "svvisual/TileCacheRenderer/Misc/LargeTableMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace orv {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::size_t MappedBytes(std::size_t bytes) {
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

} // namespace

void* LargeTableMemory::Allocate(std::size_t bytes) {
    if (bytes < kHugePage)
        return ::operator new(bytes);
    const std::size_t size = MappedBytes(bytes);
    if (size < bytes || size + kHugePage < size)
        throw std::bad_alloc();
    // One huge page more than needed, so that an aligned stretch lies within; the rest goes
    // back at once.
    void* mapped =
        mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start)
        munmap(mapped, aligned - start);
    const std::size_t tail = kHugePage - (aligned - start);
    if (tail > 0)
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* block = reinterpret_cast<void*>(aligned);
    // Only advice: without it the block is ordinary memory.
    madvise(block, size, MADV_HUGEPAGE);
    return block;
}

void LargeTableMemory::Deallocate(void* block, std::size_t bytes) {
    if (!block)
        return;
    if (bytes < kHugePage) {
        ::operator delete(block);
        return;
    }
    munmap(block, MappedBytes(bytes));
}

} // namespace orv
