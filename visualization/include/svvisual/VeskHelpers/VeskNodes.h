#pragma once

#include <cstdint>
#include <memory>

#include "Vesk/Mesh.h"
#include "Vesk/SceneNodes.h"
#include "svvisual/Base/TileID.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// Told around every draw of a callback mesh (the occlusion queries of a tile).
class IDrawCallback {
public:
    virtual void onBeginDraw(Vesk::Devices::AVirtualDevice* device) = 0;
    virtual void onEndDraw() = 0;

protected:
    IDrawCallback() = default;
    IDrawCallback(const IDrawCallback&) = default;
    IDrawCallback& operator=(const IDrawCallback&) = default;
    ~IDrawCallback() = default;
};

// A geometry node whose realisation only hands its clipping planes to its render item: no
// derived normals or tangents are ever attached to tile geometry.
class SVVISUAL_EXPORT GeometryNodeWithoutAnnoyingMeshSupplement
    : public Vesk::Graphics::GeometryNode {
public:
    GeometryNodeWithoutAnnoyingMeshSupplement() = default;
    GeometryNodeWithoutAnnoyingMeshSupplement(const GeometryNodeWithoutAnnoyingMeshSupplement& o);
    GeometryNodeWithoutAnnoyingMeshSupplement&
    operator=(const GeometryNodeWithoutAnnoyingMeshSupplement& o);

    void RealizeNode(Vesk::Devices::ADrawContext& ctx, Vesk::Graphics::TraversalState* state,
                     Vesk::Objects::IWorldIterator** iterator) override;
};

// The geometry node of one shape of a loaded tile: picking, highlighting and editing find the
// tile and the shape again through it.
class SVVISUAL_EXPORT TileGeometryNode : public GeometryNodeWithoutAnnoyingMeshSupplement {
public:
    TileGeometryNode(const TileID& tile, std::uint32_t shapeNumber);
    TileGeometryNode(const TileGeometryNode& o);
    TileGeometryNode& operator=(const TileGeometryNode& o);

    const TileID& tile() const { return m_tile; }
    std::uint32_t shapeNumber() const { return m_shapeNumber; }
    // Whether the render geometry is an instanced mesh (false without geometry).
    bool isInstancedShape() const;

private:
    TileID m_tile;
    std::uint32_t m_shapeNumber;
};

// A mesh whose ray test refuses meshes of more than 10000 triangles (testing them took too
// long for interactive picking); the first refusal of the process logs a warning.
class SVVISUAL_EXPORT MeshWithRayTestWorkaround : public Vesk::Devices::SimpleMesh {
public:
    static constexpr unsigned MaxRayTestTriangles = 10000;

    MeshWithRayTestWorkaround(Vesk::Objects::EPrimitiveType type,
                              Vesk::Devices::AVertexBuffer* vertices,
                              Vesk::Devices::AIndexBuffer* indices,
                              const Vesk::Objects::SBox3* box);
    MeshWithRayTestWorkaround(const MeshWithRayTestWorkaround& o);
    MeshWithRayTestWorkaround& operator=(const MeshWithRayTestWorkaround& o);

    bool SelectTest(const Vesk::vec3<float>& origin, const Vesk::vec3<float>& dir, float* t,
                    unsigned* primitive = nullptr) const override;
};

// A mesh that tells its draw callback around every draw of a whole pass.
class SVVISUAL_EXPORT CallbackMesh : public MeshWithRayTestWorkaround {
public:
    CallbackMesh(Vesk::Objects::EPrimitiveType type, Vesk::Devices::AVertexBuffer* vertices,
                 Vesk::Devices::AIndexBuffer* indices, const Vesk::Objects::SBox3* box);
    CallbackMesh(const CallbackMesh& o);
    CallbackMesh& operator=(const CallbackMesh& o);

    // An empty pointer removes the callback.
    void registerCallback(const std::shared_ptr<IDrawCallback>& callback);
    const std::shared_ptr<IDrawCallback>& callback() const { return m_callback; }

    using MeshWithRayTestWorkaround::Draw;
    bool Draw(Vesk::Devices::ADrawContext& ctx, int pass) override;

private:
    std::shared_ptr<IDrawCallback> m_callback;
};

// The instanced counterpart; it keeps the instanced mesh's own ray test.
class SVVISUAL_EXPORT CallbackInstancedMesh : public Vesk::Devices::InstancedMesh {
public:
    CallbackInstancedMesh(Vesk::Objects::EPrimitiveType type,
                          Vesk::Devices::AVertexBuffer* vertices,
                          Vesk::Devices::AIndexBuffer* indices,
                          Vesk::Devices::AVertexBuffer* instances, const Vesk::Objects::SBox3* box);
    CallbackInstancedMesh(const CallbackInstancedMesh& o);
    CallbackInstancedMesh& operator=(const CallbackInstancedMesh& o);

    void registerCallback(const std::shared_ptr<IDrawCallback>& callback);
    const std::shared_ptr<IDrawCallback>& callback() const { return m_callback; }

    using Vesk::Devices::InstancedMesh::Draw;
    bool Draw(Vesk::Devices::ADrawContext& ctx, int pass) override;

private:
    std::shared_ptr<IDrawCallback> m_callback;
};

} // namespace orv
