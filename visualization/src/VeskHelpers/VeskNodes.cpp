/*
 * Extends the engine's scene nodes and meshes. The nodes cut the realize step down to passing on
 * clipping planes and tag geometry with a tile and shape number. The meshes refuse ray tests above
 * a triangle limit or call a registered callback before and after drawing. CallbackMesh inherits
 * the ray test limit, whereas CallbackInstancedMesh derives straight from InstancedMesh and does
 * not go through it.
 */
#include "svvisual/VeskHelpers/VeskNodes.h"

#include <atomic>

#include "Vesk/DrawContext.h"
#include "svcore/runtime/Log.h"

namespace orv {

using Vesk::Objects::AutoPtr;
using Vesk::Objects::SBox3;

GeometryNodeWithoutAnnoyingMeshSupplement::GeometryNodeWithoutAnnoyingMeshSupplement(
    const GeometryNodeWithoutAnnoyingMeshSupplement& o) = default;
GeometryNodeWithoutAnnoyingMeshSupplement& GeometryNodeWithoutAnnoyingMeshSupplement::operator=(
    const GeometryNodeWithoutAnnoyingMeshSupplement& o) = default;

// Does not call the base class, so whatever the base would do here is left out. Without a render
// item there is nothing to update.
void GeometryNodeWithoutAnnoyingMeshSupplement::RealizeNode(Vesk::Devices::ADrawContext&,
                                                            Vesk::Graphics::TraversalState*,
                                                            Vesk::Objects::IWorldIterator**) {
    if (Vesk::Devices::RenderItem* item = RenderItem())
        item->ClippingPlanes(ClippingPlanes());
}

TileGeometryNode::TileGeometryNode(const TileID& tile, std::uint32_t shapeNumber)
    : m_tile(tile), m_shapeNumber(shapeNumber) {}
TileGeometryNode::TileGeometryNode(const TileGeometryNode& o) = default;
TileGeometryNode& TileGeometryNode::operator=(const TileGeometryNode& o) = default;

// Classes derived from InstancedMesh, such as CallbackInstancedMesh, count too. A node without
// geometry gives false, as the cast of null is null.
bool TileGeometryNode::isInstancedShape() const {
    return dynamic_cast<Vesk::Devices::InstancedMesh*>(RenderGeometry()) != nullptr;
}

namespace {
// Set once by the first refused ray test of the process, from whichever thread picks.
std::atomic<bool> s_rayTestWarned{false};

AutoPtr<Vesk::Devices::AVertexBuffer> Counted(Vesk::Devices::AVertexBuffer* b) {
    return AutoPtr<Vesk::Devices::AVertexBuffer>(b);
}
AutoPtr<Vesk::Devices::AIndexBuffer> Counted(Vesk::Devices::AIndexBuffer* b) {
    return AutoPtr<Vesk::Devices::AIndexBuffer>(b);
}
} // namespace

// A missing box is replaced by a default-constructed SBox3, since the base takes the box by value
// or reference, not by pointer.
MeshWithRayTestWorkaround::MeshWithRayTestWorkaround(Vesk::Objects::EPrimitiveType type,
                                                     Vesk::Devices::AVertexBuffer* vertices,
                                                     Vesk::Devices::AIndexBuffer* indices,
                                                     const SBox3* box)
    : SimpleMesh(type, Counted(vertices), Counted(indices), box ? *box : SBox3()) {}
MeshWithRayTestWorkaround::MeshWithRayTestWorkaround(const MeshWithRayTestWorkaround& o) = default;
MeshWithRayTestWorkaround&
MeshWithRayTestWorkaround::operator=(const MeshWithRayTestWorkaround& o) = default;

// A mesh with exactly MaxRayTestTriangles is still tested. Above that the answer is a miss and t
// and primitive are not written, so callers may read them only after true.
bool MeshWithRayTestWorkaround::SelectTest(const Vesk::vec3<float>& origin,
                                           const Vesk::vec3<float>& dir, float* t,
                                           unsigned* primitive) const {
    if (PrimitiveCount() <= MaxRayTestTriangles)
        return SimpleMesh::SelectTest(origin, dir, t, primitive);
    // exchange returns the old value, so even with several threads picking at once just one of
    // them sees false and logs. The flag is shared by all meshes.
    if (!s_rayTestWarned.exchange(true))
        ORV_LOG_WARN(L"Ray intersection has been disabled for meshes with more than 10k "
                     L"triangles as a workaround for a crash in Vesk build D092");
    return false;
}

CallbackMesh::CallbackMesh(Vesk::Objects::EPrimitiveType type,
                           Vesk::Devices::AVertexBuffer* vertices,
                           Vesk::Devices::AIndexBuffer* indices, const SBox3* box)
    : MeshWithRayTestWorkaround(type, vertices, indices, box) {}
// The copy shares the callback object with the original, so both meshes report to it.
CallbackMesh::CallbackMesh(const CallbackMesh& o) = default;
CallbackMesh& CallbackMesh::operator=(const CallbackMesh& o) = default;

// Holds one callback at a time and keeps it alive; a new one replaces it, and an empty pointer
// removes it.
void CallbackMesh::registerCallback(const std::shared_ptr<IDrawCallback>& callback) {
    m_callback = callback;
}

bool CallbackMesh::Draw(Vesk::Devices::ADrawContext& ctx, int pass) {
    if (m_callback)
        m_callback->onBeginDraw(ctx.Device());
    // The result is kept until after the end call, so onEndDraw also runs when the draw returns
    // false.
    const bool drawn = MeshWithRayTestWorkaround::Draw(ctx, pass);
    // Read again: a callback replaced during the draw gets only the end.
    if (std::shared_ptr<IDrawCallback> cb = m_callback)
        cb->onEndDraw();
    return drawn;
}

CallbackInstancedMesh::CallbackInstancedMesh(Vesk::Objects::EPrimitiveType type,
                                             Vesk::Devices::AVertexBuffer* vertices,
                                             Vesk::Devices::AIndexBuffer* indices,
                                             Vesk::Devices::AVertexBuffer* instances,
                                             const SBox3* box)
    : InstancedMesh(type, Counted(vertices), Counted(indices), Counted(instances),
                    box ? *box : SBox3()) {}
CallbackInstancedMesh::CallbackInstancedMesh(const CallbackInstancedMesh& o) = default;
CallbackInstancedMesh& CallbackInstancedMesh::operator=(const CallbackInstancedMesh& o) = default;

void CallbackInstancedMesh::registerCallback(const std::shared_ptr<IDrawCallback>& callback) {
    m_callback = callback;
}

bool CallbackInstancedMesh::Draw(Vesk::Devices::ADrawContext& ctx, int pass) {
    if (m_callback)
        m_callback->onBeginDraw(ctx.Device());
    const bool drawn = InstancedMesh::Draw(ctx, pass);
    // The local copy keeps the callback alive during onEndDraw, even if it unregisters itself
    // there. As in CallbackMesh, the member is read afresh after the draw.
    if (std::shared_ptr<IDrawCallback> cb = m_callback)
        cb->onEndDraw();
    return drawn;
}

} // namespace orv
