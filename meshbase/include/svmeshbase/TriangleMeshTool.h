#pragma once

#include <iosfwd>
#include <memory>

#include "svcore/BBox.h"
#include "svcore/Vec.h"
#include "svcore/runtime/DataArray.h"
#include "svmeshbase/SvMeshbaseExport.h"

namespace orv {

class GeometryBuffer;
class TriangleMesh;

// Operations on triangle meshes: component formats, validity, welding and unwelding,
// vertex subsets, bounds, triangle normals and clipping to a rectangle.
class SVMESHBASE_EXPORT TriangleMeshTool {
public:
    // The set of components a mesh carries (or an effect needs) as one integer key.
    struct SVMESHBASE_EXPORT MeshFormat {
        enum Bits {
            PositionsBit = 1,
            IndicesBit = 2,
            NormalsBit = 4,
            ColorsBit = 8,
            IDsBit = 16,
            FirstTexCoordsBit = 32
        };

        MeshFormat() = default;
        // Every component whose buffer is not empty.
        explicit MeshFormat(const TriangleMesh& mesh);

        bool hasPositions() const { return (m_key & PositionsBit) != 0; }
        bool hasIndices() const { return (m_key & IndicesBit) != 0; }
        bool hasNormals() const { return (m_key & NormalsBit) != 0; }
        bool hasColors() const { return (m_key & ColorsBit) != 0; }
        bool hasIDs() const { return (m_key & IDsBit) != 0; }
        bool hasTexCoords(int channel) const { return (m_key & TexBit(channel)) != 0; }

        void hasPositions(bool on) { set(PositionsBit, on); }
        void hasIndices(bool on) { set(IndicesBit, on); }
        void hasNormals(bool on) { set(NormalsBit, on); }
        void hasColors(bool on) { set(ColorsBit, on); }
        void hasIDs(bool on) { set(IDsBit, on); }
        void hasTexCoords(int channel, bool on) { set(TexBit(channel), on); }

        // Every component of this format is also in other's.
        bool isSubsetOf(const MeshFormat& other) const { return (m_key & ~other.m_key) == 0; }

        bool operator==(const MeshFormat& o) const { return m_key == o.m_key; }
        bool operator!=(const MeshFormat& o) const { return m_key != o.m_key; }
        bool operator<(const MeshFormat& o) const { return m_key < o.m_key; }
        int key() const { return m_key; }

    private:
        static int TexBit(int channel) {
            return channel >= 0 && channel < 8 ? FirstTexCoordsBit << channel : 0;
        }
        void set(int bit, bool on) { m_key = on ? (m_key | bit) : (m_key & ~bit); }

        int m_key = 0;
    };

    // Index count a multiple of 3, every per-vertex component empty or one per position and,
    // when asked, every index below the vertex count. Object ids are not examined.
    static bool MeshDataValid(const TriangleMesh& mesh, bool checkIndexRange);

    // Welds vertices equal in every present component; empty on a mesh without positions or
    // with inconsistent counts.
    static std::shared_ptr<TriangleMesh> CreateIndexedMesh(const TriangleMesh& mesh);
    // One vertex per triangle corner; empty on a mesh without indices.
    static std::shared_ptr<TriangleMesh> CreateUnindexedMesh(const TriangleMesh& mesh);
    // Replaces target's per-vertex components by the listed source vertices. Every number
    // must be below the source's vertex count; source and target must differ.
    static void ExtractVertexSubset(const TriangleMesh& source,
                                    const IDataArray<const unsigned int>& vertices,
                                    TriangleMesh& target);
    static void ComputeBBox(TriangleMesh& mesh);
    // (b - a) x (c - a), divided by its length when asked (not checked for zero).
    static Vec<3, double> ComputeTriangleNormal(const Vec<3, double>& a, const Vec<3, double>& b,
                                                const Vec<3, double>& c, bool normalize);
    static Vec<3, float> ComputeTriangleNormal(const Vec<3, float>& a, const Vec<3, float>& b,
                                               const Vec<3, float>& c, bool normalize);
    // Appends to out the part of in inside the x/y rectangle (borders inclusive; heights are
    // carried along). Border triangles are cut, keeping their winding; new vertices are
    // interpolated from their source triangle and take the id of its heaviest corner.
    // out and in must be different meshes.
    static void Clip2D(TriangleMesh& out, const TriangleMesh& in, const BBox<2, double>& box);
    // Not computed: always empty.
    static std::shared_ptr<GeometryBuffer> GetBoundary(const TriangleMesh& mesh);

private:
    TriangleMeshTool() = delete;
};

// "( Positions Indices TexCoords0 Normals  )": the components in a fixed order.
SVMESHBASE_EXPORT std::wostream& operator<<(std::wostream& out,
                                            const TriangleMeshTool::MeshFormat& format);

} // namespace orv
