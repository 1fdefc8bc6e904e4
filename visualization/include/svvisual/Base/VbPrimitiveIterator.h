#pragma once

#include <cstdint>

#include "Vesk/Buffers.h"
#include "svcore/sff/Bvh.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// Hands the triangles of a graphics-system vertex and index buffer (an indexed triangle list)
// to the bounding-volume hierarchy's builder without copying them. Both buffers stay mapped
// for reading while the iterator lives, so they must not change meanwhile, and the iterator
// must end on the thread that made it.
class SVVISUAL_EXPORT vb_primitive_iterator : public fdo::bvh_primitive_iterator {
public:
    vb_primitive_iterator(const Vesk::Objects::AutoPtr<Vesk::Devices::AVertexBuffer>& vertices,
                          const Vesk::Objects::AutoPtr<Vesk::Devices::AIndexBuffer>& indices);
    ~vb_primitive_iterator() override;
    vb_primitive_iterator(const vb_primitive_iterator&) = delete;
    vb_primitive_iterator& operator=(const vb_primitive_iterator&) = delete;

    // The box of triangle i over its corners' positions (the first three floats of a vertex).
    // A corner whose index lies beyond the vertex buffer is left out; a triangle with no
    // corner inside gets a point box at the origin.
    void bounds(int primitive, fdo::bvh_box& box) const override;
    // Index count / 3: a trailing incomplete triangle is ignored.
    int count() const override;

private:
    uint32_t index(unsigned i) const;

    const float* m_vertexData = nullptr;
    unsigned m_stride = 0;
    const uint8_t* m_indexData = nullptr;
    unsigned m_indexCount = 0;
    unsigned m_indexSize = 4;
    Vesk::Objects::AutoPtr<Vesk::Devices::AVertexBuffer> m_vertexBuffer;
    Vesk::Objects::AutoPtr<Vesk::Devices::AIndexBuffer> m_indexBuffer;
    unsigned m_vertexCount = 0;
};

} // namespace orv
