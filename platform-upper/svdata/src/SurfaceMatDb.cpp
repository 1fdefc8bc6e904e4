/*
 * Keeps surface boundaries and their materials in a feature database with two tables, where a
 * boundary row names its material by ID. The constructor creates or opens the file, and both ways
 * end in readMaterials(), which checks the layout and fills m_materials, the map from material
 * name to ID. After that, add() gets the ID from materialId(), which inserts a material on first
 * use, and then inserts the boundary. A null m_db marks an object that failed to open or was
 * closed, and add() then returns false.
 */
#include "svdata/SurfaceMatDb.h"

#include "Log.h"
#include "ModelCoordSys.h"
#include "ModelStore.h"

#include "featuredb/ColumnDef.h"
#include "featuredb/CoordSys.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/DatabaseFdo.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"
#include "featuredb/TableDef.h"

#include <climits>
#include <filesystem>
#include <system_error>

namespace orv {

namespace {

constexpr const wchar_t* kSchemaName = L"Default";
constexpr const wchar_t* kIdColumn = L"_ID";
constexpr const wchar_t* kGeometryColumn = L"_Geometry";
// FDO's geometric type bit of surfaces (polygons).
constexpr int kSurfaceGeometry = 4;

// The defaults suit plain attribute columns; only the geometry column passes kinds and a
// coordinate system.
fdo::ColumnDef Column(const wchar_t* name, fdo::ColumnDef::DataType type, int geometryTypes = 0,
                      const fdo::CoordSys* cs = nullptr) {
    fdo::ColumnDef column;
    column.Initialize(name, type, geometryTypes, fdo::Value(), cs);
    return column;
}

bool IsSet(const fdo::Value& v) {
    return v.IsValid() && !v.IsNull();
}

} // namespace

SurfaceMatDb::SurfaceMatDb(const std::wstring& path, bool create,
                           const std::wstring& coordinateSystem)
    : m_path(path) {
    // A failure can come after m_db was made, so it is dropped here; otherwise isValid() would
    // report a half-prepared database as usable.
    if (!(create ? createFile(coordinateSystem) : openFile()))
        m_db.reset();
}

SurfaceMatDb::~SurfaceMatDb() {
    close();
}

bool SurfaceMatDb::isValid() const {
    return m_db != nullptr;
}

// A second call stops at the null test, so the destructor may follow an explicit close().
void SurfaceMatDb::close() {
    if (!m_db)
        return;
    m_db->Disconnect();
    m_db.reset();
    m_materials.clear();
}

// Packs alpha into the top byte, then red, green and blue: a=255, r=1, g=2, b=3 gives 0xFF010203.
// Widening comes before the shift because 255 shifted by 24 does not fit a signed 32-bit int.
std::uint32_t SurfaceMatDb::ToArgb(const Color& c) {
    return static_cast<std::uint32_t>(c.a) << 24 | static_cast<std::uint32_t>(c.r) << 16 |
           static_cast<std::uint32_t>(c.g) << 8 | static_cast<std::uint32_t>(c.b);
}

// The reverse of ToArgb(). Each cast keeps the low byte only: 0xFF010203 shifted by 16 is 0xFF01,
// and r becomes 1.
SurfaceMatDb::Color SurfaceMatDb::FromArgb(std::uint32_t argb) {
    Color c;
    c.a = static_cast<unsigned char>(argb >> 24);
    c.r = static_cast<unsigned char>(argb >> 16);
    c.g = static_cast<unsigned char>(argb >> 8);
    c.b = static_cast<unsigned char>(argb);
    return c;
}

bool SurfaceMatDb::createFile(const std::wstring& coordinateSystem) {
    // A database left by an earlier run of the same source is replaced whole: adding to it
    // would keep boundaries of regions the source no longer has.
    std::error_code ec;
    const std::filesystem::path file(m_path);
    // With `ec` these calls report trouble by their result instead of throwing. A file that cannot
    // be removed ends the creation.
    if (std::filesystem::exists(file, ec) && !std::filesystem::remove(file, ec)) {
        SVDATA_LOG_ERROR("The material database " << m_path << " cannot be replaced.");
        return false;
    }
    if (!fdo::DatabaseFdo::Create(m_path.c_str(), ModelStore::Provider))
        return false;
    m_db = std::make_unique<fdo::DatabaseFdo>();
    if (!ModelStore::Connect(*m_db, m_path))
        return false;

    ModelCoordSys cs;
    // An empty name means no coordinate system and passes silently; an unknown one is logged, and
    // the file is still made without it.
    const bool hasCs = !coordinateSystem.empty() && ModelCoordSys::Resolve(coordinateSystem, cs);
    if (!coordinateSystem.empty() && !hasCs)
        SVDATA_LOG_WARN("The material database "
                        << m_path << " gets no coordinate system: not known: " << coordinateSystem);
    const std::wstring contextName = hasCs && !cs.code.empty() ? cs.code : L"Default";
    // A positive EPSG number goes before the resolved code: 4326 gives "EPSG:4326".
    const std::wstring code = cs.epsg > 0 ? L"EPSG:" + std::to_wstring(cs.epsg) : cs.code;
    const fdo::CoordSys context(contextName.c_str(), code.c_str(), cs.wkt.c_str());

    const fdo::ColumnDef materials[] = {
        Column(kIdColumn, fdo::ColumnDef::Int64), Column(_Name, fdo::ColumnDef::String),
        Column(_Ambient, fdo::ColumnDef::Int64), Column(_Diffuse, fdo::ColumnDef::Int64),
        Column(_Image, fdo::ColumnDef::BLOB)};
    const fdo::ColumnDef boundaries[] = {Column(kIdColumn, fdo::ColumnDef::Int64),
                                         Column(_MaterialID, fdo::ColumnDef::Int64),
                                         Column(kGeometryColumn, fdo::ColumnDef::Geometry,
                                                kSurfaceGeometry, hasCs ? &context : nullptr)};
    auto* tables = new fdo::TableDef[2];
    // The counts 5 and 3 are the lengths of the two arrays above and must change with them.
    tables[0].Initialize(kSchemaName, MaterialsTable, materials, 5, 0, -1, 0);
    tables[1].Initialize(kSchemaName, BoundariesTable, boundaries, 3, 0, 2, 0);
    fdo::DatabaseDef def;
    def.Initialize(kSchemaName, tables, 2);
    // Reading back straight away puts a new file through the same layout check as an opened one.
    return m_db->SetSchema(def) && readMaterials();
}

bool SurfaceMatDb::openFile() {
    // Connecting to a missing file would make an empty one.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::path(m_path), ec))
        return false;
    m_db = std::make_unique<fdo::DatabaseFdo>();
    return ModelStore::Connect(*m_db, m_path) && readMaterials();
}

// Returns false unless both tables exist with all the columns add() writes, so a database of
// another layout is refused before any insert.
bool SurfaceMatDb::readMaterials() {
    m_materials.clear();
    fdo::Table* materials = (*m_db)[MaterialsTable];
    fdo::Table* boundaries = (*m_db)[BoundariesTable];
    if (!materials || !boundaries)
        return false;
    const fdo::TableDef* def = materials->Def();
    const int name = def->IndexOf(_Name);
    const int id = def->IndexOfID();
    if (name < 0 || id < 0 || def->IndexOf(_Ambient) < 0 || def->IndexOf(_Diffuse) < 0 ||
        def->IndexOf(_Image) < 0 || boundaries->Def()->IndexOf(_MaterialID) < 0 ||
        boundaries->Def()->IndexOfGeom() < 0)
        return false;
    materials->Query(nullptr, nullptr, true);
    // Rows without a name or ID are skipped, and the string pointer is tested because a map key
    // cannot be built from null. If a name occurs twice, the first row read supplies the ID.
    while (const fdo::Row* row = materials->Next())
        if (IsSet((*row)[name]) && IsSet((*row)[id]) && (*row)[name].AsString())
            m_materials.emplace((*row)[name].AsString(), (*row)[id].AsInt());
    materials->EndQuery();
    return true;
}

// Materials are told apart by name alone: for a known name the stored ID comes back and the image
// and colours passed in are ignored. Returns 0 on failure. Needs an open m_db, which add() checks.
std::int64_t SurfaceMatDb::materialId(const std::vector<unsigned char>& image,
                                      const std::wstring& name, const Color& ambient,
                                      const Color& diffuse) {
    const auto known = m_materials.find(name);
    if (known != m_materials.end())
        return known->second;
    fdo::Table* materials = (*m_db)[MaterialsTable];
    fdo::Row row(materials->Def());
    row[_Name].Reset(name.c_str(), true);
    // Stored as 64 bits because an opaque colour, 0xFF000000 and up, exceeds the signed 32-bit
    // range.
    row[_Ambient].Reset(static_cast<std::int64_t>(ToArgb(ambient)));
    row[_Diffuse].Reset(static_cast<std::int64_t>(ToArgb(diffuse)));
    if (!image.empty())
        row[_Image].Reset(image.data(), static_cast<int>(image.size()), false);
    std::int64_t id = 0;
    if (!materials->Insert(row, &id, true) || id <= 0)
        return 0;
    // Noted only after the insert succeeded, so a failed material is tried again on the next
    // add().
    m_materials.emplace(name, id);
    return id;
}

bool SurfaceMatDb::add(const unsigned char* boundary, std::size_t boundaryBytes,
                       const std::vector<unsigned char>& image, const std::wstring& name,
                       const Color& ambient, const Color& diffuse) {
    if (!m_db)
        return false;
    // Both sizes are cast to int further down, so anything above INT_MAX is refused before a row
    // is written.
    if (!boundary || boundaryBytes == 0 || boundaryBytes > INT_MAX ||
        image.size() > static_cast<std::size_t>(INT_MAX)) {
        SVDATA_LOG_ERROR("A boundary of material " << name << " was not added to " << m_path
                                                   << ": it has no geometry or is too large.");
        return false;
    }
    // The material goes first because the boundary row needs its ID. If the boundary insert then
    // fails, the material stays known and a later call reuses it.
    const std::int64_t material = materialId(image, name, ambient, diffuse);
    if (material <= 0) {
        SVDATA_LOG_ERROR("The material " << name << " could not be written to " << m_path << ".");
        return false;
    }
    fdo::Table* boundaries = (*m_db)[BoundariesTable];
    fdo::Row row(boundaries->Def());
    row[_MaterialID].Reset(material);
    row[boundaries->Def()->IndexOfGeom()].Reset(boundary, static_cast<int>(boundaryBytes), false);
    std::int64_t id = 0;
    if (!boundaries->Insert(row, &id, true) || id <= 0) {
        SVDATA_LOG_ERROR("A boundary of material " << name << " could not be written to " << m_path
                                                   << ".");
        return false;
    }
    return true;
}

} // namespace orv
