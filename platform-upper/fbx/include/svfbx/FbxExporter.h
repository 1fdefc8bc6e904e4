#pragma once

#include <cstdint>
#include <memory>

#include "svfbx/ExportMesh.h"
#include "svfbx/FbxExportConfig.h"
#include "svfbx/SvFbxExport.h"

namespace orv {

struct ExportScene;

// Collects the objects of one model export and writes them when the model ends: FBX through
// the model library's exporter (ASCII FBX 7.5), or ASCII DXF when the target ends in ".dxf" in any
// case. Calls come as BeginModel, per object BeginObject, AddMesh..., EndObject (objects may nest;
// meshes of a nested object count to the outermost one), then EndModel.
class SVFBX_EXPORT FbxExporter {
public:
    explicit FbxExporter(const FbxExportConfig& config);
    ~FbxExporter();
    FbxExporter(const FbxExporter&) = delete;
    FbxExporter& operator=(const FbxExporter&) = delete;

    const FbxExportConfig& config() const;

    // Drops whatever an earlier model collected.
    void BeginModel();
    void BeginObject(std::int16_t classId, std::int64_t id);
    // Positions are shifted by the configuration's offset here; meshes outside an object and
    // meshes without triangles are left out.
    void AddMesh(const ExportMesh& mesh);
    void EndObject();
    // Writes the file. False (with an ERROR log line) when it cannot be written.
    bool EndModel();

    // What has been collected so far.
    const ExportScene& scene() const;
    // True when the target names a DXF file.
    bool writesDxf() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace orv
