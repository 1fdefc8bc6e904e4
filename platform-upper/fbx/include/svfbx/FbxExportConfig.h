#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "svcore/Vec.h"
#include "svfbx/SvFbxExport.h"

namespace orv {

class SRSCoordSys;

// What one model export needs besides the geometry: where the file goes, in which system the
// geometry is given and by what it is shifted, where texture images are looked for, and what
// the classes are called.
struct SVFBX_EXPORT FbxExportConfig {
    FbxExportConfig();
    FbxExportConfig(const FbxExportConfig& other);
    FbxExportConfig& operator=(const FbxExportConfig& other);
    ~FbxExportConfig();

    // The file written; a name ending in ".dxf" (any case) gets ASCII DXF, any other FBX.
    std::wstring targetFile;
    // Materials and textures go into the file when set (DXF carries none either way).
    bool exportMaterials = true;
    std::wstring targetFolder;
    std::shared_ptr<SRSCoordSys> coordinateSystem;
    // Subtracted from every position, so that the file holds small numbers.
    Vec<3, double> offset = Vec<3, double>(0.0);
    // Folders a texture name that is not an existing path is looked for in, in order.
    std::vector<std::wstring> searchFolders;
    // Display names of the classes (UTF-8) by class id; they name the class nodes and layers.
    std::map<std::int16_t, std::string> classNames;
};

} // namespace orv
