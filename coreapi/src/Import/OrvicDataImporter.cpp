/*
 * Adds render data to the corridors and surfaces of a package while its rows are imported.
 * processRow prepares a corridor or surface row first, then hands the row to the base class. Both
 * kinds find their regions in RENDER_REGIONS and the triangles of those regions in TRIANGLES, and
 * write them to a surface file that the target object refers to. A corridor also gets a material
 * database, and its triangles are trimmed to the region boundaries. Heights pass through
 * transformZ on the way; x and y are kept as read.
 */
#include "svcoreapi/Import/OrvicDataImporter.h"

#include "svcoreapi/Import/OrvicDataImportConfig.h"

#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/Progress.h"
#include "svdata/CityObject.h"
#include "svdata/SurfaceMatDb.h"
#include "svdata/Terrain.h"
#include "terrain/ITinSurface.h"

#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/Database.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"
#include "linebuffer/RS_OutputStream.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace orv {
namespace api {

namespace {

// These are the values of REFERENCE_TYPE, which tells whether a region's REFERENCE_ID means a
// corridor or a surface.
constexpr int kCorridorRegion = 0;
constexpr int kSurfaceRegion = 1;
// A triangle is stored as a closed 3D line of four points: a 12-byte header, then the points.
constexpr int kTriangleBytes = 108;
// The points take 4 * 3 * 8 = 96 bytes as doubles, which with the header makes the 108 above.
constexpr int kHeaderBytes = 12;

// The value of a named column, or null when the table has no such column.
const fdo::Value* Column(const fdo::Row* row, const wchar_t* name) {
    const int index = row->Def()->IndexOf(name);
    return index >= 0 ? &(*row)[index] : nullptr;
}

// Accepts null, so the result of Column can be passed in directly.
bool IsSet(const fdo::Value* value) {
    return value && value->IsValid() && !value->IsNull();
}

// Gives 0 when the table has no id column or the id is not set.
std::int64_t IdOf(const fdo::Row* row) {
    const int index = row->Def()->IndexOfID();
    return index >= 0 && IsSet(&(*row)[index]) ? (*row)[index].AsInt() : 0;
}

// The ids come from the package's own integer columns and are written by us: the filter
// text holds no outside text.
FdoFilter* RegionFilter(std::int64_t reference, int type) {
    // For surface 7 this gives "REFERENCE_ID" = 7 AND "REFERENCE_TYPE" = 1. The caller takes over
    // the filter and holds it in an FdoPtr.
    const std::wstring text = L"\"REFERENCE_ID\" = " + std::to_wstring(reference) +
                              L" AND \"REFERENCE_TYPE\" = " + std::to_wstring(type);
    return FdoFilter::Parse(text.c_str());
}

// The regions of one corridor or surface, in query order, as ids and boundary bytes.
struct Region {
    std::int64_t id = 0;
    std::int64_t material = 0;
    bool hasMaterial = false;
    std::vector<unsigned char> boundary;
};

// Copies what is needed out of the rows, so the query is finished before the caller starts on
// triangles and materials, and a corridor can go through its regions twice.
std::vector<Region> Regions(fdo::Database& package, std::int64_t reference, int type) {
    std::vector<Region> out;
    fdo::Table* regions = package[L"RENDER_REGIONS"];
    if (!regions) {
        ORV_LOG_ERROR("The package has no table RENDER_REGIONS; no triangles are read.");
        return out;
    }
    FdoPtr<FdoFilter> filter(RegionFilter(reference, type));
    if (!filter)
        return out;
    regions->Query(filter.p, nullptr, true);
    const int geometry = regions->Def()->IndexOfGeom();
    while (const fdo::Row* row = regions->Next()) {
        Region region;
        region.id = IdOf(row);
        const fdo::Value* material = Column(row, L"MATERIAL_ID");
        if (IsSet(material)) {
            region.hasMaterial = true;
            region.material = material->AsInt();
        }
        // The bytes belong to the row, so they are copied before the next one is fetched. A region
        // without geometry is still returned, with an empty boundary, because its triangles may be
        // wanted.
        if (geometry >= 0 && IsSet(&(*row)[geometry]) && (*row)[geometry].BlobLen() > 0) {
            const fdo::Value& g = (*row)[geometry];
            const unsigned char* bytes = static_cast<const unsigned char*>(g.AsBlob());
            region.boundary.assign(bytes, bytes + g.BlobLen());
        }
        out.push_back(std::move(region));
    }
    regions->EndQuery();
    return out;
}

// Serves only as the range of progress bars, so a missing table or a negative count simply becomes
// 0.
std::int64_t RowCount(fdo::Database& package, const wchar_t* table) {
    fdo::Table* t = package[table];
    const std::int64_t count = t ? t->GetRowCount(nullptr, true) : 0;
    return count > 0 ? count : 0;
}

// What a corridor keeps of a material once read: later regions of the same material reuse it
// and pass no image bytes.
struct Material {
    std::wstring name;
    SurfaceMatDb::Color ambient;
    SurfaceMatDb::Color diffuse;
};

// The material row of `id`, or false when the package has none (no table, no row).
bool ReadMaterial(fdo::Database& package, std::int64_t id, Material& material,
                  std::vector<unsigned char>& image) {
    // Cleared first, so that a failed lookup or a row without data cannot leave the previous
    // material's image behind.
    image.clear();
    fdo::Table* materials = package[L"MATERIALS"];
    if (!materials)
        return false;
    const fdo::Row* row = materials->Query(id);
    if (!row) {
        materials->EndQuery();
        return false;
    }
    // The name is the id plus the extension, if there is one: id 12 with EXT png gives 12.png.
    material.name = std::to_wstring(IdOf(row));
    const fdo::Value* ext = Column(row, L"EXT");
    if (IsSet(ext) && ext->AsString())
        material.name += std::wstring(L".") + ext->AsString();
    const fdo::Value* ambient = Column(row, L"AMBIENT");
    const fdo::Value* diffuse = Column(row, L"DIFFUSE");
    material.ambient =
        SurfaceMatDb::FromArgb(IsSet(ambient) ? std::uint32_t(ambient->AsInt()) : 0u);
    material.diffuse =
        SurfaceMatDb::FromArgb(IsSet(diffuse) ? std::uint32_t(diffuse->AsInt()) : 0u);
    const fdo::Value* data = Column(row, L"DATA");
    if (data && data->Type() == fdo::Value::kBlob && data->BlobLen() > 0)
        image.assign(data->AsBlob(), data->AsBlob() + data->BlobLen());
    materials->EndQuery();
    return true;
}

} // namespace

OrvicDataImporter::OrvicDataImporter(OrvicDataImportConfig* config) : FdoDataImporter(config) {}

OrvicDataImporter::~OrvicDataImporter() = default;

// The special steps run before the base class, so the values they set on the target are in place
// when it handles the row. Only a surface whose file cannot be created is left out of the base
// import; a corridor goes on whatever happened to its triangles.
bool OrvicDataImporter::processRow(const fdo::Row* row, const GeometryBuffer* geometry) {
    const std::wstring& cls = m_fdoConfig->sourceFdoFeatureClassName;
    if (cls == L"CORRIDORS")
        processCorridor(row, geometry);
    else if (cls == L"SURFACES" && !processSurface(row))
        return true;
    return FdoDataImporter::processRow(row, geometry);
}

// The result becomes part of resource file names, hence SafeFileName. An empty result means the
// row has no usable id, and callers must not build a file from it.
std::wstring OrvicDataImporter::externalName(const fdo::Row* row) const {
    const fdo::Value* external = Column(row, L"EXTERNAL_ID");
    if (!IsSet(external))
        return std::wstring();
    const wchar_t* text = external->AsString();
    return text && *text ? SafeFileName(text) : std::wstring();
}

// The offset is added before scaling: with z 10, offset 2 and scale 3 the result is 36, not 32.
void OrvicDataImporter::transformZ(double& z) const {
    const double scale = m_config->scaling[2];
    const double offset = m_config->offset[2];
    if (scale != 1.0 || offset != 0.0)
        z = (z + offset) * scale;
}

// Appends the triangles of one region to the surface and returns how many were read. Rows whose
// geometry is missing or not exactly one triangle long are skipped and not counted. After a
// cancel, the triangles read so far are still appended.
std::size_t OrvicDataImporter::addRegionTriangles(fdo::Database& package, std::int64_t region,
                                                  ITinSurface& tin) const {
    fdo::Table* triangles = package[L"TRIANGLES"];
    if (!triangles || triangles->Def()->IndexOf(L"RENDER_REGION_ID") < 0) {
        ORV_LOG_ERROR("The package has no table TRIANGLES with RENDER_REGION_ID; no triangles "
                      "are read.");
        return 0;
    }
    const std::wstring text = L"\"RENDER_REGION_ID\" = " + std::to_wstring(region);
    FdoPtr<FdoFilter> filter(FdoFilter::Parse(text.c_str()));
    if (!filter)
        return 0;
    Progress progress(L"Processing Render Region...", RowCount(package, L"TRIANGLES"),
                      Progress::AllowCancel, true);
    std::vector<Vec<3, double>> corners;
    const int geometry = triangles->Def()->IndexOfGeom();
    triangles->Query(filter.p, nullptr, true);
    while (const fdo::Row* row = triangles->Next()) {
        if (!progress.updateValue(IdOf(row)))
            break;
        if (geometry < 0 || !IsSet(&(*row)[geometry]) ||
            (*row)[geometry].BlobLen() != kTriangleBytes)
            continue;
        const unsigned char* bytes = static_cast<const unsigned char*>((*row)[geometry].AsBlob());
        // The first three points are read, at bytes 12, 36 and 60; the fourth, at 84, only closes
        // the ring. memcpy is used because a double at offset 12 need not be aligned.
        for (int k = 0; k < 3; ++k) {
            double p[3];
            std::memcpy(p, bytes + kHeaderBytes + k * 24, sizeof p);
            transformZ(p[2]);
            corners.emplace_back(p[0], p[1], p[2]);
        }
    }
    triangles->EndQuery();
    if (!corners.empty())
        tin.appendTriangles(corners);
    // Each triangle contributed three corners, so 6 corners mean 2 triangles.
    return corners.size() / 3;
}

// Returns false only when the surface file cannot be created. Without a name or a package it
// returns true, and the row is still imported, just without triangles.
bool OrvicDataImporter::processSurface(const fdo::Row* row) {
    const std::wstring name = externalName(row);
    if (name.empty()) {
        ORV_LOG_ERROR("Invalid surface found.");
        return true;
    }
    Source package = openSource();
    if (!package)
        return true;
    std::wstring relative, absolute;
    internalResourceName(name + L".qivl", relative, absolute);
    std::shared_ptr<ITinSurface> tin = ITinSurface::Create(absolute);
    if (!tin) {
        ORV_LOG_ERROR("Failed to create resource file: " << absolute << ".");
        return false;
    }
    std::size_t count = 0;
    for (const Region& region : Regions(*package, IdOf(row), kSurfaceRegion))
        count += addRegionTriangles(*package, region.id, *tin);
    CityObject& target = *this->target();
    target.setValue(TerrainSurface::_SurfaceFile, relative);
    target.setValue(TerrainSurface::_NumberOfTriangles, static_cast<std::int64_t>(count));
    // The triangles keep the x and y of the source, so the code of the source system is stored
    // with them.
    if (const std::shared_ptr<SRSCoordSys>& cs = m_config->srcCS())
        target.setValue(TerrainBase::_CoordSysCode, cs->GetCode());
    return true;
}

// Works in a fixed order: regions, material database with boundaries, surface file, trimming. The
// boundaries gathered in the material pass decide which triangles survive at the end, so that pass
// has to come first. The result is true on every path.
bool OrvicDataImporter::processCorridor(const fdo::Row* row, const GeometryBuffer*) {
    const std::wstring name = externalName(row);
    if (name.empty()) {
        ORV_LOG_ERROR("Corridor with invalid external ID found. Skipped.");
        return true;
    }
    Source package = openSource();
    if (!package)
        return true;
    const std::vector<Region> regions = Regions(*package, IdOf(row), kCorridorRegion);

    std::wstring matRelative, matAbsolute;
    // The material database and the surface file share the corridor's name and differ in their
    // extension.
    internalResourceName(name + L".sqlite", matRelative, matAbsolute);
    const std::shared_ptr<SRSCoordSys>& cs = m_config->srcCS();
    SurfaceMatDb materials(matAbsolute, true, cs ? cs->GetWkt() : std::wstring());
    if (!materials.isValid()) {
        ORV_LOG_ERROR("Failed to create resource file: " << matAbsolute << ".");
        return true;
    }
    if (!regions.empty() && !(*package)[L"MATERIALS"])
        ORV_LOG_ERROR("The package has no table MATERIALS; the corridor's regions get no "
                      "materials.");

    std::vector<GeometryBuffer> boundaries;
    {
        Progress progress(L"Processing Boundaries...", RowCount(*package, L"RENDER_REGIONS"),
                          Progress::AllowCancel, true);
        // Materials already read in this corridor, by id, so that each is fetched once however
        // many regions use it.
        std::map<std::int64_t, Material> known;
        std::vector<unsigned char> image;
        for (const Region& region : regions) {
            if (!progress.updateValue(region.id))
                break;
            if (region.boundary.empty())
                continue;
            GeometryBuffer boundary(8);
            boundary.LoadFromAgf(region.boundary.data(),
                                 static_cast<unsigned>(region.boundary.size()));
            if (boundary.cntr_count() == 0)
                continue;
            // Only boundaries with heights need the change. The box is computed again because
            // SetPoint has moved the points.
            if (boundary.hasZ()) {
                for (int i = 0; i < boundary.point_count(); ++i) {
                    Vec<3, double> p = boundary.GetPoint(i);
                    transformZ(p[2]);
                    boundary.SetPoint(i, p);
                }
                boundary.RecomputeBBox();
            }
            // Kept before the material is looked at: a region without a material still takes part
            // in the trimming.
            boundaries.push_back(boundary);

            if (!region.hasMaterial)
                continue;
            // Only the first region of a material passes image bytes. Without this, a region with
            // a remembered material would pass on the image read for an earlier one.
            image.clear();
            auto remembered = known.find(region.material);
            if (remembered == known.end()) {
                Material material;
                if (!ReadMaterial(*package, region.material, material, image))
                    continue;
                remembered = known.emplace(region.material, material).first;
            }
            RS_BufferOutputStream fgf(256);
            boundary.ToAgf(fgf);
            materials.add(fgf.data(), fgf.length(), image, remembered->second.name,
                          remembered->second.ambient, remembered->second.diffuse);
        }
    }
    materials.close();

    std::wstring relative, absolute;
    internalResourceName(name + L".qivl", relative, absolute);
    std::shared_ptr<ITinSurface> tin = ITinSurface::Create(absolute);
    if (!tin) {
        ORV_LOG_ERROR("Failed to create resource file: " << absolute << ".");
        return true;
    }
    {
        Progress progress(L"Processing Tins...", RowCount(*package, L"RENDER_REGIONS"),
                          Progress::AllowCancel, true);
        for (const Region& region : regions) {
            if (!progress.updateValue(region.id))
                break;
            addRegionTriangles(*package, region.id, *tin);
        }
    }
    {
        const std::size_t total = tin->getTriangleCount();
        Progress progress(L"Post Processing Tin", static_cast<std::int64_t>(total),
                          Progress::AllowCancel, true);
        // Dropping a triangle moves the later ones down, so the index only advances past a
        // triangle that is kept.
        std::size_t i = 0;
        // total is fixed before the trimming and seen counts the triangles examined, while the
        // live count shrinks. With A, B, C and B outside, A is kept and i becomes 1, B is removed,
        // C moves to 1 and is tested there next.
        for (std::size_t seen = 0; seen < total && i < tin->getTriangleCount(); ++seen) {
            if (!progress.updateValue(static_cast<std::int64_t>(seen)))
                break;
            // One sample point in x and y decides for the whole triangle, so one that crosses a
            // boundary is kept or dropped entire. With no boundaries at all, nothing counts as
            // inside.
            const Vec<3, double> sample = tin->getSamplePoint(i);
            bool inside = false;
            for (const GeometryBuffer& boundary : boundaries)
                if (boundary.PointInPolygon(0, sample[0], sample[1])) {
                    inside = true;
                    break;
                }
            if (inside)
                ++i;
            else
                tin->removeTriangle(i);
        }
    }
    // The target refers to the file only if triangles are left after trimming; otherwise its model
    // values are not set here.
    if (tin->getTriangleCount() > 0) {
        CityObject& target = *this->target();
        target.setValue(CityFeature::_ModelUri, relative);
        target.setValue(CityFeature::_ModelVisible, true);
    }
    return true;
}

} // namespace api
} // namespace orv
