#include "svcoreapi/Import/BaseFdoDataImporter.h"

#include "svcoreapi/Import/FdoDataImportConfig.h"

#include "SourceReadAhead.h"

#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/Progress.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoExpression.h"
#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/Database.h"
#include "featuredb/DbPool.h"
#include "featuredb/ExprEval.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"

#include <cstdio>
#include <ctime>
#include <exception>

namespace orv {
namespace api {

namespace {

bool SamePoint(const GeometryBuffer& g, int a, int b) {
    return g.x_coord(a) == g.x_coord(b) && g.y_coord(a) == g.y_coord(b) &&
           (!g.Is3D() || g.z_coord(a) == g.z_coord(b));
}

// Line strings whose every figure is closed become polygons (one figure) or multi polygons.
void ClosedLinesToPolygons(GeometryBuffer& g) {
    const int type = g.geom_type();
    if (type != FdoGeometryType_LineString && type != FdoGeometryType_MultiLineString)
        return;
    for (int c = 0; c < g.cntr_count(); ++c)
        if (g.cntr_size(c) < 2 || !SamePoint(g, g.contour_start_point(c), g.contour_end_point(c)))
            return;
    g.SetGeometryType(g.cntr_count() == 1 ? FdoGeometryType_Polygon : FdoGeometryType_MultiPolygon);
}

} // namespace

BaseFdoDataImporter::BaseFdoDataImporter(FdoDataImportConfig* config)
    : DataImporter(config), m_fdoConfig(config) {
    if (!config || config->zHandling != FdoDataImportConfig::ReplaceZ ||
        config->sourceGeometryZFdoExpression.empty())
        return;
    const std::wstring& text = config->sourceGeometryZFdoExpression;
    try {
        FdoPtr<FdoExpression> expression(FdoExpression::Parse(text.c_str()));
        // Checked against the class as the configuration knows it, evaluated by column name:
        // the source read during the run may have its columns in another order.
        fdo::ExprEval check(expression.p, config->srcTable(), nullptr);
        m_zEval = std::make_unique<fdo::ExprEval>(expression.p, nullptr, nullptr);
        return;
    } catch (FdoException* e) {
        const FdoCaught caught(e);
    } catch (const std::exception&) {
    }
    ORV_LOG_ERROR("Failed to parse GeometryZ expression: '"
                  << text << "'. No Z manipulation will be done.");
}

BaseFdoDataImporter::~BaseFdoDataImporter() = default;

FdoFilter* BaseFdoDataImporter::srcFilter() const {
    const std::wstring& text = m_fdoConfig->sourceFdoFilterExpression;
    if (text.empty())
        return nullptr;
    try {
        return FdoFilter::Parse(text.c_str());
    } catch (FdoException* e) {
        const FdoCaught caught(e);
    }
    ORV_LOG_ERROR("Failed to parse sourceFdoFilterExpression expression: '"
                  << text << "'. Importing everything.");
    return nullptr;
}

void BaseFdoDataImporter::getGeometry(const fdo::Row* row, GeometryBuffer& geometry,
                                      const wchar_t* column) const {
    geometry.Reset(FdoDimensionality_XY, false);
    const fdo::TableDef* def = row->Def();
    const int index = column ? def->IndexOf(column) : def->IndexOfGeom();
    if (index < 0)
        return;
    const fdo::Value& value = (*row)[index];
    if (!value.IsValid() || value.IsNull())
        return;
    if (value.BlobLen() > 0)
        geometry.LoadFromAgf(value.AsBlob(), static_cast<unsigned>(value.BlobLen()));
    if (m_fdoConfig->zHandling == FdoDataImportConfig::IgnoreZ) {
        geometry.To2D();
    } else if (m_zEval) {
        fdo::Value z;
        if (m_zEval->Eval(row, &z) && z.IsValid())
            geometry.To3D(z.AsReal());
        else
            ORV_LOG_ERROR("Failed to evaluate Z expression.");
    }
    geoTransform(geometry);
    if (geometry.point_count() == 0)
        return;
    if (m_fdoConfig->closedLinesToPolygons)
        ClosedLinesToPolygons(geometry);
    geometry.OrientPolygons(false);
}

void BaseFdoDataImporter::SourceCloser::operator()(fdo::Database* db) const {
    fdo::DbPool::DestroyConnection(db);
}

BaseFdoDataImporter::Source BaseFdoDataImporter::openSource() const {
    const FdoDataImportConfig& c = *m_fdoConfig;
    auto orNull = [](const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); };
    try {
        return Source(fdo::DbPool::CreateConnection(c.connectionString.c_str(),
                                                    orNull(c.sourceFdoProviderName),
                                                    orNull(c.sourceFdoConfigString), true));
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ORV_LOG_ERROR("the source cannot be opened: " << caught.Message());
    }
    return nullptr;
}

BBox<3, double> BaseFdoDataImporter::srcExtent() const {
    BBox<3, double> extent;
    Source db = openSource();
    fdo::Table* table = db ? (*db)[m_fdoConfig->sourceFdoFeatureClassName.c_str()] : nullptr;
    if (!table)
        return extent;
    const int column = table->Def()->IndexOfGeom();
    if (column < 0)
        return extent;
    FdoPtr<FdoFilter> filter(srcFilter());
    GeometryBuffer geometry(8);
    table->Query(filter.p, nullptr, true);
    while (const fdo::Row* row = table->Next()) {
        const fdo::Value& value = (*row)[column];
        if (value.BlobLen() <= 0)
            continue;
        geometry.Reset(FdoDimensionality_XY, false);
        if (geometry.LoadFromAgf(value.AsBlob(), static_cast<unsigned>(value.BlobLen())))
            extent.extend(geometry.GetBBox3d());
    }
    table->EndQuery();
    return extent;
}

bool BaseFdoDataImporter::impl() {
    Source db = openSource();
    fdo::Table* table = db ? (*db)[m_fdoConfig->sourceFdoFeatureClassName.c_str()] : nullptr;
    if (!table) {
        ORV_LOG_ERROR("Failed to access source data.");
        return false;
    }
    FdoPtr<FdoFilter> filter(srcFilter());
    return rowLoop(table, filter.p);
}

bool BaseFdoDataImporter::rowLoop(fdo::Table* table, FdoFilter* filter) {
    // Processor time of the process: the reading thread's work counts as well as this one's,
    // and waiting for each other does not.
    const std::clock_t start = std::clock();
    // A source that keeps its count gives it without a read of its own; the others are
    // counted by a scan.
    std::int64_t total = table->GetRowCount(nullptr, false);
    if (total < 0)
        total = table->GetRowCount(nullptr, true);
    Progress progress(L"Importing feature data...", total > 0 ? total : 0, Progress::AllowCancel,
                      true);
    std::int64_t handled = 0;
    bool readToTheEnd = false;
    table->Query(filter, nullptr, true);
    {
        // Reading the source and preparing the geometries run beside the mapping and the
        // writes, which stay on this thread: a mapper may be bound to it, and the model's
        // connection is.
        SourceReadAhead rows(
            *table, [this](const fdo::Row& row, GeometryBuffer& g) { getGeometry(&row, g); },
            progress);
        for (;;) {
            const SourceReadAhead::Entry* entry = rows.next();
            if (!entry) {
                // The reading gives up early only for an interrupted progress node.
                readToTheEnd = rows.exhausted();
                if (!readToTheEnd)
                    runCancelled();
                break;
            }
            if (!progress.updateValue(handled)) {
                runCancelled();
                break;
            }
            ++handled;
            if (!entry->hasGeometry) {
                ORV_LOG_INFO("No source geometry found: #" << progress.value() << " / "
                                                           << progress.totalValue());
                continue;
            }
            if (!processRow(&entry->row, entry->geometry.get())) {
                runStopped();
                break;
            }
        }
    }
    // A read that broke off looks like the end of the source to the loop; taken for the end,
    // it would have every feature the run did not reach removed as gone from the source. What
    // the reading met beyond the point where the run stopped does not count.
    const bool broken = readToTheEnd && table->QueryFailed();
    table->EndQuery();
    progress.finish();
    std::fprintf(stderr, "time used for data import: %g\n",
                 static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
    if (broken) {
        ORV_LOG_ERROR("Reading the source data failed after " << handled
                                                              << " features; nothing is imported.");
        return false;
    }
    return true;
}

} // namespace api
} // namespace orv
