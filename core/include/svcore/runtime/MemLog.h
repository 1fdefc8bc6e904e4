#pragma once

#include <cstdint>

#include "svcore/SvCoreExport.h"

namespace orv {

// Memory-accounting hooks called by the growable buffers after every allocation and
// reallocation and before every release. They are a seam for instrumented builds and do
// nothing here.
class SVCORE_EXPORT MemLog {
public:
    static void Alloc(void* block, std::uint32_t size);
    static void Realloc(void* newBlock, void* oldBlock, std::uint32_t size);
    static void Dealloc(void* block);
};

} // namespace orv
