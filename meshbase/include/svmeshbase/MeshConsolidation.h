#pragma once

#include <map>
#include <memory>

#include "svcore/Vec.h"
#include "svmeshbase/SvMeshbaseExport.h"
#include "svmeshbase/TriangleMeshTool.h"

namespace orv {

class EffectDefinition;
class TriangleMesh;

// Merges meshes that share an effect definition and a mesh format into one mesh each, so
// that a tile is drawn with one mesh per material and vertex layout.
class SVMESHBASE_EXPORT MeshConsolidation {
public:
    struct SVMESHBASE_EXPORT ConsolidationKey {
        TriangleMeshTool::MeshFormat format;
        // Owned by the caller; outlives the consolidation.
        const EffectDefinition* effect = nullptr;

        // By the definition's value, then by format. Definitions registered in one effect
        // set thus give one entry per (definition, format); equal definitions behind
        // different pointers share an entry only when their formats agree, so the merged
        // buffers stay parallel.
        bool operator<(const ConsolidationKey& other) const;
    };
    using Map = std::map<ConsolidationKey, std::shared_ptr<TriangleMesh>>;

    // Merges mesh into the mesh of its key, moved by offset when given, with every vertex
    // tagged by localID when addIDs is set and the mesh has no ids of its own.
    void addMesh(const TriangleMesh& mesh, const EffectDefinition* effect,
                 const Vec<3, double>* offset, bool addIDs, unsigned int localID);
    // Appends source to target (indices renumbered past target's vertices).
    static void AddMesh(const TriangleMesh& source, TriangleMesh& target,
                        const Vec<3, double>* offset, bool addIDs, unsigned int localID);

    const Map& getConsolidation() const { return m_consolidation; }
    // Gives the entry's mesh back while keeping the key listed (with an empty pointer).
    void clearConsolidationEntry(const ConsolidationKey& key);

private:
    Map m_consolidation;
};

} // namespace orv
