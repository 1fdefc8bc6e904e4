/*
 * Joins several rasters into one that reads as a single mosaic. Files are opened and sorted into
 * groups that can share a grid, and go on only when exactly one group results. The rasters'
 * sources then become an in-memory VRT whose XML text is handed over to open the mosaic. Fits()
 * decides both in grouping and in joining, so the two agree on what belongs together.
 */
#include "terrain/MultiSourceRasterData.h"

#include "terrain/GDALRasterData.h"

#include "GdalSupport.h"

#include <gdal_utils.h>
#include <ogr_srs_api.h>

#include <cmath>

namespace orv {

namespace {

// The tolerance is relative: 30 and 30.00000001 differ by 1e-8 and match, as 3e-8 is allowed. Zero
// matches only zero.
bool Near(double a, double b) {
    return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

bool SameSystem(const std::wstring& a, const std::wstring& b) {
    if (a == b)
        return true;
    // Two empty texts counted as equal above; an empty one never matches a named system.
    if (a.empty() || b.empty())
        return false;
    OGRSpatialReferenceH sa = OSRNewSpatialReference(nullptr);
    OGRSpatialReferenceH sb = OSRNewSpatialReference(nullptr);
    const std::string wa = terrain::Utf8(a), wb = terrain::Utf8(b);
    bool same = false;
    {
        terrain::QuietErrors quiet;
        // Different texts can describe one system, so the parsed forms are compared. A text that
        // cannot be parsed matches nothing but its exact copy.
        same = OSRSetFromUserInput(sa, wa.c_str()) == OGRERR_NONE &&
               OSRSetFromUserInput(sb, wb.c_str()) == OGRERR_NONE && OSRIsSame(sa, sb);
    }
    OSRDestroySpatialReference(sa);
    OSRDestroySpatialReference(sb);
    return same;
}

// Rasters that can be laid side by side in one mosaic.
bool Fits(const IRasterData& a, const IRasterData& b) {
    if (a.getBandCount() != b.getBandCount() || a.getBandDataType(0) != b.getBandDataType(0))
        return false;
    const Mat<3, double> ma = a.getGeoTransform(), mb = b.getGeoTransform();
    // These terms are rotation or shear; only rasters whose cells run along the axes are joined.
    if (ma(1, 0) != 0 || ma(0, 1) != 0 || mb(1, 0) != 0 || mb(0, 1) != 0)
        return false;
    // Cell sizes must agree, but origins are not compared, as neighbours differ in just that.
    if (!Near(ma(0, 0), mb(0, 0)) || !Near(ma(1, 1), mb(1, 1)))
        return false;
    return SameSystem(a.getCoordinateSystem(), b.getCoordinateSystem());
}

bool Placed(const std::shared_ptr<IRasterData>& raster) {
    return raster && raster->isGeoReferenced();
}

} // namespace

std::shared_ptr<IRasterData>
MultiSourceRasterData::OpenFromFiles(const std::vector<std::wstring>& files) {
    std::vector<std::shared_ptr<IRasterData>> rasters;
    for (const std::wstring& file : files) {
        std::shared_ptr<IRasterData> raster = IRasterData::Open(file);
        if (!raster)
            return nullptr;
        rasters.push_back(std::move(raster));
    }
    // A single file needs no partner and is returned even without a position.
    if (rasters.size() == 1)
        return rasters.front();
    // An empty list has no group and ends here. Rasters without a position are in no group, so
    // they are turned away by OpenFromRasters() instead.
    if (CreateGroupsFromRasters(rasters).size() != 1)
        return nullptr;
    return OpenFromRasters(rasters);
}

std::vector<std::vector<std::size_t>> MultiSourceRasterData::CreateGroupsFromRasters(
    const std::vector<std::shared_ptr<IRasterData>>& rasters) {
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < rasters.size(); ++i) {
        if (!Placed(rasters[i]))
            continue;
        bool placed = false;
        // Each raster is compared with the first of a group, not the latest, so small differences
        // in cell size cannot add up along a group. Indices refer to the input list and stay in
        // its order.
        for (auto& group : groups)
            if (Fits(*rasters[group.front()], *rasters[i])) {
                group.push_back(i);
                placed = true;
                break;
            }
        if (!placed)
            groups.push_back({i});
    }
    return groups;
}

std::shared_ptr<IRasterData>
MultiSourceRasterData::OpenFromRasters(const std::vector<std::shared_ptr<IRasterData>>& rasters) {
    if (rasters.empty())
        return nullptr;
    if (rasters.size() == 1)
        return rasters.front();
    std::vector<std::string> names;
    for (const auto& raster : rasters) {
        auto* gdal = dynamic_cast<const GDALRasterData*>(raster.get());
        if (!gdal || !Placed(raster) || !Fits(*rasters.front(), *raster))
            return nullptr;
        names.push_back(gdal->source());
    }
    // These pointers lead into names, which must not change until the VRT is built.
    std::vector<const char*> list;
    for (const std::string& name : names)
        list.push_back(name.c_str());
    terrain::RegisterGdal();
    terrain::QuietErrors quiet;
    // The mosaic is described in memory; each reader opens the description on its own.
    GDALBuildVRTOptions* options = GDALBuildVRTOptionsNew(nullptr, nullptr);
    int failed = 0;
    GDALDatasetH vrt =
        GDALBuildVRT("", static_cast<int>(list.size()), nullptr, list.data(), options, &failed);
    GDALBuildVRTOptionsFree(options);
    if (!vrt)
        return nullptr;
    std::string text;
    // The metadata belongs to the dataset, so the text is copied before the close.
    if (char** xml = GDALGetMetadata(vrt, "xml:VRT"))
        if (xml[0])
            text = xml[0];
    GDALClose(vrt);
    if (failed || text.empty())
        return nullptr;
    return GDALRasterData::OpenMosaic(text);
}

} // namespace orv
