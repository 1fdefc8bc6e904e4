/*
 * Exercises the typed record accessors from end to end: values go in through setters or setValue,
 * are written by insert or update, and are read back, often through a fresh accessor or after the
 * model was opened again. An accessor holds one record at a time, which clearValues empties and
 * queryAndRead or readNext fills, so the tests clear it before they build the next row. The
 * fixture's db is the open model, while file and wfile name it on disk for checks made outside the
 * accessors. Connection strings and layer types are also checked through static functions that
 * need no record.
 */
#include "TestSupport.h"

#include "svdata/City.h"
#include "svdata/CityObject.h"
#include "svdata/DataSource.h"
#include "svdata/Database.h"
#include "svdata/FgfWriter.h"
#include "svdata/Layer.h"
#include "svdata/Terrain.h"

#include "Fdo/FdoDataValue.h"
#include "Fdo/FdoPtr.h"

#include "svtest/ConnectionStringCases.h"
#include "svtest/DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <thread>

namespace records_test {

using namespace orv;

namespace {

class RecordsTest : public svtest::ModelTest {
protected:
    // Replaces the test's model with a new one on the same file, so later reads cannot be answered
    // from the old object's memory. Callers let accessors made on the old db go out of scope
    // first.
    void Reopen() {
        db = std::make_shared<Database>();
        ASSERT_TRUE(db->Open(wfile));
    }
    std::string FileBytes() {
        // The write-ahead log holds recent pages: both files count.
        std::string all;
        // A file that cannot be opened adds nothing, so the log may be absent.
        for (const std::string& f : {file, file + "-wal"}) {
            std::ifstream in(f, std::ios::binary);
            all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return all;
    }
};

TEST_F(RecordsTest, CityRecordRoundTrips) {
    {
        City city(db);
        ASSERT_TRUE(city.queryAndRead(City::RecordID));
        EXPECT_EQ(city.getName(), L"model");
        EXPECT_FALSE(city.getCoordSysWkt().empty());
        EXPECT_TRUE(city.isGenerateDateTimeNull());
        EXPECT_TRUE(city.isMaxTileSizeNull());
        city.setName(L"Kleinstadt \u00e4\U0001F3D9");
        city.setDescription(L"it's \"quoted\"; DROP TABLE City; --");
        city.setExtent(BBox<2, double>(Vec2d(500000, 5400000), Vec2d(503000, 5402500)));
        city.setMaxTileSize(1024.0);
        city.setSketch2DMode(true);
        city.setGenerateDateTime(FdoDateTime(2026, 12, 13, 10, 30, 15.0f));
        EXPECT_EQ(city.update(City::RecordID), 1);
    }
    Reopen();
    City city(db);
    // There is no queryAndRead before this: getExtent(true) has to load the record itself, and the
    // getters below then read from it. It must therefore stay ahead of them.
    const BBox<2, double> extent = city.getExtent(true);
    EXPECT_EQ(city.getName(), L"Kleinstadt \u00e4\U0001F3D9");
    EXPECT_EQ(city.getDescription(), L"it's \"quoted\"; DROP TABLE City; --");
    EXPECT_EQ(extent.minimum(), Vec2d(500000, 5400000));
    EXPECT_EQ(extent.maximum(), Vec2d(503000, 5402500));
    EXPECT_DOUBLE_EQ(city.getMaxTileSize(), 1024.0);
    EXPECT_TRUE(city.getSketch2DMode());
    const FdoDateTime when = city.getGenerateDateTime();
    EXPECT_EQ(when.year, 2026);
    EXPECT_EQ(when.hour, 10);
    CityInfo info;
    ASSERT_TRUE(Database::GetCityInfo(info, wfile));
    EXPECT_EQ(info.name, L"Kleinstadt \u00e4\U0001F3D9");
    EXPECT_EQ(info.extent.maximum(), Vec2d(503000, 5402500));
    EXPECT_FALSE(info.coordinateSystem.empty());
}

// Every way of writing a data-source record stores the sentinel, never the password: the
// shared table of connection strings, through the setter, through setValue and insert, and
// through setValue and update.
TEST_F(RecordsTest, EveryWritePathOfADataSourceStoresTheSentinel) {
    int count = 0;
    const svtest::ConnectionStringCase* cases = svtest::ConnectionStringCases(count);
    for (int i = 0; i < count; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(std::string(c.text, c.text + std::wcslen(c.text)));
        std::wstring expected = c.masked;
        // Turns the table's five asterisks into the sentinel the record really stores. The search
        // goes on 8 characters further, not at the same place, because a sentinel that itself
        // began with five asterisks would be matched again without end.
        for (size_t at = expected.find(L"*****"); at != std::wstring::npos;
             at = expected.find(L"*****", at + 8))
            expected.replace(at, 5, DataSource::CONNECTION_PASSWORD_SENTINEL);
        // Path 0 uses the setter and path 1 setValue, both followed by insert. Path 2 inserts the
        // harmless x=1 first, loads that row and then sets the real string, so only update can
        // have brought it into the file.
        for (int path = 0; path < 3; ++path) {
            std::int64_t id = 0;
            {
                DataSource ds(db);
                ds.setName(L"source");
                if (path == 0)
                    ds.setConnectionString(c.text);
                else
                    ds.setValue(DataSource::ConnectionString, path == 1 ? c.text : L"x=1");
                ASSERT_TRUE(ds.insert(&id));
                if (path == 2) {
                    ASSERT_TRUE(ds.queryAndRead(id));
                    ds.setValue(DataSource::ConnectionString, c.text);
                    EXPECT_EQ(ds.update(id), 1);
                }
            }
            DataSource back(db);
            ASSERT_TRUE(back.queryAndRead(id));
            EXPECT_EQ(back.getConnectionString(), expected) << "path " << path;
        }
    }
    db.reset();
    int leaks = 0;
    const std::string bytes = FileBytes();
    // Cases without a secret are skipped. The others are narrowed character by character and
    // searched for in the raw bytes, which also finds text left in pages that no query would
    // return.
    for (int i = 0; i < count; ++i)
        if (cases[i].secret) {
            const std::wstring w = cases[i].secret;
            leaks += bytes.find(std::string(w.begin(), w.end())) != std::string::npos;
        }
    EXPECT_EQ(leaks, 0);
}

TEST_F(RecordsTest, CredentialsOfQuotedValuesMoveInAndOut) {
    bool hasUser = false, hasPassword = false;
    std::wstring user, password;
    // UID and Passwd are understood as well as the Username and Password used further down. The
    // semicolons inside the quotes belong to the values, and the quotes themselves are not handed
    // back.
    DataSource::extractConnectionCredentials(L"Service=s;UID=\"a;b\";Passwd=\"p;w\"", hasUser, user,
                                             hasPassword, password);
    EXPECT_TRUE(hasUser && hasPassword);
    EXPECT_EQ(user, L"a;b");
    EXPECT_EQ(password, L"p;w");
    // The new values are quoted only where they need it: a b has a blank inside and goes in bare,
    // while q;r would be split at its semicolon and gets quotes.
    EXPECT_EQ(
        DataSource::replaceConnectionCredentials(L"Service=s;UID=x;Passwd=\"p;w\"", L"a b", L"q;r"),
        L"Service=s;UID=a b;Passwd=\"q;r\"");
    // A null user leaves the user part alone. The leading blank of the password is kept by quoting
    // it.
    EXPECT_EQ(DataSource::replaceConnectionCredentials(L"Service=s;Password=old", nullptr, L" x"),
              L"Service=s;Password=\" x\"");
}

TEST_F(RecordsTest, DataSourceRoundTripsWithoutItsPassword) {
    const std::wstring connection =
        L"Service=localhost:5432;Username=anna;Password=s3cr3t-Pa55;DataStore=city";
    std::int64_t id = 0;
    {
        DataSource ds(db);
        ds.setGUID(L"{1b4e28ba-2fa1-11d2-883f-0016d3cca427}");
        ds.setValue(DataSource::DataProviderGUID, L"vector");
        ds.setName(L"Cadastre");
        ds.setConnectionString(connection);
        ds.setValue(DataSource::TargetClassName, L"Buildings");
        ds.setValue(DataSource::AnchorType, 2);
        // NAN marks a coordinate that is not set. When read back, getPosition returns false
        // because two are missing, yet still fills in the 12.5 and gives NAN for the others.
        const double pos[3] = {NAN, 12.5, NAN};
        ds.setPosition(pos);
        const double scale[3] = {1, 1, 2};
        ds.setScaling(scale);
        ds.setValue(DataSource::RenderPriority, static_cast<std::int64_t>(1) << 40);
        ds.setValue(DataSource::Visibility, false);
        ds.setValue(DataSource::Config, L"a=1\nb=x#>y");
        ASSERT_TRUE(ds.insert(&id));
        EXPECT_GT(id, 0);
    }
    EXPECT_EQ(FileBytes().find("s3cr3t-Pa55"), std::string::npos);
    Reopen();
    DataSource ds(db);
    ASSERT_TRUE(ds.queryAndRead(id));
    EXPECT_EQ(ds.getName(), L"Cadastre");
    EXPECT_EQ(ds.getGUID(), L"{1b4e28ba-2fa1-11d2-883f-0016d3cca427}");
    EXPECT_EQ(ds.getStringValue(DataSource::TargetClassName), L"Buildings");
    EXPECT_EQ(ds.getInt32Value(DataSource::AnchorType), 2);
    EXPECT_EQ(ds.getInt64Value(DataSource::RenderPriority), static_cast<std::int64_t>(1) << 40);
    EXPECT_TRUE(!ds.isNull(DataSource::Visibility) && !ds.getBoolValue(DataSource::Visibility));
    EXPECT_EQ(ds.getStringValue(DataSource::Config), L"a=1\nb=x#>y");
    double pos[3];
    EXPECT_FALSE(ds.getPosition(pos));
    EXPECT_TRUE(std::isnan(pos[0]) && pos[1] == 12.5 && std::isnan(pos[2]));
    double scale[3];
    EXPECT_TRUE(ds.getScaling(scale));
    EXPECT_EQ(scale[2], 2.0);

    bool hasUser = false, hasPassword = false;
    std::wstring user, password;
    DataSource::extractConnectionCredentials(ds.getConnectionString(), hasUser, user, hasPassword,
                                             password);
    EXPECT_TRUE(hasUser);
    EXPECT_EQ(user, L"anna");
    EXPECT_TRUE(hasPassword);
    EXPECT_EQ(password, DataSource::CONNECTION_PASSWORD_SENTINEL);
    // The credentials move back in memory only.
    EXPECT_EQ(
        DataSource::replaceConnectionCredentials(ds.getConnectionString(), nullptr, L"s3cr3t-Pa55"),
        connection);
    // An empty password differs from a null one: the key stays and its value is emptied, whereas
    // the null user leaves anna in place.
    EXPECT_EQ(DataSource::replaceConnectionCredentials(connection, nullptr, L""),
              L"Service=localhost:5432;Username=anna;Password=;DataStore=city");
    EXPECT_EQ(DataSource::replaceConnectionCredentials(L"file.shp", L"u", L"p"), L"file.shp");

    FdoPtr<FdoFilter> byGuid(
        DataSource::CreateFilterByGUID(L"{1b4e28ba-2fa1-11d2-883f-0016d3cca427}"));
    EXPECT_EQ(ds.queryCount(byGuid), 1);
    EXPECT_EQ(ds.remove(id), 1);
    EXPECT_EQ(ds.remove(id), 0);
    EXPECT_TRUE(ds.queryIsEmpty());
}

TEST_F(RecordsTest, LayersKeepInsertionOrderAndClassNames) {
    {
        Layer layer(db);
        EXPECT_TRUE(layer.queryIsEmpty());
        layer.setNamePrefix(L"Ground");
        layer.setClassIDs({db->GetClassID(L"TerrainSurfaces"), db->GetClassID(L"Roads")});
        layer.setTile0Size(2048.0);
        layer.setExtent(BBox<2, double>(Vec2d(0, 0), Vec2d(100, 50)));
        layer.setOrigin(Vec3d(1, 2, 3));
        layer.setSrsWkt(L"LOCAL_CS[\"x\"]");
        ASSERT_TRUE(layer.insert());
        // Without this the next layer would also carry the tile size, extent, origin and
        // coordinate system of Ground.
        layer.clearValues();
        layer.setNamePrefix(L"_Markups");
        layer.setClassNames(Markup::ClassName());
        ASSERT_TRUE(layer.insert());
        layer.clearValues();
        layer.setNamePrefix(L"_Buildings");
        layer.setClassNames(L"Buildings");
        ASSERT_TRUE(layer.insert());
    }
    Reopen();
    Layer layer(db);
    ASSERT_TRUE(layer.querySequential());
    ASSERT_TRUE(layer.readNext());
    EXPECT_EQ(layer.getNamePrefix(), L"Ground");
    EXPECT_EQ(layer.getClassNames(), L"TerrainSurfaces;Roads");
    // Names and IDs are two views of one list: the layer was written with IDs and gives names
    // joined by semicolons, and the two below were written with names and give IDs.
    EXPECT_EQ(layer.getClassIDs(), (std::vector<short>{4, 10}));
    EXPECT_TRUE(Layer::ContainsGround(db, layer.getClassIDs()));
    EXPECT_EQ(layer.getOrigin(), Vec3d(1, 2, 3));
    EXPECT_EQ(layer.getExtentOfGeometry().maximum(), Vec2d(100, 50));
    EXPECT_EQ(layer.getSrsWkt(), L"LOCAL_CS[\"x\"]");
    EXPECT_TRUE(layer.isGenerateDateTimeNull());
    ASSERT_TRUE(layer.readNext());
    // Taken while the cursor stands on the markup row, for the comparison with GetMarkupLayerID
    // after the loop has moved on.
    const std::int64_t markupLayer = layer.getID();
    EXPECT_EQ(layer.getClassIDs(), (std::vector<short>{db->GetClassID(Markup::ClassName())}));
    ASSERT_TRUE(layer.readNext());
    EXPECT_EQ(layer.getClassIDs(), (std::vector<short>{db->GetClassID(L"Buildings")}));
    EXPECT_FALSE(Layer::ContainsGround(db, layer.getClassIDs()));
    EXPECT_FALSE(layer.readNext());
    EXPECT_EQ(Layer::GetMarkupLayerID(db), markupLayer);
    EXPECT_EQ(Layer::GetLayerIDForCID(db, db->GetClassID(L"Pipelines")), InvalidLayerID());
}

TEST(LayerTypes, GroundIsTerrainAndWhatIsDrapedOnIt) {
    // The ground codes are no unbroken range: 203 and 204 lie between 202 and 205 but are not
    // ground, so a comparison with bounds would not do.
    for (int type : {101, 102, 201, 202, 205, 206})
        EXPECT_TRUE(Layer::IsGroundType(type)) << type;
    for (int type : {0, 1, 2, 3, 104, 203, 204, 207, 208, 209, 210})
        EXPECT_FALSE(Layer::IsGroundType(type)) << type;
}

TEST_F(RecordsTest, FeaturesInsertUpdateRemoveByFilter) {
    CityObject roads(db, L"Roads");
    ASSERT_TRUE(roads.isValid());
    std::vector<std::int64_t> ids;
    roads.beginBulk();
    // External IDs run r0, r1, r2, r0, r1, r2, and the first four rows belong to src'1". Line i
    // goes from (i, 0) to (i + 1, 1), so the extent of those four is (0, 0) to (4, 1).
    for (int i = 0; i < 6; ++i) {
        roads.clearValues();
        roads.setExternalID(L"r" + std::to_wstring(i % 3));
        roads.setDataSourceID(i < 4 ? L"src'1\"" : L"src2");
        roads.setGeometry(FgfWriter::LineString({Vec3d(i, 0, 0), Vec3d(i + 1, 1, 0)}, false));
        std::int64_t id = 0;
        ASSERT_TRUE(roads.insert(&id));
        EXPECT_GT(id, 0);
        ids.push_back(id);
    }
    roads.endBulk();
    FdoPtr<FdoFilter> src1(CityObject::CreateFilterByDataSourceID(L"src'1\""));
    EXPECT_EQ(roads.queryCount(src1), 4);
    const BBox<2, double> extent = roads.queryExtent(src1);
    EXPECT_EQ(extent.minimum(), Vec2d(0, 0));
    EXPECT_EQ(extent.maximum(), Vec2d(4, 1));
    FdoPtr<FdoFilter> none(CityObject::CreateFilterByDataSourceID(L"nobody"));
    EXPECT_FALSE(roads.queryExtent(none).isValid());

    // Update by filter writes only what was set.
    roads.clearValues();
    // The accessor was cleared just before, or the external ID r2 and the geometry of the last
    // insert would go into all four rows as well.
    roads.setDataSourceID(L"INVALID");
    EXPECT_EQ(roads.update(src1), 4);
    FdoPtr<FdoFilter> invalid(CityObject::CreateFilterByDataSourceID(L"INVALID"));
    EXPECT_EQ(roads.queryCount(invalid), 4);
    ASSERT_TRUE(roads.queryAndRead(ids[0]));
    EXPECT_EQ(roads.getExternalID(), L"r0");

    // The external-ID filter reads its value object when the query runs.
    FdoPtr<FdoStringValue> external(FdoStringValue::Create(L"r1"));
    FdoPtr<FdoFilter> byExternal(CityObject::CreateFilterByExternalID(external.p));
    // Joins the four rows now marked INVALID with the external ID. Among them r1 occurs once (row
    // 1) and r0 twice (rows 0 and 3), hence 1 and, after SetString, 2 from the same filter object.
    FdoPtr<FdoFilter> revalidate(
        FdoFilter::Combine(invalid, FdoBinaryLogicalOperations_And, byExternal));
    EXPECT_EQ(roads.queryCount(revalidate), 1);
    external->SetString(L"r0");
    EXPECT_EQ(roads.queryCount(revalidate), 2);

    EXPECT_EQ(roads.remove(invalid), 4);
    EXPECT_EQ(roads.queryCount(), 2);
    EXPECT_EQ(roads.remove(static_cast<std::int64_t>(9999)), 0);
    EXPECT_FALSE(roads.queryAndRead(ids[0]));
    // A null filter means every row, here the two of src2 that are left.
    EXPECT_EQ(roads.remove(nullptr), 2);
}

TEST_F(RecordsTest, TypedValuesAndNulls) {
    Building b(db);
    b.setHeight(12.5);
    b.setRoofHeight(3.25);
    b.setValue(Building::_Storeys, 4);
    b.setValue(Building::_RoofMaterial, L"tiles");
    b.setModelVisible(false);
    std::int64_t id = 0;
    ASSERT_TRUE(b.insert(&id));
    Building r(db);
    ASSERT_TRUE(r.queryAndRead(id));
    EXPECT_EQ(r.getHeight(), 12.5);
    EXPECT_EQ(r.getRoofHeight(), 3.25);
    EXPECT_EQ(r.getInt32Value(Building::_Storeys), 4);
    EXPECT_EQ(r.getStringValue(Building::_Storeys), L"4");
    EXPECT_FALSE(r.isModelVisible());
    EXPECT_TRUE(r.isNull(CityObject::_ExternalID));
    EXPECT_EQ(r.getStringValue(CityObject::_ExternalID), L"");
    // Null set this way counts as a value to write: update clears the column. That is different
    // from a value never set, which update by filter leaves alone.
    r.setNull(Building::_RoofMaterial);
    EXPECT_EQ(r.update(id), 1);
    ASSERT_TRUE(r.queryAndRead(id));
    EXPECT_TRUE(r.isNull(Building::_RoofMaterial));
    EXPECT_EQ(r.getHeight(), 12.5);
    EXPECT_FALSE(r.hasProperty(L"no such column"));
    EXPECT_TRUE(r.isNull(L"no such column"));

    TerrainSurface surface(db);
    surface.setNumberOfTriangles(123456789012LL);
    ASSERT_TRUE(surface.insert(&id));
    ASSERT_TRUE(surface.queryAndRead(id));
    EXPECT_EQ(surface.getNumberOfTriangles(), 123456789012LL);
}

TEST_F(RecordsTest, RealsAsTextKeepTheirDecimalPointUnderADecimalCommaLocale) {
    Building b(db);
    b.setHeight(12.5);
    b.setRoofHeight(1e20);
    std::int64_t id = 0;
    ASSERT_TRUE(b.insert(&id));
    Building r(db);
    ASSERT_TRUE(r.queryAndRead(id));
    // Created after the values were stored and loaded, so only the conversion to text runs under
    // the comma locale. A conversion that followed the locale would give 12,5; the 1e20 covers the
    // exponent form.
    svtest::DecimalCommaLocale comma;
    ASSERT_TRUE(comma.ok()) << "no de_DE.UTF-8 locale could be made (package locales)";
    EXPECT_EQ(r.getStringValue(Building::_Height), L"12.5");
    EXPECT_EQ(r.getStringValue(Building::_RoofHeight), L"1e+20");
}

TEST_F(RecordsTest, ClassIdsSurviveReopenAndAccessorsOnUnknownClassesFail) {
    std::vector<std::wstring> names;
    for (int i = 0; i < db->Schema().Count(); ++i)
        names.push_back(db->Schema()[i].Name());
    Reopen();
    ASSERT_EQ(db->Schema().Count(), static_cast<int>(names.size()));
    // A class ID is the position of the class in the schema, and rows such as layers store IDs.
    // Reopening must therefore bring the classes back in the same order.
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(db->GetClassID(names[i]), static_cast<short>(i));
    CityObject nothing(db, L"no such class");
    EXPECT_FALSE(nothing.isValid());
    EXPECT_FALSE(nothing.insert());
    EXPECT_FALSE(nothing.querySequential());
}

TEST_F(RecordsTest, ThreadsWriteThroughTheirOwnConnections) {
    constexpr int kPerThread = 150;
    auto writer = [this](int n) {
        // Made inside the writer function, so that each thread's accessor uses that thread's own
        // connection. The test thread is the third writer, which makes all three compete for
        // SQLite's single write lock.
        CityFeature furniture(db, L"CityFurniture");
        for (int i = 0; i < kPerThread; ++i) {
            furniture.clearValues();
            furniture.setExternalID(L"t" + std::to_wstring(n) + L"-" + std::to_wstring(i));
            furniture.setGeometry(FgfWriter::Point(Vec3d(n, i, 0), false));
            std::int64_t id = 0;
            EXPECT_TRUE(furniture.insert(&id));
            EXPECT_GT(id, 0);
        }
    };
    std::thread a(writer, 1), b(writer, 2);
    writer(3);
    a.join();
    b.join();
    CityFeature furniture(db, L"CityFurniture");
    EXPECT_EQ(furniture.queryCount(), 3 * kPerThread);
    // Three writers with 150 inserts each give 450 journal entries, so no insert is lost from the
    // journal either.
    EXPECT_EQ(svtest::Sqlite(file, "SELECT count(*) FROM \"__journal_CityFurniture\";"),
              std::to_string(3 * kPerThread) + "\n");
}

} // namespace

} // namespace records_test
