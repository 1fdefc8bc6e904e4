#pragma once

// The 3D model of a file as the importer uses it, behind a small interface of its own: the
// importer needs a handful of its operations, and the graphics headers stay out of the import
// sources.

#include "svcore/BBox.h"
#include "svcore/Vec.h"

#include <memory>
#include <string>

namespace orv {

class FbxMesh;

namespace api {

class ModelFile {
public:
    // The shared cached model of the file, loaded on first use; empty when it cannot be.
    static ModelFile Get(const std::wstring& path);

    explicit operator bool() const { return static_cast<bool>(m_mesh); }
    void setOptions(bool flipYZ, bool invertAxisSign, bool invertWinding, int blendMode);
    void setPlacement(int anchor, const Vec<3, float>& scaling, const Vec<3, float>& rotation);
    BBox<3, double> getBounds();
    bool createSffFile(const std::wstring& path);

private:
    std::shared_ptr<FbxMesh> m_mesh;
};

} // namespace api
} // namespace orv
