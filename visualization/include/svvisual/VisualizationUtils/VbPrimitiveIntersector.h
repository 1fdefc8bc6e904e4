#pragma once

#include <cstdint>

#include "Vesk/Math.h"
#include "svcore/sff/Bvh.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/Base/TileID.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// Answers the hierarchy's ray/triangle tests on a model's own vertex and index buffers (an
// indexed triangle list) without copying them. The buffers are mapped for reading at the first
// test and stay mapped until the intersector ends, so they must not change meanwhile.
class SVVISUAL_EXPORT vb_primitive_intersector : public fdo::bvh_primitive_intersector {
public:
    vb_primitive_intersector(const ModelData& model, const TileID& tile);
    ~vb_primitive_intersector() override;
    vb_primitive_intersector(const vb_primitive_intersector&) = delete;
    vb_primitive_intersector& operator=(const vb_primitive_intersector&) = delete;

    // Front and back faces alike; t >= 0, u, v >= 0, u + v <= 1 (edges included); a ray
    // parallel to the plane (|determinant| < 1e-10) misses.
    bool intersect(int primitive, const fdo::bvh_ray& ray, float result[3]) const override;
    // Unit normal (V1 - V0) x (V2 - V0) of a triangle; valid after a test mapped the buffers.
    Vesk::vec3<float> normal(int primitive) const;

    const TileID& tile() const { return m_tile; }

    // The ray/triangle test itself, up to the maximum distance.
    static bool IntersectRayTriangle(const float origin[3], const float dir[3], const float v0[3],
                                     const float v1[3], const float v2[3], float maxDistance,
                                     float result[3]);

private:
    void map() const;
    // False for a triangle past the index buffer or with a corner past the vertices.
    bool corners(int primitive, const float* out[3]) const;

    mutable const float* m_vertexData = nullptr;
    mutable unsigned m_stride = 0;
    mutable const std::uint8_t* m_indexData = nullptr;
    mutable unsigned m_indexCount = 0;
    mutable unsigned m_indexSize = 4;
    mutable bool m_mapped = false;
    const ModelData& m_model;
    TileID m_tile;
    mutable unsigned m_vertexCount = 0;
};

} // namespace orv
