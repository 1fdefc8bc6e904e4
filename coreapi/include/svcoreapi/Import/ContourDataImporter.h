#pragma once

#include "svcoreapi/Import/BaseFdoDataImporter.h"
#include "svcoreapi/SvCoreApiExport.h"

#include <memory>

namespace orv {

class ITinSurface;

namespace api {

// Turns the contour lines of an FDO source into one triangulated terrain surface: every line
// goes into the surface file "tin.qivl" of the configuration, and one terrain-surface feature
// points to it. The name is fixed, so a configuration keeps exactly one surface.
class SVCOREAPI_EXPORT ContourDataImporter : public BaseFdoDataImporter {
public:
    explicit ContourDataImporter(FdoDataImportConfig* config);
    ~ContourDataImporter() override;

protected:
    bool impl() override;
    bool processRow(const fdo::Row* row, const GeometryBuffer* geometry) override;

private:
    std::shared_ptr<ITinSurface> m_tin;
};

} // namespace api
} // namespace orv
