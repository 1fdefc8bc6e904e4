/*
 * Stores a drawn sketch as a markup row and turns stored markups into features of the class the
 * markup names. Saving carries the sketch into the model's coordinate system, encodes it as FGF
 * and inserts it with its style values and a fresh GUID. Making features reads that row back by
 * id, smooths the geometry if the row asks for it, and inserts one feature under the markup's
 * external id. That shared id is the link between the two: an update finds the features to replace
 * by it.
 */
#include "townweave/MarkupFeaturizer.h"

#include <vector>

#include "svcore/coordsys/SRSTransform.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/StringUtils.h"
#include "svdata/CityObject.h"
#include "svdata/ClassType.h"
#include "svdata/Database.h"
#include "svdata/FgfWriter.h"
#include "svdata/Markup.h"
#include "townweave/MarkupStyle.h"

namespace orv {

namespace {

// The data source of every feature made from a markup.
const wchar_t* const kMarkupDataSource = L"-1";
// Corners are rounded as the draw tool's preview rounds them.
constexpr double kSmoothingTolerance = 3.0;

// One write transaction of the calling thread's connection, ended whatever happens.
class Bulk {
public:
    // The row is held by reference and must outlive this object, so both uses open an inner block
    // after the row is declared. Copying is barred because a copy would end the same bulk twice.
    explicit Bulk(DatabaseObject& row) : m_row(row) { m_row.beginBulk(); }
    ~Bulk() { m_row.endBulk(); }
    Bulk(const Bulk&) = delete;
    Bulk& operator=(const Bulk&) = delete;

private:
    DatabaseObject& m_row;
};

std::vector<Vec3d> Figure(const GeometryBuffer& g, int contour) {
    std::vector<Vec3d> points;
    // The end index is inclusive: a contour from 4 to 7 gives four points.
    for (int i = g.contour_start_point(contour); i <= g.contour_end_point(contour); ++i)
        points.push_back(g.GetPoint(i));
    return points;
}

// The geometry as FGF: a point, the first figure as a line, or the figures as the rings of one
// polygon, as the geometry type says. Empty for a geometry without points.
std::vector<unsigned char> ToFgf(const GeometryBuffer& g) {
    if (g.point_count() == 0 || g.cntr_count() == 0)
        return {};
    const bool is3d = g.Is3D();
    switch (g.geom_type()) {
    // Only the first point is kept, also for a multipoint.
    case FdoGeometryType_Point:
    case FdoGeometryType_MultiPoint:
        return FgfWriter::Point(g.GetPoint(0), is3d);
    case FdoGeometryType_Polygon:
    case FdoGeometryType_MultiPolygon:
    case FdoGeometryType_CurvePolygon:
    case FdoGeometryType_MultiCurvePolygon: {
        std::vector<std::vector<Vec3d>> rings;
        // A contour of one or two points bounds no area and is left out. When none remains the
        // result is empty, and the callers store nothing.
        for (int c = 0; c < g.cntr_count(); ++c)
            if (g.cntr_size(c) >= 3)
                rings.push_back(Figure(g, c));
        if (rings.empty())
            return {};
        return FgfWriter::Polygon(rings, is3d);
    }
    default:
        // Every type not listed above ends here. A single point cannot form a line, so it is
        // written as a point.
        if (g.cntr_size(0) < 2)
            return FgfWriter::Point(g.GetPoint(0), is3d);
        return FgfWriter::LineString(Figure(g, 0), is3d);
    }
}

} // namespace

MarkupFeaturizer::MarkupFeaturizer(const std::shared_ptr<Database>& database,
                                   const std::shared_ptr<SRSTransform>& tileToModel,
                                   const std::shared_ptr<SRSTransform>& modelToTile,
                                   const std::wstring& resourcePath)
    : m_database(database), m_tileToModel(tileToModel), m_modelToTile(modelToTile),
      m_resourcePath(resourcePath) {}

MarkupFeaturizer::~MarkupFeaturizer() = default;

// Returns the id of the new row, or 0 when there is nothing to store or a step fails. The
// transform works on a copy, so the caller's sketch keeps its own coordinates.
std::int64_t MarkupFeaturizer::SaveMarkup(const GeometryBuffer& sketch, const MarkupStyle& style) {
    if (!m_database || sketch.point_count() == 0)
        return 0;
    GeometryBuffer geometry(sketch);
    // Set explicitly because ToFgf chooses the encoding by this type.
    geometry.SetGeometryType(sketch.geom_type());
    if (m_tileToModel && !m_tileToModel->Transform(geometry)) {
        ORV_LOG_ERROR("The sketch could not be carried into the model's coordinate system");
        return 0;
    }
    const std::vector<unsigned char> fgf = ToFgf(geometry);
    if (fgf.empty())
        return 0;
    Markup markup(m_database);
    if (!markup.isValid()) {
        ORV_LOG_ERROR("The model has no markup class");
        return 0;
    }
    markup.clearValues();
    markup.setGeometry(fgf);
    markup.setExternalID(StringUtils::CreateGUID());
    markup.setAssetType(style.assetType);
    markup.setValue(Markup::_StrokeFile, style.strokeFile);
    markup.setValue(Markup::_FillFile, style.fillFile);
    markup.setValue(Markup::_ScaleX, style.scaleX);
    markup.setValue(Markup::_ScaleY, style.scaleY);
    markup.setValue(Markup::_Smoothing, style.smoothParam);
    markup.setValue(Markup::_Color, static_cast<std::int64_t>(style.color));
    markup.setElevationOffset(style.heightOffset);
    std::int64_t id = 0;
    {
        // The bulk ends with this block, before the result is judged. A failed insert forces the
        // id back to 0, the value that means failure to the caller.
        Bulk bulk(markup);
        if (!markup.insert(&id))
            id = 0;
    }
    if (id == 0)
        ORV_LOG_ERROR("The markup could not be stored");
    return id;
}

// Does not look for earlier features of the markup; use UpdateMarkupFeatures when some may exist.
bool MarkupFeaturizer::FeaturizeMarkup(std::int64_t markupId, std::vector<std::int64_t>& ids,
                                       const std::wstring& styleReference) {
    return makeFeatures(markupId, ids, styleReference, false);
}

bool MarkupFeaturizer::UpdateMarkupFeatures(std::int64_t markupId, std::vector<std::int64_t>& ids,
                                            const std::wstring& styleReference) {
    return makeFeatures(markupId, ids, styleReference, true);
}

// Both public calls end here and differ only in replace. The ids are appended to, not cleared, and
// grow only when the insert gave a nonzero id, which is also the only case that returns true.
bool MarkupFeaturizer::makeFeatures(std::int64_t markupId, std::vector<std::int64_t>& ids,
                                    const std::wstring& styleReference, bool replace) {
    if (!m_database || markupId == 0)
        return false;
    Markup markup(m_database);
    if (!markup.isValid() || !markup.queryAndRead(markupId))
        return false;
    const std::wstring assetType = markup.getAssetType();
    const std::wstring externalId = markup.getExternalID();
    const double smoothing =
        markup.isNull(Markup::_Smoothing) ? 0.0 : markup.getDoubleValue(Markup::_Smoothing);
    GeometryBuffer geometry;
    const std::vector<unsigned char> stored = markup.getGeometry();
    if (stored.empty() ||
        !geometry.LoadFromAgf(stored.data(), static_cast<unsigned>(stored.size())))
        return false;
    // What is needed from the row is in local variables by now, so its query can end before the
    // feature's own begins.
    markup.endQuery();
    if (assetType.empty() || externalId.empty())
        return false;
    const short classId = m_database->GetClassID(assetType);
    // Only city object classes can take the feature, and the markup class itself is refused, as
    // the result would be another markup.
    if (classId < 0 || m_database->GetClassType(classId) <= ClassType_LastNonCityObject ||
        m_database->GetClassType(classId) == ClassType_Markups) {
        ORV_LOG_ERROR("Unknown class: " << assetType);
        return false;
    }

    // Kept because the smoothed buffer is a new one and must get the type back before ToFgf reads
    // it. Points have no corners to round.
    const int type = geometry.geom_type();
    if (smoothing != 0.0 && type != FdoGeometryType_Point && type != FdoGeometryType_MultiPoint) {
        GeometryBuffer smoothed(16, static_cast<FdoDimensionality>(geometry.dimensionality()),
                                geometry.ignoreZ());
        GeometryBuffer::SmoothPolygon(&smoothed, &geometry, smoothing, kSmoothingTolerance);
        smoothed.SetGeometryType(type);
        // If smoothing leaves no points, the unsmoothed geometry is used.
        if (smoothed.point_count() > 0)
            geometry = smoothed;
    }
    const std::vector<unsigned char> fgf = ToFgf(geometry);
    if (fgf.empty())
        return false;

    CityObject feature(m_database, classId);
    if (!feature.isValid())
        return false;
    const bool styled = feature.hasProperty(CityFeature::_ManualStyle);
    std::wstring style = styleReference;
    bool written = false;
    {
        Bulk bulk(feature);
        if (replace) {
            // The replaced features' style stays unless another is given.
            FdoFilter* filter = CityObject::CreateFilterByExternalID(externalId);
            // Has to run before the remove, which deletes the rows that hold the style. The first
            // usable one wins: rows with null, an empty text and A give A.
            if (style.empty() && styled && feature.querySequential(filter)) {
                while (style.empty() && feature.readNext())
                    if (!feature.isNull(CityFeature::_ManualStyle))
                        style = feature.getStringValue(CityFeature::_ManualStyle);
                feature.endQuery();
            }
            feature.remove(filter);
            // The filter is reference counted and is given back after its last use, the remove
            // above.
            if (filter)
                filter->Release();
        }
        feature.clearValues();
        feature.setGeometry(fgf);
        feature.setExternalID(externalId);
        feature.setDataSourceID(kMarkupDataSource);
        if (styled && !style.empty())
            feature.setValue(CityFeature::_ManualStyle, style);
        std::int64_t id = 0;
        if (feature.insert(&id) && id != 0) {
            ids.push_back(id);
            written = true;
        }
    }
    if (!written)
        ORV_LOG_ERROR("The features of markup " << markupId << " could not be stored");
    return written;
}

} // namespace orv
