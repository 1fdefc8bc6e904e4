#pragma once

#include <vector>

#include "Fdo/FdoGeometry.h"
#include "linebuffer/LineBufferExport.h"

class LineBuffer;

// Recycles line buffers. Every function accepts a null pool, which means plain new and delete.
class LINEBUFFER_EXPORT LineBufferPool {
public:
    LineBufferPool();
    ~LineBufferPool();
    LineBufferPool(const LineBufferPool&) = delete;
    LineBufferPool& operator=(const LineBufferPool&) = delete;

    // An empty buffer of the given dimensionality.
    static LineBuffer* NewLineBuffer(LineBufferPool* pool, int capacity,
                                     FdoDimensionality dim = FdoDimensionality_XY,
                                     bool ignoreZ = true);
    // Takes the buffer back (deletes it without a pool). Null is ignored.
    static void FreeLineBuffer(LineBufferPool* pool, LineBuffer* lb);

private:
    std::vector<LineBuffer*> m_free;
};
