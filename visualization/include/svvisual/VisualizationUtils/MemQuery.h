#pragma once

#include <cstdint>

#include "svvisual/SvVisualExport.h"

namespace orv {

// What the machine offers for the renderer's memory budgets. Both answers are -1 when the
// figure cannot be found (with a WARN line); stateless, callable from any thread.
class SVVISUAL_EXPORT MemQuery {
public:
    // Dedicated video memory of the display adapter in bytes. Software rasterisers have none
    // of their own, so they report -1 like a failed query.
    static int64_t GetDedicatedVideoMemory();
    // Total physical main memory in bytes.
    static int64_t GetSystemMemory();

    // The tile cache renderer's cache budgets from the two answers above: main memory / 8
    // within [256 MiB, 512 MiB], video memory * 0.75 within [64 MiB, 512 MiB]. A failed
    // query (-1) lands on the lower bound.
    static int64_t MainCacheBudget(int64_t systemMemory);
    static int64_t GPUCacheBudget(int64_t videoMemory);
};

} // namespace orv
