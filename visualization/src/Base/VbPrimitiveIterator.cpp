/*
 * Presents the indexed triangles of two buffers as bounding boxes for building a hierarchy. The
 * constructor maps both buffers for reading and the destructor unmaps what was mapped, so the data
 * can be read as long as the object lives.
 */
#include "svvisual/Base/VbPrimitiveIterator.h"

#include <algorithm>
#include <cstring>

#include "Vesk/Formats.h"

namespace orv {

vb_primitive_iterator::vb_primitive_iterator(
    const Vesk::Objects::AutoPtr<Vesk::Devices::AVertexBuffer>& vertices,
    const Vesk::Objects::AutoPtr<Vesk::Devices::AIndexBuffer>& indices)
    : m_vertexBuffer(vertices), m_indexBuffer(indices) {
    // Without both buffers there are no triangles.
    if (!m_vertexBuffer || !m_indexBuffer)
        return;
    m_stride = m_vertexBuffer->Stride();
    m_vertexCount = m_vertexBuffer->VertexCount();
    m_indexCount = m_indexBuffer->IndexCount();
    m_indexSize = m_indexBuffer->IndexBytes();
    m_vertexData = static_cast<const float*>(m_vertexBuffer->Map(Vesk::Devices::eMapRead));
    m_indexData = static_cast<const uint8_t*>(m_indexBuffer->Map(Vesk::Devices::eMapRead));
}

vb_primitive_iterator::~vb_primitive_iterator() {
    if (m_vertexData)
        m_vertexBuffer->Unmap();
    if (m_indexData)
        m_indexBuffer->Unmap();
}

int vb_primitive_iterator::count() const {
    if (!m_vertexData || !m_indexData)
        return 0;
    // Indices left over after the last full triangle are ignored: 8 indices give 2 triangles.
    return static_cast<int>(m_indexCount / 3);
}

uint32_t vb_primitive_iterator::index(unsigned i) const {
    if (m_indexSize == 2) {
        uint16_t v;
        // Copying the bytes avoids any demand on the alignment of the mapped data. Index sizes
        // other than 2 are read as 4 bytes.
        std::memcpy(&v, m_indexData + std::size_t(i) * 2, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, m_indexData + std::size_t(i) * 4, 4);
    return v;
}

// Spans the corners whose indices are in range. If none is, or the triangle number or stride does
// not fit, the box is a point at the origin.
void vb_primitive_iterator::bounds(int primitive, fdo::bvh_box& box) const {
    bool any = false;
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    if (primitive >= 0 && primitive < count() && m_stride >= 3) {
        for (unsigned k = 0; k < 3; ++k) {
            // Indices come from tile files: one past the vertices must not read past them.
            const uint32_t v = index(unsigned(primitive) * 3 + k);
            if (v >= m_vertexCount)
                continue;
            // The stride is counted in floats, since it advances a float pointer, and the position
            // is the first three of them.
            const float* p = m_vertexData + std::size_t(v) * m_stride;
            for (int a = 0; a < 3; ++a) {
                lo[a] = any ? std::min(lo[a], p[a]) : p[a];
                hi[a] = any ? std::max(hi[a], p[a]) : p[a];
            }
            any = true;
        }
    }
    box.min = {lo[0], lo[1], lo[2], 0};
    box.max = {hi[0], hi[1], hi[2], 0};
}

} // namespace orv
