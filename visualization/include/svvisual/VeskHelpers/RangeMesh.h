#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "svvisual/SvVisualExport.h"
#include "svvisual/VeskHelpers/VeskNodes.h"

namespace orv {

// A half-open run of primitives (triangles, or instances of an instanced mesh).
struct SVVISUAL_EXPORT MeshRange {
    std::uint32_t start;
    std::uint32_t end;
    bool operator==(const MeshRange& o) const { return start == o.start && end == o.end; }
};

using MeshRanges = std::vector<MeshRange>;
using LocalIDSet = std::set<std::uint32_t>;
using LocalIDList = std::vector<std::uint32_t>;

// The visible runs after showing and hiding ids (either set may be null); hiding wins. Runs are
// sorted, disjoint and never touch.
SVVISUAL_EXPORT MeshRanges RecomputeRanges(const LocalIDList& ids, const MeshRanges& old,
                                           const LocalIDSet* show, const LocalIDSet* hide);

// A tile mesh that knows the local object id of each triangle and draws only the visible runs,
// so objects are hidden and shown without touching its buffers.
class SVVISUAL_EXPORT RangeSimpleMesh : public CallbackMesh {
public:
    RangeSimpleMesh(const std::shared_ptr<const LocalIDList>& shapeIDs,
                    Vesk::Objects::EPrimitiveType type, Vesk::Devices::AVertexBuffer* vertices,
                    Vesk::Devices::AIndexBuffer* indices, const Vesk::Objects::SBox3* box);

    void changeVisibility(const LocalIDSet* show, const LocalIDSet* hide);
    void clearVisibility(bool visible);
    // The triangles of the ids as a new mesh on the same buffers (null when none carries one);
    // they disappear from this mesh either way.
    Vesk::Objects::AutoPtr<RangeSimpleMesh> extractSubset(const LocalIDSet& ids);

    const std::shared_ptr<const LocalIDList>& shapeIDs() const { return m_shapeIDs; }
    const std::shared_ptr<MeshRanges>& visibleRanges() const { return m_visibleRanges; }
    void visibleRanges(const std::shared_ptr<MeshRanges>& r) { m_visibleRanges = r; }

    using CallbackMesh::Draw;
    bool Draw(Vesk::Devices::ADrawContext& ctx, int pass) override;

private:
    std::shared_ptr<const LocalIDList> m_shapeIDs;
    std::shared_ptr<MeshRanges> m_visibleRanges;
};

// The same over instances: one local id per instance, runs of instances.
class SVVISUAL_EXPORT RangeInstancedMesh : public CallbackInstancedMesh {
public:
    RangeInstancedMesh(const std::shared_ptr<const LocalIDList>& shapeIDs,
                       Vesk::Objects::EPrimitiveType type, Vesk::Devices::AVertexBuffer* vertices,
                       Vesk::Devices::AIndexBuffer* indices,
                       Vesk::Devices::AVertexBuffer* instances, const Vesk::Objects::SBox3* box);

    void changeVisibility(const LocalIDSet* show, const LocalIDSet* hide);
    void clearVisibility(bool visible);
    Vesk::Objects::AutoPtr<RangeInstancedMesh> extractSubset(const LocalIDSet& ids);

    const std::shared_ptr<const LocalIDList>& shapeIDs() const { return m_shapeIDs; }
    const std::shared_ptr<MeshRanges>& visibleRanges() const { return m_visibleRanges; }
    void visibleRanges(const std::shared_ptr<MeshRanges>& r) { m_visibleRanges = r; }

    using CallbackInstancedMesh::Draw;
    bool Draw(Vesk::Devices::ADrawContext& ctx, int pass) override;

private:
    unsigned AllInstances() const;
    std::shared_ptr<const LocalIDList> m_shapeIDs;
    std::shared_ptr<MeshRanges> m_visibleRanges;
};

} // namespace orv
