#pragma once

#include <cstdint>
#include <string>

#include "Vesk/Device.h"
#include "Vesk/SceneNodes.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// Builders and in-place changes of graphics-system meshes: placeholder boxes, screen quads,
// back faces and reversed windings.
class SVVISUAL_EXPORT VeskGeometryUtil {
public:
    VeskGeometryUtil() = delete;

    // A box node drawn with a new solid effect instance: indexed (8 corners, 36 indices) when
    // the format has no normals and there is no texture, else 36 vertices with normals and
    // texture coordinates as asked. With a texture the instance shows it at opacity 0.4.
    static Vesk::Objects::AutoPtr<Vesk::Graphics::GeometryNode>
    CreateBox(const Vesk::Objects::SBox3& box, Vesk::Devices::AVirtualDevice* device,
              std::uint32_t formatBits, Vesk::Devices::IBaseRaster* texture, bool withVertexIDs);
    // Two triangles from p0 to p1 at z = 0; the texture's second coordinate runs against y.
    static Vesk::Objects::AutoPtr<Vesk::Devices::SimpleMesh>
    CreateScreenQuadGeometry(Vesk::Devices::AVirtualDevice* device, const Vesk::vec2<float>& p0,
                             const Vesk::vec2<float>& p1, const Vesk::vec2<float>& t0,
                             const Vesk::vec2<float>& t1);
    // Each complete triangle followed by its reverse; an unindexed mesh becomes indexed.
    static void AddBackFaces(Vesk::Devices::SimpleMesh& mesh);
    // Swaps the first two corners of every triangle.
    static void InvertOrientation(Vesk::Devices::SimpleMesh& mesh);
};

// The group node under which a tile scene hangs; a cell for the traversal.
class SVVISUAL_EXPORT CullingGroupNode : public Vesk::Graphics::GroupNode {
public:
    explicit CullingGroupNode(const std::wstring& name) : m_name(name) {}
    bool IsCell() const override { return true; }
    const std::wstring& Name() const { return m_name; }

private:
    std::wstring m_name;
};

} // namespace orv
