/*
 * Builds a key that identifies what a view draws, by mixing in addresses, buffer content versions,
 * counts and matrix values. addWorld walks the node tree through addNodes, which calls itself for
 * group nodes and hands the mesh of each geometry node it recognises to addMesh. Those two report
 * through their result whether the key covers what they met. addWorld and addCamera turn a failure
 * into m_known, which nothing here sets back to true.
 */
#include "svvisual/VeskHelpers/WorldKey.h"

#include <cmath>
#include <cstring>
#include <typeinfo>

#include "Vesk/Mesh.h"
#include "svvisual/VeskHelpers/RangeMesh.h"
#include "svvisual/VeskHelpers/VeskGeometryUtil.h"
#include "svvisual/VeskHelpers/VeskNodes.h"

namespace orv {

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;

namespace {

std::uint64_t Word(const void* p) {
    return std::uint64_t(reinterpret_cast<std::uintptr_t>(p));
}

// Mixes the exact bits, so 1.0f becomes 0x3F800000, and 0.0f and -0.0f give different words though
// they compare equal.
std::uint64_t Word(float f) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

template <class B> void AddBuffer(WorldKey& key, const B* buffer) {
    // The address tells one buffer from another. The content version is for the same buffer
    // holding new data, which the address alone would miss.
    key.addWord(Word(buffer));
    if (buffer)
        key.addWord(buffer->ContentVersion());
}

void AddRanges(WorldKey& key, const MeshRanges* ranges) {
    key.addWord(Word(ranges));
    if (!ranges)
        return;
    // The count goes first, so the ranges can't run together with the words mixed after them. An
    // empty list differs from a null one, which adds just a zero word.
    key.addWord(ranges->size());
    for (const MeshRange& r : *ranges)
        key.addWord(std::uint64_t(r.start) << 32 ^ std::uint64_t(r.end));
}

} // namespace

// By value: cameras and nodes are given new matrices of the same values.
void WorldKey::addMatrix(const Vesk::Objects::SharedMatrix* m) {
    // By mixing whether there is a matrix, an absent one differs from one whose values are all
    // zero.
    mix(m != nullptr);
    if (m)
        for (int i = 0; i < 16; ++i)
            mix(Word(m->Matrix().Data()[i]));
}

bool WorldKey::addCamera(const vd::IRenderCamera& camera) {
    for (const auto& m : {camera.ViewMatrix(), camera.ProjectionMatrix()}) {
        addMatrix(m.Get());
        // A NaN in either matrix makes the key unknown. An absent matrix has no values to test and
        // leaves m_known as it was.
        if (m)
            for (int i = 0; i < 16; ++i)
                if (std::isnan(m->Matrix().Data()[i]))
                    m_known = false;
    }
    return m_known;
}

bool WorldKey::addMesh(const vd::SimpleMesh* mesh) {
    mix(Word(mesh));
    if (!mesh)
        return true;
    // Meshes that draw all they hold, or the visible runs of their primitives.
    const std::type_info& type = typeid(*mesh);
    // Exact types are compared because a subclass may draw differently. An unlisted type is still
    // mixed below, but the result is false.
    bool known = type == typeid(vd::SimpleMesh) || type == typeid(vd::InstancedMesh) ||
                 type == typeid(MeshWithRayTestWorkaround) || type == typeid(CallbackMesh) ||
                 type == typeid(CallbackInstancedMesh);
    if (type == typeid(RangeSimpleMesh)) {
        AddRanges(*this, static_cast<const RangeSimpleMesh*>(mesh)->visibleRanges().get());
        known = true;
    } else if (type == typeid(RangeInstancedMesh)) {
        AddRanges(*this, static_cast<const RangeInstancedMesh*>(mesh)->visibleRanges().get());
        known = true;
    }
    // Two values share one word: type 4 with 36 vertices gives 0x400000024.
    mix(std::uint64_t(mesh->PrimitiveType()) << 32 ^ mesh->VertexCount());
    AddBuffer(*this, mesh->VertexBuffer().Get());
    AddBuffer(*this, mesh->IndexBuffer().Get());
    // Unlike the type test above, the cast also accepts classes derived from InstancedMesh, so
    // their instances count too.
    if (const auto* instanced = dynamic_cast<const vd::InstancedMesh*>(mesh)) {
        mix(instanced->InstanceCount());
        AddBuffer(*this, instanced->InstanceBuffer().Get());
    }
    return known;
}

bool WorldKey::addNodes(Vesk::Objects::IWorld* world, int depth) {
    mix(Word(world));
    if (!world)
        return true;
    // Deeper than any scene goes (a world that holds itself): drawn anew every time.
    if (depth > 64)
        return false;
    bool known = true;
    const unsigned count = world->Count();
    mix(count);
    for (unsigned i = 0; i < count; ++i) {
        vg::ARenderNode* node = world->Node(i);
        mix(Word(node));
        if (!node)
            continue;
        // Whether the node's box is up to date says nothing about what it draws.
        mix(node->Flags() & ~std::uint32_t(vg::eNodeBoxValid));
        addMatrix(node->WorldMatrix());
        mix(Word(node->ClippingPlanes()));
        const std::type_info& type = typeid(*node);
        if (type == typeid(vg::GroupNode) || type == typeid(CullingGroupNode)) {
            // The call stands before "&& known" so that the children are mixed even when an
            // earlier node was already unknown.
            known = addNodes(node->ChildWorld(), depth + 1) && known;
        } else if (type == typeid(vg::GeometryNode) ||
                   type == typeid(GeometryNodeWithoutAnnoyingMeshSupplement) ||
                   type == typeid(TileGeometryNode)) {
            auto* geometry = static_cast<vg::GeometryNode*>(node);
            mix(Word(geometry->EffectInst()));
            known = addMesh(geometry->RenderGeometry()) && known;
        } else {
            // Other node types may draw in ways the key doesn't see. The loop goes on, but the
            // result stays false.
            known = false;
        }
    }
    return known;
}

bool WorldKey::addWorld(Vesk::Objects::IWorld* world) {
    // The returned flag also carries what earlier calls found, so it stays false after a camera
    // with a NaN even if this world is fully known.
    if (!addNodes(world, 0))
        m_known = false;
    return m_known;
}

} // namespace orv
