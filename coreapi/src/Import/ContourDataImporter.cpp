#include "svcoreapi/Import/ContourDataImporter.h"

#include "svcoreapi/Import/FdoDataImportConfig.h"

#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/Log.h"
#include "svdata/CityObject.h"
#include "svdata/Terrain.h"
#include "terrain/ITinSurface.h"

#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/Database.h"
#include "featuredb/Table.h"
#include "linebuffer/RS_OutputStream.h"

#include <vector>

namespace orv {
namespace api {

namespace {

constexpr const wchar_t* kSurfaceName = L"tin.qivl";

} // namespace

ContourDataImporter::ContourDataImporter(FdoDataImportConfig* config)
    : BaseFdoDataImporter(config) {}

ContourDataImporter::~ContourDataImporter() = default;

bool ContourDataImporter::impl() {
    std::wstring relative, absolute;
    internalResourceName(kSurfaceName, relative, absolute);
    m_tin = ITinSurface::Create(absolute);
    if (!m_tin)
        return false;
    // The surface is released when the run ends, however it ends, so that its file is
    // complete and no later run writes into it.
    struct Release {
        std::shared_ptr<ITinSurface>& tin;
        ~Release() { tin.reset(); }
    } release{m_tin};

    {
        Source db = openSource();
        fdo::Table* table = db ? (*db)[m_fdoConfig->sourceFdoFeatureClassName.c_str()] : nullptr;
        if (!table) {
            // Going on would replace the surface of the last import with an empty one and call
            // that a success; failing leaves the last surface and its file as they were.
            ORV_LOG_ERROR("Failed to access source data.");
            return false;
        }
        FdoPtr<FdoFilter> filter(srcFilter());
        if (!rowLoop(table, filter.p))
            return false;
    }

    // Through the feature accessor, which the commit by external ID works on.
    CityObject surface(m_config->database, TerrainSurface::ClassName());
    if (!surface.record())
        return false;
    const BBox<3, double> extent = m_tin->getBoundingBox();
    if (extent.isValid()) {
        const GeometryBuffer rectangle(
            BBox<2, double>(Vec<2, double>(extent.minimum()[0], extent.minimum()[1]),
                            Vec<2, double>(extent.maximum()[0], extent.maximum()[1])));
        RS_BufferOutputStream fgf(256);
        rectangle.ToAgf(fgf);
        surface.setGeometry(fgf.data(), static_cast<int>(fgf.length()));
    } else {
        // An empty surface has no box: a rectangle from its infinite corners would be a
        // broken geometry in the model.
        ORV_LOG_ERROR("The contour lines of " << m_config->name
                                              << " gave an empty surface; it has no geometry.");
    }
    surface.setValue(TerrainSurface::_ExternalID, kSurfaceName);
    surface.setValue(TerrainSurface::_SurfaceFile, relative);
    surface.setValue(TerrainSurface::_NumberOfTriangles,
                     static_cast<std::int64_t>(m_tin->getTriangleCount()));
    commit(surface);
    return true;
}

bool ContourDataImporter::processRow(const fdo::Row*, const GeometryBuffer* geometry) {
    if (!m_tin || !geometry)
        return true;
    std::vector<std::vector<Vec<3, double>>> parts;
    for (int c = 0; c < geometry->cntr_count(); ++c) {
        std::vector<Vec<3, double>>& part = parts.emplace_back();
        for (int i = geometry->contour_start_point(c); i <= geometry->contour_end_point(c); ++i)
            part.emplace_back(geometry->x_coord(i), geometry->y_coord(i), geometry->z_coord(i));
    }
    m_tin->addGeometry(parts, true);
    return true;
}

} // namespace api
} // namespace orv
