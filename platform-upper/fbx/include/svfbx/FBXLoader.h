#pragma once

#include <string>
#include <vector>

#include "Vesk/SceneNodes.h"
#include "svfbx/SvFbxExport.h"

namespace orv {

// Loads any model file the import library reads (FBX, 3DS, OBJ, DAE, DXF, ...), every polygon
// triangulated, with the materials of the library utility's material library on its device.
class SVFBX_EXPORT FBXLoader {
public:
    // The file's up axis.
    enum UpAxis { XAxis = 0, YAxis = 1, ZAxis = 2 };

    // Appends one node per mesh and material; reports the up axis, its sign (+1 or -1) and
    // whether the file's axes are left-handed. False (nothing appended) when the file cannot
    // be read. The material library's device must be set for materials to be translated.
    static bool Load(std::vector<Vesk::Objects::AutoPtr<Vesk::Graphics::GeometryNode>>& nodes,
                     UpAxis& upAxis, int& upSign, bool& leftHanded, const std::wstring& fileName,
                     bool translatorOption);
};

} // namespace orv
