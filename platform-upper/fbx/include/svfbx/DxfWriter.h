#pragma once

#include <string>

#include "svfbx/SvFbxExport.h"

namespace orv {

struct ExportScene;

// Writes a model export as ASCII DXF in the R12 layout: one 3DFACE per triangle (its third
// corner repeated as the fourth) on one layer per class. DXF faces carry no material, so
// colours and textures are left out. Numbers are written in the C locale whatever the
// process locale is.
class SVFBX_EXPORT DxfWriter {
public:
    // False (with an ERROR log line) when the file cannot be written; a partly written file
    // is removed.
    static bool Write(const ExportScene& scene, const std::wstring& path);

    // The layer name of a class: characters outside A-Z, a-z, 0-9, "_", "-" and "$" (what an
    // R12 layer name may hold) become "_"; an empty name becomes "Class<id>".
    static std::string LayerName(const std::string& utf8Name, int classId);
};

} // namespace orv
