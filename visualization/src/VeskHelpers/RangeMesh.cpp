/*
 * Draws only the visible parts of a mesh, where each primitive or instance has a local id.
 * Visibility is a sorted list of half-open index runs: RecomputeRanges derives it from the former
 * runs and the ids to show or hide, and Draw issues one draw for each run. extractSubset moves ids
 * out of a mesh into a second one that uses the same buffers. The simple mesh counts primitives,
 * the instanced mesh counts instances; otherwise both work alike.
 */
#include "svvisual/VeskHelpers/RangeMesh.h"

namespace orv {

using Vesk::Objects::AutoPtr;
namespace vd = Vesk::Devices;

// Hide wins over show, and entries in neither set keep their state. With ids 7, 7, 8, 9, all
// visible, hiding 8 turns the run 0-4 into 0-2 and 3-4; showing 8 again joins them to 0-4. The
// list needs an id for every primitive or instance, because indices past its end land in no run.
MeshRanges RecomputeRanges(const LocalIDList& ids, const MeshRanges& old, const LocalIDSet* show,
                           const LocalIDSet* hide) {
    MeshRanges runs;
    size_t r = 0;
    for (std::uint32_t j = 0; j < std::uint32_t(ids.size()); ++j) {
        // The old runs must be sorted: r only moves forward, so one pass over the ids is enough.
        while (r < old.size() && old[r].end <= j)
            ++r;
        const bool was = r < old.size() && old[r].start <= j;
        const std::uint32_t id = ids[j];
        const bool visible = (was || (show && show->count(id))) && !(hide && hide->count(id));
        if (!visible)
            continue;
        // Neighbours extend the last run, which keeps the number of draws low.
        if (!runs.empty() && runs.back().end == j)
            ++runs.back().end;
        else
            runs.push_back({j, j + 1});
    }
    return runs;
}

namespace {

// The whole mesh as one run, none for an empty one.
std::shared_ptr<MeshRanges> Everything(unsigned count) {
    auto all = std::make_shared<MeshRanges>();
    if (count)
        all->push_back({0, count});
    return all;
}

// The empty list is static because the caller gets a reference, which must outlive this call.
const LocalIDList& IDs(const std::shared_ptr<const LocalIDList>& ids) {
    static const LocalIDList none;
    return ids ? *ids : none;
}

// Around every draw of the runs, as the callback mesh does around a whole draw.
template <class Callback> class CallbackScope {
public:
    CallbackScope(const Callback& cb, vd::ADrawContext& ctx) : m_cb(cb) {
        if (m_cb)
            m_cb->onBeginDraw(ctx.Device());
    }
    // Being in the destructor, this also runs when Draw returns early.
    ~CallbackScope() {
        if (m_cb)
            m_cb->onEndDraw();
    }

private:
    const Callback& m_cb;
};

} // namespace

// ---- simple ----

RangeSimpleMesh::RangeSimpleMesh(const std::shared_ptr<const LocalIDList>& shapeIDs,
                                 Vesk::Objects::EPrimitiveType type, vd::AVertexBuffer* vertices,
                                 vd::AIndexBuffer* indices, const Vesk::Objects::SBox3* box)
    : CallbackMesh(type, vertices, indices, box), m_shapeIDs(shapeIDs),
      m_visibleRanges(Everything(PrimitiveCount())) {}

void RangeSimpleMesh::changeVisibility(const LocalIDSet* show, const LocalIDSet* hide) {
    m_visibleRanges = std::make_shared<MeshRanges>(RecomputeRanges(
        IDs(m_shapeIDs), m_visibleRanges ? *m_visibleRanges : MeshRanges(), show, hide));
}

// Sets all primitives at once, without regard to ids or earlier changes.
void RangeSimpleMesh::clearVisibility(bool visible) {
    m_visibleRanges = visible ? Everything(PrimitiveCount()) : std::make_shared<MeshRanges>();
}

AutoPtr<RangeSimpleMesh> RangeSimpleMesh::extractSubset(const LocalIDSet& ids) {
    // Starts from no runs instead of the current ones, so the subset also contains primitives that
    // were already hidden in this mesh.
    MeshRanges extracted = RecomputeRanges(IDs(m_shapeIDs), MeshRanges(), &ids, nullptr);
    changeVisibility(nullptr, &ids);
    if (extracted.empty())
        return {};
    AutoPtr<RangeSimpleMesh> subset(new RangeSimpleMesh(
        m_shapeIDs, PrimitiveType(), VertexBuffer().Get(), IndexBuffer().Get(), &ModelBox()));
    // The constructor made everything visible; this narrows the new mesh to the extracted ids.
    // With ids 4, 4, 5 and a set of 5, the subset draws the run 2-3, and this mesh keeps 0-2.
    subset->m_visibleRanges = std::make_shared<MeshRanges>(std::move(extracted));
    return subset;
}

bool RangeSimpleMesh::Draw(vd::ADrawContext& ctx, int pass) {
    CallbackScope<std::shared_ptr<IDrawCallback>> scope(callback(), ctx);
    if (!m_visibleRanges)
        return vd::SimpleMesh::Draw(ctx, pass);
    bool drawn = true;
    // The call stands before "&& drawn", so the remaining runs are still drawn after one fails. A
    // run 3-7 is passed as start 3 and count 4.
    for (const MeshRange& r : *m_visibleRanges)
        drawn = vd::SimpleMesh::Draw(ctx, pass, r.start, r.end - r.start) && drawn;
    return drawn;
}

// ---- instanced ----

RangeInstancedMesh::RangeInstancedMesh(const std::shared_ptr<const LocalIDList>& shapeIDs,
                                       Vesk::Objects::EPrimitiveType type,
                                       vd::AVertexBuffer* vertices, vd::AIndexBuffer* indices,
                                       vd::AVertexBuffer* instances,
                                       const Vesk::Objects::SBox3* box)
    : CallbackInstancedMesh(type, vertices, indices, instances, box), m_shapeIDs(shapeIDs),
      m_visibleRanges(Everything(AllInstances())) {}

// Read from the buffer and not from InstanceCount, which Draw changes while it goes through the
// runs.
unsigned RangeInstancedMesh::AllInstances() const {
    return InstanceBuffer() ? InstanceBuffer()->VertexCount() : 0;
}

void RangeInstancedMesh::changeVisibility(const LocalIDSet* show, const LocalIDSet* hide) {
    m_visibleRanges = std::make_shared<MeshRanges>(RecomputeRanges(
        IDs(m_shapeIDs), m_visibleRanges ? *m_visibleRanges : MeshRanges(), show, hide));
}

void RangeInstancedMesh::clearVisibility(bool visible) {
    m_visibleRanges = visible ? Everything(AllInstances()) : std::make_shared<MeshRanges>();
}

// Works as for the simple mesh, but with instance indices. The instance buffer is shared too,
// which is why Draw has to restore its offset.
AutoPtr<RangeInstancedMesh> RangeInstancedMesh::extractSubset(const LocalIDSet& ids) {
    MeshRanges extracted = RecomputeRanges(IDs(m_shapeIDs), MeshRanges(), &ids, nullptr);
    changeVisibility(nullptr, &ids);
    if (extracted.empty())
        return {};
    AutoPtr<RangeInstancedMesh> subset(
        new RangeInstancedMesh(m_shapeIDs, PrimitiveType(), VertexBuffer().Get(),
                               IndexBuffer().Get(), InstanceBuffer().Get(), &ModelBox()));
    subset->m_visibleRanges = std::make_shared<MeshRanges>(std::move(extracted));
    return subset;
}

bool RangeInstancedMesh::Draw(vd::ADrawContext& ctx, int pass) {
    CallbackScope<std::shared_ptr<IDrawCallback>> scope(callback(), ctx);
    vd::AVertexBuffer* instances = InstanceBuffer().Get();
    if (!m_visibleRanges || !instances)
        return vd::InstancedMesh::Draw(ctx, pass);
    const unsigned count = InstanceCount();
    const unsigned offset = instances->StartOffset();
    bool drawn = true;
    for (const MeshRange& r : *m_visibleRanges) {
        // Instead of passing a start index, the buffer offset is moved to the first instance of
        // the run. With a stride of 64, the run 2-5 gives offset 128 and 3 instances.
        instances->StartOffset(instances->Stride() * r.start);
        InstanceCount(r.end - r.start);
        drawn = vd::InstancedMesh::Draw(ctx, pass) && drawn;
    }
    // The buffer is shared with the subsets: leave it as it was found.
    InstanceCount(count);
    instances->StartOffset(offset);
    return drawn;
}

} // namespace orv
