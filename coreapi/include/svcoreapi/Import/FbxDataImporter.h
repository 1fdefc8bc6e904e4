#pragma once

#include "svcoreapi/Import/DataImporter.h"
#include "svcoreapi/SvCoreApiExport.h"

namespace orv {
namespace api {

struct FbxDataImportConfig;

// Imports one 3D model file as one feature: the model is written as an SFF model file into
// the configuration's resource folder, and the feature marks its place (a footprint for a
// building, else a point) and points to that file.
class SVCOREAPI_EXPORT FbxDataImporter : public DataImporter {
public:
    explicit FbxDataImporter(FbxDataImportConfig* config);

    // The model's box with the import settings the shared cached model carries now; empty
    // when the file cannot be loaded.
    BBox<3, double> srcExtent() const override;

protected:
    bool impl() override;

    FbxDataImportConfig* m_fbxConfig;
};

} // namespace api
} // namespace orv
