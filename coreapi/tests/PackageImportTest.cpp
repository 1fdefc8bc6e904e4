// Model packages: a package file written by SQLite's own shell, connected by version and
// class, and its corridors and surfaces imported with their TIN and material side files.
#include "ImportRun.h"

#include "svcoreapi/Import/OrvicDataImportConfig.h"
#include "svcoreapi/Import/OrvicDataProvider.h"

#include "svcore/text/Utf8.h"
#include "svdata/CityObject.h"
#include "svdata/Terrain.h"

#include "svtest/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>

namespace package_import_test {

using namespace apitest;
using orv::api::OrvicDataImportConfig;
using orv::api::OrvicDataProvider;

namespace {

// FGF bytes as an SQL blob literal.
struct Fgf {
    // Raw memory of the values in the order they were appended, in the byte order of the machine
    // running the test.
    std::string bytes;
    void Int(std::int32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); }
    void Double(double v) { bytes.append(reinterpret_cast<const char*>(&v), 8); }
    // Writes two hex digits for each byte, so Int(2) on a little-endian machine gives X'02000000'.
    std::string Sql() const {
        static const char* hex = "0123456789ABCDEF";
        std::string out = "X'";
        // The bytes must be unsigned here: as a signed char, 0x89 would be negative and its
        // shifted value no valid index into the digits.
        for (unsigned char c : bytes)
            out += std::string(1, hex[c >> 4]) + hex[c & 15];
        return out + "'";
    }
};

// A triangle as the package stores it: a closed 3D line of four points, 108 bytes.
std::string Triangle(double x, double y, double z) {
    Fgf f;
    // Type, dimensionality and point count. These 12 bytes and four points of 24 bytes each make
    // up the 108.
    f.Int(2), f.Int(1), f.Int(4);
    const double p[4][3] = {{x, y, z}, {x + 1, y, z}, {x, y + 1, z}, {x, y, z}};
    for (const auto& q : p)
        f.Double(q[0]), f.Double(q[1]), f.Double(q[2]);
    return f.Sql();
}

// A 3D square polygon from (x, y) to (x + size, y + size).
std::string Square(double x, double y, double size) {
    Fgf f;
    // A polygon has a ring count ahead of the point count: one ring of five points, the last equal
    // to the first. Z is 0 throughout, so a Z other than 0 in an imported boundary comes from the
    // config's transform.
    f.Int(3), f.Int(1), f.Int(1), f.Int(5);
    const double p[5][2] = {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}, {x, y}};
    for (const auto& q : p)
        f.Double(q[0]), f.Double(q[1]), f.Double(0);
    return f.Sql();
}

// Creates an empty feature table and registers its geometry column, so geometry_columns must
// already exist when this SQL runs. The column order matters too, because Package fills these
// tables by position: the fourth value, such as 'S1', is the external ID.
std::string FeatureTable(const std::string& name) {
    return "CREATE TABLE " + name +
           " (FID INTEGER PRIMARY KEY AUTOINCREMENT, NAME TEXT, DESCRIPTION TEXT, EXTERNAL_ID "
           "TEXT, "
           "GEOMETRY BLOB);"
           "INSERT INTO geometry_columns VALUES ('" +
           name + "', 'GEOMETRY', 3, 3, 0, 'FGF');";
}

// Surface 1 (S1) has region 1 with two triangles and one triangle of another length;
// corridor 1 (R12) has regions 2 and 3 with material 7, each 2 units square, and three
// triangles: two inside the regions, one far outside.
std::string Package(const std::string& version) {
    // The statements run in order, with the metadata tables first because later ones insert into
    // them. Surface and corridor both have FID 1, so a region's owner is told by REFERENCE_TYPE: 1
    // for the surface, 0 for the corridor. Triangle 3 is a blob of 8 bytes instead of 108.
    // Triangle 4 spans x 100.1 to 101.1 within region 2 (100 to 102), and triangle 5 lies likewise
    // in region 3 (104 to 106). Triangle 6 names region 3 but starts at (150, 50).
    std::string sql =
        "CREATE TABLE geometry_columns (f_table_name TEXT, f_geometry_column TEXT, "
        "geometry_type INTEGER, coord_dimension INTEGER, srid INTEGER, geometry_format TEXT);"
        "CREATE TABLE spatial_ref_sys (srid INTEGER PRIMARY KEY, auth_name TEXT, auth_srid "
        "INTEGER, srtext TEXT);"
        "CREATE TABLE SVX_VERSION (FID INTEGER PRIMARY KEY, VERSION TEXT, GEOMETRY BLOB);"
        "INSERT INTO geometry_columns VALUES ('SVX_VERSION', 'GEOMETRY', 1, 2, 0, 'FGF');"
        "INSERT INTO SVX_VERSION VALUES (1, '" +
        version + "', NULL);" + FeatureTable("SURFACES") + FeatureTable("CORRIDORS") +
        FeatureTable("PIPELINES") +
        "CREATE TABLE RENDER_REGIONS (FID INTEGER PRIMARY KEY, REFERENCE_ID INTEGER, "
        "REFERENCE_TYPE INTEGER, MATERIAL_ID INTEGER, GEOMETRY BLOB);"
        "INSERT INTO geometry_columns VALUES ('RENDER_REGIONS', 'GEOMETRY', 3, 3, 0, 'FGF');"
        "CREATE TABLE TRIANGLES (FID INTEGER PRIMARY KEY, RENDER_REGION_ID INTEGER, "
        "GEOMETRY BLOB);"
        "INSERT INTO geometry_columns VALUES ('TRIANGLES', 'GEOMETRY', 2, 3, 0, 'FGF');"
        "CREATE TABLE MATERIALS (FID INTEGER PRIMARY KEY, EXT TEXT, DATA BLOB, AMBIENT "
        "INTEGER, DIFFUSE INTEGER);"
        "INSERT INTO MATERIALS VALUES (7, 'png', X'89504E47', -16777216, -1);"
        "INSERT INTO SURFACES VALUES (1, 'ground', '', 'S1', " +
        Square(0, 0, 10) + ");" + "INSERT INTO CORRIDORS VALUES (1, 'road', '', 'R12', " +
        Square(100, 0, 10) + ");" + "INSERT INTO RENDER_REGIONS VALUES (1, 1, 1, NULL, " +
        Square(0, 0, 10) + ");" + "INSERT INTO RENDER_REGIONS VALUES (2, 1, 0, 7, " +
        Square(100, 0, 2) + ");" + "INSERT INTO RENDER_REGIONS VALUES (3, 1, 0, 7, " +
        Square(104, 0, 2) + ");" + "INSERT INTO TRIANGLES VALUES (1, 1, " + Triangle(0, 0, 3) +
        ");" + "INSERT INTO TRIANGLES VALUES (2, 1, " + Triangle(5, 5, 3) + ");" +
        "INSERT INTO TRIANGLES VALUES (3, 1, X'0200000001000000');" +
        "INSERT INTO TRIANGLES VALUES (4, 2, " + Triangle(100.1, 0.1, 1) + ");" +
        "INSERT INTO TRIANGLES VALUES (5, 3, " + Triangle(104.1, 0.1, 1) + ");" +
        "INSERT INTO TRIANGLES VALUES (6, 3, " + Triangle(150, 50, 1) + ");";
    return sql;
}

// Keeps the configs in the order they are delivered, which the connect test compares. One of
// another type would be stored as null.
struct Configs : orv::IEnumerate<std::shared_ptr<orv::api::DataImportConfig>> {
    std::vector<std::shared_ptr<OrvicDataImportConfig>> got;
    bool Enumerate(const std::shared_ptr<orv::api::DataImportConfig>& c) override {
        got.push_back(std::dynamic_pointer_cast<OrvicDataImportConfig>(c));
        return true;
    }
};

class PackageImportTest : public ::testing::Test {
protected:
    // Has the sqlite3 shell create the file and run the SQL passed as its argument. The text in
    // after runs once the package is complete, which lets a test drop a table that was filled. A
    // failed run is recorded as a test failure, but the path is still returned.
    std::wstring Write(const std::string& name, const std::string& version,
                       const std::string& after = "") {
        const std::string file = fresh.path(name);
        const svtest::ProcessResult r =
            svtest::RunProcess({"sqlite3", file, Package(version) + after});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return fresh.wpath(name);
    }
    // Connects afresh on each call. The returned vector shares ownership of the configs, so they
    // outlive the collector.
    std::vector<std::shared_ptr<OrvicDataImportConfig>> Connect(const std::wstring& file) {
        Configs configs;
        OrvicDataProvider().fileConnect(fresh.model.get(), configs, file);
        return configs.got;
    }
    // Picks the config by its source class, not its display name. It returns null if the package
    // yields no such class, so callers assert on the result before using it.
    std::shared_ptr<OrvicDataImportConfig> Find(const std::wstring& file, const std::wstring& cls) {
        for (const auto& c : Connect(file))
            if (c->sourceFdoFeatureClassName == cls)
                return c;
        return nullptr;
    }

    FreshModel fresh;
    InstalledUpdater updater;
};

} // namespace

// Checks which classes a package offers and in which order. A class needs at least one row:
// PIPELINES is registered like the other two but stays empty, so it must not appear.
TEST_F(PackageImportTest, ConnectYieldsClassesWithFeaturesOfAKnownVersionOnly) {
    const std::wstring file = Write("site.svx", "1.1");
    std::vector<std::wstring> names;
    for (const auto& c : Connect(file)) {
        names.push_back(c->name);
        EXPECT_EQ(c->sourceFdoProviderName, L"OSGeo.SQLite");
        EXPECT_EQ(c->connectionString, L"File=\"" + file + L"\";UseFdoMetadata=TRUE");
    }
    // The empty pipelines and the package's own tables give nothing.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"SURFACES", L"CORRIDORS"}));
    // This package differs from the first in its version text only, so the version alone accounts
    // for the empty result.
    EXPECT_TRUE(Connect(Write("old.svx", "1.0")).empty());
}

// Imports surface 1 and checks both the row in the model and the TIN file it names. The file is
// called after the external ID, S1, and not after the NAME value.
TEST_F(PackageImportTest, SurfaceGetsItsTinFile) {
    const std::wstring file = Write("site.svx", "1.1");
    std::shared_ptr<OrvicDataImportConfig> config = Find(file, L"SURFACES");
    ASSERT_TRUE(config);
    config->srcCSCode = L"UTM84-32N";
    config->targetClassName = orv::TerrainSurface::ClassName();
    config->scaling = orv::Vec3d(1, 1, 2);
    config->offset = orv::Vec3d(0, 0, 1);
    // Capturing starts before the import, so that a failed import can print the errors it logged.
    svtest::LogCapture log;
    ASSERT_TRUE(config->import(nullptr, nullptr, nullptr, nullptr))
        << ::testing::PrintToString(log.errors());
    orv::CityObject o(fresh.db(), orv::TerrainSurface::ClassName());
    o.querySequential();
    ASSERT_TRUE(o.readNext());
    EXPECT_EQ(o.getExternalID(), L"S1");
    EXPECT_EQ(o.getStringValue(orv::TerrainSurface::_SurfaceFile),
              std::wstring(config->getResourcePath()) + L"S1.qivl");
    // The triangle of another length is ignored.
    EXPECT_EQ(o.getInt64Value(orv::TerrainSurface::_NumberOfTriangles), 2);
    o.endQuery();
    // The same file as the stored path above, now reached through the absolute folder so that
    // ogrinfo can open it.
    const std::string tin = orv::W2A_SLOW(config->getAbsResourcePath()) + "S1.qivl";
    // Triangle 1 starts at (0, 0, 3). The offset is added before scaling, which gives 8; scaling
    // first would give 3 * 2 + 1 = 7.
    const std::string info = svtest::RunProcess({"ogrinfo", "-ro", "-al", tin}).out;
    // (3 + 1) * 2.
    EXPECT_NE(info.find("0 0 8"), std::string::npos) << info;
}

// Three triangles belong to the corridor's regions, but only 4 and 5 lie within the squares.
// Triangle 6 must be dropped for its position, although its region ID is valid.
TEST_F(PackageImportTest, CorridorKeepsTrianglesInsideItsBoundaries) {
    const std::wstring file = Write("site.svx", "1.1");
    std::shared_ptr<OrvicDataImportConfig> config = Find(file, L"CORRIDORS");
    ASSERT_TRUE(config);
    config->srcCSCode = L"UTM84-32N";
    config->targetClassName = L"Roads";
    ASSERT_TRUE(config->import(nullptr, nullptr, nullptr, nullptr));
    orv::CityFeature road(fresh.db(), L"Roads");
    road.querySequential();
    ASSERT_TRUE(road.readNext());
    EXPECT_EQ(road.getExternalID(), L"R12");
    // A road refers to its TIN through the model URI, whereas a terrain surface has an attribute
    // of its own for the file.
    EXPECT_EQ(road.getModelUri(), std::wstring(config->getResourcePath()) + L"R12.qivl");
    road.endQuery();
    const std::string tin = orv::W2A_SLOW(config->getAbsResourcePath()) + "R12.qivl";
    // With -so ogrinfo prints only the layer summary, which includes the feature count.
    const std::string info = svtest::RunProcess({"ogrinfo", "-ro", "-al", "-so", tin}).out;
    EXPECT_NE(info.find("Feature Count: 2"), std::string::npos) << info;
}

// The table is dropped after it was filled, so the surface and its region are still there and only
// the triangles are gone. The import must still succeed, with one logged error and a triangle
// count of 0.
TEST_F(PackageImportTest, MissingTablesAreReportedAndTheRowStillImports) {
    const std::wstring file = Write("site.svx", "1.1", "DROP TABLE TRIANGLES;");
    std::shared_ptr<OrvicDataImportConfig> config = Find(file, L"SURFACES");
    ASSERT_TRUE(config);
    config->srcCSCode = L"UTM84-32N";
    config->targetClassName = orv::TerrainSurface::ClassName();
    svtest::LogCapture log;
    ASSERT_TRUE(config->import(nullptr, nullptr, nullptr, nullptr));
    // Exactly one error: the missing table must be reported, and not several times over.
    EXPECT_EQ(log.errors().size(), 1u) << ::testing::PrintToString(log.errors());
    orv::CityObject o(fresh.db(), orv::TerrainSurface::ClassName());
    o.querySequential();
    ASSERT_TRUE(o.readNext());
    EXPECT_EQ(o.getInt64Value(orv::TerrainSurface::_NumberOfTriangles), 0);
    o.endQuery();
}

// Regions 2 and 3 both use material 7. The corridor's side database must hold that material once
// and have both boundaries point to it.
TEST_F(PackageImportTest, CorridorRegionsShareTheirMaterial) {
    const std::wstring file = Write("site.svx", "1.1");
    std::shared_ptr<OrvicDataImportConfig> config = Find(file, L"CORRIDORS");
    ASSERT_TRUE(config);
    config->srcCSCode = L"UTM84-32N";
    config->targetClassName = L"Roads";
    config->scaling = orv::Vec3d(1, 1, 2);
    config->offset = orv::Vec3d(0, 0, 1);
    svtest::LogCapture log;
    ASSERT_TRUE(config->import(nullptr, nullptr, nullptr, nullptr))
        << ::testing::PrintToString(log.errors());
    EXPECT_TRUE(log.errors().empty()) << ::testing::PrintToString(log.errors());
    // The material database sits beside the TIN and is also named after the external ID.
    const std::string db = orv::W2A_SLOW(config->getAbsResourcePath()) + "R12.sqlite";
    // Material 7 is stored once, with its image; both regions refer to it. Ambient
    // 0xFF000000 and diffuse 0xFFFFFFFF as the package has them.
    EXPECT_EQ(svtest::RunProcess({"sqlite3", "-batch", db,
                                  "SELECT NAME, AMBIENT, DIFFUSE, hex(IMAGE) FROM MATERIALS;"})
                  .out,
              "7.png|4278190080|4294967295|89504E47\n");
    // Two boundaries but one distinct material ID, hence 2|1.
    EXPECT_EQ(svtest::RunProcess({"sqlite3", "-batch", db,
                                  "SELECT count(*), count(DISTINCT MATERIAL_ID) FROM BOUNDARIES;"})
                  .out,
              "2|1\n");
    // The boundaries take the Z transform: (0 + 1) * 2.
    const std::string info = svtest::RunProcess({"ogrinfo", "-ro", "-al", db, "BOUNDARIES"}).out;
    // This is region 3, the square of size 2 at (104, 0), with its corners in the order Square
    // wrote them.
    EXPECT_NE(info.find("POLYGON Z ((104 0 2,106 0 2,106 2 2,104 2 2,104 0 2))"), std::string::npos)
        << info;
}

// Without the materials table the import still succeeds and logs one error. The loss is confined
// to the boundaries, while the corridor's TIN is written as usual.
TEST_F(PackageImportTest, CorridorWithoutMaterialsKeepsItsSurface) {
    const std::wstring file = Write("site.svx", "1.1", "DROP TABLE MATERIALS;");
    std::shared_ptr<OrvicDataImportConfig> config = Find(file, L"CORRIDORS");
    ASSERT_TRUE(config);
    config->srcCSCode = L"UTM84-32N";
    config->targetClassName = L"Roads";
    svtest::LogCapture log;
    ASSERT_TRUE(config->import(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(log.errors().size(), 1u) << ::testing::PrintToString(log.errors());
    const std::string dir = orv::W2A_SLOW(config->getAbsResourcePath());
    // The query must print 0 and not fail, so the side database and its BOUNDARIES table are
    // expected even when nothing is stored in them.
    EXPECT_EQ(svtest::RunProcess(
                  {"sqlite3", "-batch", dir + "R12.sqlite", "SELECT count(*) FROM BOUNDARIES;"})
                  .out,
              "0\n");
    const std::string info =
        svtest::RunProcess({"ogrinfo", "-ro", "-al", "-so", dir + "R12.qivl"}).out;
    // Still two of the three triangles: the regions go on limiting the surface although none of
    // them was stored as a boundary.
    EXPECT_NE(info.find("Feature Count: 2"), std::string::npos) << info;
}

} // namespace package_import_test
