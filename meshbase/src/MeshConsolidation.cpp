/*
 * Merges meshes that share an effect and a vertex format into one mesh per pair. addMesh builds
 * the key, finds or creates the target in m_consolidation and lets AddMesh append the vertices and
 * shift the indices. Keys hold the bare effect pointer and compare through it, so the effects must
 * outlive the entries.
 */
#include "svmeshbase/MeshConsolidation.h"

#include "svmeshbase/EffectDefinition.h"
#include "svmeshbase/TriangleMesh.h"

namespace orv {

// A null effect comes first. Two pointers to equal effects count as the same, so their meshes are
// merged if the formats match too.
bool MeshConsolidation::ConsolidationKey::operator<(const ConsolidationKey& o) const {
    if (effect != o.effect) {
        if (!effect || !o.effect)
            return !effect;
        if (*effect < *o.effect)
            return true;
        if (*o.effect < *effect)
            return false;
    }
    return format < o.format;
}

void MeshConsolidation::addMesh(const TriangleMesh& mesh, const EffectDefinition* effect,
                                const Vec<3, double>* offset, bool addIDs, unsigned int localID) {
    if (mesh.positions.empty())
        return;
    ConsolidationKey key;
    key.format = TriangleMeshTool::MeshFormat(mesh);
    // The target will have ids even if the mesh has none, so the key must say so; otherwise
    // vertices with and without ids could share a target.
    if (addIDs)
        key.format.hasIDs(true);
    key.effect = effect;
    std::shared_ptr<TriangleMesh>& target = m_consolidation[key];
    if (!target)
        target = std::make_shared<TriangleMesh>();
    AddMesh(mesh, *target, offset, addIDs, localID);
}

void MeshConsolidation::AddMesh(const TriangleMesh& source, TriangleMesh& target,
                                const Vec<3, double>* offset, bool addIDs, unsigned int localID) {
    if (&source == &target) {
        // The source's storage moves as the target grows: merge a copy.
        TriangleMesh copy;
        copy.copyFrom(source);
        AddMesh(copy, target, offset, addIDs, localID);
        return;
    }
    const unsigned int base = target.positions.size();
    const std::uint32_t vertices = source.positions.size();
    if (offset) {
        const Vec<3, double>* from = source.positions.data();
        Vec<3, double>* to = target.positions.appendUninitialized(vertices);
        const double dx = (*offset)[0], dy = (*offset)[1], dz = (*offset)[2];
        for (std::uint32_t i = 0; i < vertices; ++i)
            to[i] = Vec<3, double>(from[i][0] + dx, from[i][1] + dy, from[i][2] + dz);
    } else {
        target.positions.append(source.positions);
    }
    target.normals.append(source.normals);
    target.colors.append(source.colors);
    // Ids that the source brings win over localID.
    if (!source.ids.empty())
        target.ids.append(source.ids);
    else if (addIDs)
        target.ids.append(vertices, localID);
    for (int c = 0; c < TriangleMesh::TexCoordChannels; ++c)
        target.texCoords[c].append(source.texCoords[c]);
    const std::uint32_t count = source.indices.size();
    const unsigned int* from = source.indices.data();
    unsigned int* to = target.indices.appendUninitialized(count);
    // Source indices count from the source's own first vertex: with 4 vertices in the target
    // before, index 2 becomes 6.
    for (std::uint32_t i = 0; i < count; ++i)
        to[i] = from[i] + base;
}

void MeshConsolidation::clearConsolidationEntry(const ConsolidationKey& key) {
    // The key stays with a null pointer, and addMesh makes a new mesh there when next needed.
    m_consolidation[key].reset();
}

} // namespace orv
