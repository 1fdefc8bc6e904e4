#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "svcore/BBox.h"
#include "svcore/Vec.h"
#include "svframework/SvFrameworkExport.h"

namespace orv {

class SRSCoordSys;

// The settings of one FBX or DXF export of a model region: which layers go into which file,
// in which system and with which offset the coordinates are written, and the region itself.
// The document's export commands fill it; the export dialog edits it in place.
struct SVFRAMEWORK_EXPORT FBXExportConfig {
    FBXExportConfig();
    // Copies share the two coordinate systems.
    FBXExportConfig(const FBXExportConfig& other);
    FBXExportConfig& operator=(const FBXExportConfig& other);
    ~FBXExportConfig();

    // Full target path to the ids of the layers written into it, in that order; ordered by
    // path.
    std::map<std::wstring, std::vector<std::uint64_t>> targetFiles;
    // The system of every written coordinate; the dialog admits projected systems only.
    std::shared_ptr<SRSCoordSys> targetCRS;
    // The model's user system when the region was picked; the dialog and the export keep it.
    std::shared_ptr<SRSCoordSys> userCS;
    // In targetCRS units.
    Vec<3, double> offset;
    // In the model database's coordinate system.
    BBox<2, double> extent;
    // All layers into one file (true) or one file per group of layers.
    bool singleFile = true;
    bool skipMaterials = false;
};

} // namespace orv
