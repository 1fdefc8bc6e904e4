/*
 * Passes calls on to a mesh taken from a shared cache, so options and placement set through one
 * object also affect others that hold the same mesh.
 */
#include "ModelFile.h"

#include "svvisual/VisualizationUtils/FbxMesh.h"

namespace orv {
namespace api {

// The mesh may be empty, so callers test the object before using it: the other methods use the
// pointer without a check.
ModelFile ModelFile::Get(const std::wstring& path) {
    ModelFile file;
    file.m_mesh = FbxMeshCache::Get(path.c_str(), true);
    return file;
}

// The blend mode arrives as a plain int, which keeps the graphics enum out of the header.
void ModelFile::setOptions(bool flipYZ, bool invertAxisSign, bool invertWinding, int blendMode) {
    m_mesh->setFlipYZ(flipYZ);
    m_mesh->setInvertAxisSign(invertAxisSign);
    m_mesh->setInvertWindingOrder(invertWinding);
    m_mesh->setOverrideTextureBlendMode(static_cast<OverrideTextureBlendMode>(blendMode));
}

void ModelFile::setPlacement(int anchor, const Vec<3, float>& scaling,
                             const Vec<3, float>& rotation) {
    m_mesh->setAnchorType(static_cast<AnchorType>(anchor));
    m_mesh->setScaling(scaling);
    m_mesh->setRotation(rotation);
}

BBox<3, double> ModelFile::getBounds() {
    return m_mesh->getBounds();
}

bool ModelFile::createSffFile(const std::wstring& path) {
    // Centred on its footprint at its lowest point; texture folders are not kept.
    return m_mesh->createSffFile(path, true, false);
}

} // namespace api
} // namespace orv
