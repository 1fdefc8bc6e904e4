#include "svmeshbase/MeshConsolidation.h"

#include "svmeshbase/EffectDefinition.h"
#include "svmeshbase/TriangleMesh.h"

namespace orv {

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
    const unsigned int base = target.positions.size();
    const std::uint32_t vertices = source.positions.size();
    if (offset) {
        target.positions.reserve(base + vertices);
        for (std::uint32_t i = 0; i < vertices; ++i) {
            const Vec<3, double>& p = source.positions[i];
            target.positions.push_back(
                Vec<3, double>(p[0] + (*offset)[0], p[1] + (*offset)[1], p[2] + (*offset)[2]));
        }
    } else {
        target.positions.append(source.positions);
    }
    target.normals.append(source.normals);
    target.colors.append(source.colors);
    if (!source.ids.empty())
        target.ids.append(source.ids);
    else if (addIDs)
        target.ids.append(vertices, localID);
    for (int c = 0; c < TriangleMesh::TexCoordChannels; ++c)
        target.texCoords[c].append(source.texCoords[c]);
    const std::uint32_t first = target.indices.size();
    target.indices.reserve(first + source.indices.size());
    for (std::uint32_t i = 0; i < source.indices.size(); ++i)
        target.indices.push_back(source.indices[i] + base);
}

void MeshConsolidation::clearConsolidationEntry(const ConsolidationKey& key) {
    m_consolidation[key].reset();
}

} // namespace orv
