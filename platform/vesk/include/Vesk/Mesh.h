#pragma once
// Drawable meshes.

#include <cstdint>

#include "Vesk/Buffers.h"
#include "Vesk/DrawContext.h"
#include "Vesk/Math.h"
#include "Vesk/Textures.h"

namespace Vesk {
namespace Devices {

class AVirtualDevice;

class VESK_EXPORT SimpleMesh : public Objects::IBaseInterface {
public:
    SimpleMesh(Objects::EPrimitiveType type, const Objects::AutoPtr<AVertexBuffer>& vb,
               const Objects::AutoPtr<AIndexBuffer>& ib,
               const Objects::SBox3& box = Objects::SBox3());
    Objects::EPrimitiveType PrimitiveType() const { return m_type; }
    void PrimitiveType(Objects::EPrimitiveType t) { m_type = t; }
    unsigned PrimitiveCount() const;
    unsigned VertexCount() const { return m_vb ? m_vb->VertexCount() : 0; }
    std::size_t SizeInMemory() const;
    const Objects::AutoPtr<AVertexBuffer>& VertexBuffer() const { return m_vb; }
    const Objects::AutoPtr<AIndexBuffer>& IndexBuffer() const { return m_ib; }
    const AVertexFormat* VertexFormat() const { return m_vb ? &m_vb->Format() : nullptr; }
    const Objects::SBox3& ModelBox() const { return m_box; }
    void ModelBox(const Objects::SBox3& b) { m_box = b; }
    // The box of the vertex positions.
    Objects::SBox3 ComputeBox() const;

    virtual bool Draw(ADrawContext& ctx, int pass);
    virtual bool Draw(ADrawContext& ctx, int pass, unsigned firstPrimitive,
                      unsigned primitiveCount);
    // Nearest triangle hit by the ray (model space, t >= 0 along dir). Lines
    // and points are never hit.
    virtual bool SelectTest(const vec3<float>& origin, const vec3<float>& dir, float* t,
                            unsigned* primitive = nullptr) const;
    // Whether some triangle has a vertex inside the planes or crosses them:
    // true when any triangle is not wholly outside one plane.
    virtual bool IntersectTest(const Objects::XPlaneSet<float>& planes) const;
    // Vertex indices of primitive i (triangles only); false past the end.
    bool Triangle(unsigned i, uint32_t idx[3]) const;
    vec3<float> Position(uint32_t vertex) const;

protected:
    Objects::EPrimitiveType m_type;
    Objects::AutoPtr<AVertexBuffer> m_vb;
    Objects::AutoPtr<AIndexBuffer> m_ib;
    Objects::SBox3 m_box;
};

// A mesh drawn once per element of an instance buffer (fields with an
// instance count, e.g. the four rows of a world matrix).
class VESK_EXPORT InstancedMesh : public SimpleMesh {
public:
    InstancedMesh(Objects::EPrimitiveType type, const Objects::AutoPtr<AVertexBuffer>& vb,
                  const Objects::AutoPtr<AIndexBuffer>& ib,
                  const Objects::AutoPtr<AVertexBuffer>& instances,
                  const Objects::SBox3& box = Objects::SBox3());
    const Objects::AutoPtr<AVertexBuffer>& InstanceBuffer() const { return m_instances; }
    unsigned InstanceCount() const { return m_instanceCount; }
    void InstanceCount(unsigned n) { m_instanceCount = n; }
    bool Draw(ADrawContext& ctx, int pass) override;
    bool Draw(ADrawContext& ctx, int pass, unsigned firstPrimitive,
              unsigned primitiveCount) override;

private:
    Objects::AutoPtr<AVertexBuffer> m_instances;
    unsigned m_instanceCount;
};

// Derived per-vertex fields of a triangle mesh: area-weighted normals and,
// with texture coordinates, tangents and bitangents.
class VESK_EXPORT MeshSupplement : public Objects::IBaseInterface {
public:
    explicit MeshSupplement(const SimpleMesh& mesh);
    const Objects::AutoPtr<AVertexBuffer>& Buffer() const { return m_buffer; }
    bool HasTangents() const { return m_tangents; }

private:
    Objects::AutoPtr<AVertexBuffer> m_buffer;
    bool m_tangents = false;
};

} // namespace Devices
} // namespace Vesk
