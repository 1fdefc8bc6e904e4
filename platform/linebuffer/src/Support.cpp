/*
 * Supplies the helpers that line buffers work with: a growing bounds box, a byte stream held in
 * memory, and a free list of line buffers. A buffer freed to a pool stays there until
 * NewLineBuffer resets it and hands it out again, or until the pool is destroyed. With a null pool
 * the same two calls are plain new and delete, so both must be given the same pool.
 */
#include <cstring>

#include "linebuffer/CSysTransformer.h"
#include "linebuffer/LineBuffer.h"
#include "linebuffer/LineBufferPool.h"
#include "linebuffer/RS_Bounds.h"
#include "linebuffer/RS_OutputStream.h"

RS_Bounds::RS_Bounds() {
    SetEmpty();
}

RS_Bounds::RS_Bounds(double minX, double minY, double maxX, double maxY)
    : minx(minX), miny(minY), minz(0.0), maxx(maxX), maxy(maxY), maxz(0.0) {}

RS_Bounds::RS_Bounds(double minX, double minY, double minZ, double maxX, double maxY, double maxZ)
    : minx(minX), miny(minY), minz(minZ), maxx(maxX), maxy(maxY), maxz(maxZ) {}

void RS_Bounds::SetEmpty() {
    // The limits are inverted so that the first point added replaces both ends.
    minx = miny = minz = DBL_MAX;
    maxx = maxy = maxz = -DBL_MAX;
}

void RS_Bounds::add_point(double x, double y) {
    if (x < minx)
        minx = x;
    if (x > maxx)
        maxx = x;
    if (y < miny)
        miny = y;
    if (y > maxy)
        maxy = y;
}

void RS_Bounds::add_point(double x, double y, double z) {
    add_point(x, y);
    if (z < minz)
        minz = z;
    if (z > maxz)
        maxz = z;
}

RS_OutputStream::~RS_OutputStream() = default;

// At least one byte is allocated, because doubling a capacity of zero in write would never end.
RS_BufferOutputStream::RS_BufferOutputStream(size_t initialCapacity)
    : m_data(initialCapacity > 0 ? initialCapacity : 1) {}

RS_BufferOutputStream::~RS_BufferOutputStream() = default;

size_t RS_BufferOutputStream::write(const void* data, size_t size) {
    if (size == 0)
        return 0;
    // Comparing with the free space avoids overflow in a sum. With 32 bytes, 20 of them used,
    // writing 20 more exceeds the free 12 and doubles the capacity to 64.
    if (size > m_data.size() - m_length) {
        size_t cap = m_data.size();
        while (size > cap - m_length)
            cap *= 2;
        m_data.resize(cap);
    }
    std::memcpy(m_data.data() + m_length, data, size);
    m_length += size;
    return size;
}

CSysTransformer::~CSysTransformer() = default;

LineBufferPool::LineBufferPool() = default;

LineBufferPool::~LineBufferPool() {
    for (LineBuffer* lb : m_free)
        delete lb;
}

LineBuffer* LineBufferPool::NewLineBuffer(LineBufferPool* pool, int capacity, FdoDimensionality dim,
                                          bool ignoreZ) {
    // The requested capacity is not applied to a reused buffer.
    if (pool && !pool->m_free.empty()) {
        LineBuffer* lb = pool->m_free.back();
        pool->m_free.pop_back();
        lb->Reset(dim, ignoreZ);
        return lb;
    }
    return new LineBuffer(capacity, dim, ignoreZ);
}

void LineBufferPool::FreeLineBuffer(LineBufferPool* pool, LineBuffer* lb) {
    if (!lb)
        return;
    if (pool)
        pool->m_free.push_back(lb);
    else
        delete lb;
}
