#pragma once

// The 3D model of a file as the importer uses it, kept apart from the import configurations:
// the graphics side declares its own placement-anchor enumeration under the name the
// configurations use, so the two headers cannot meet in one source file.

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
