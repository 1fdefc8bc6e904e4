#pragma once

#include "svfbx/ExportScene.h"
#include "svfbx/FbxExportConfig.h"

namespace orv {

// FBX (7.5, ASCII) through the model library's exporter: a root node, one node per class named
// after it, under it one node per object named after its id, holding that object's meshes.
class AssimpFbxWriter {
public:
    // False (with an ERROR log line) when the file cannot be written.
    static bool Write(const ExportScene& scene, const FbxExportConfig& config);
};

} // namespace orv
