/*
 * Checks how the tables of an ODBC source become layers with a choice of X, Y and Z columns. The
 * choice and layer cases use plain objects. The configuration cases connect through fdo::DbPool,
 * where the fixture installs MakeFake as back end, so a FakeDatabase with two tables answers.
 * Connect reads that schema and appends one layer per table to the data store. The back end is a
 * global setting, so the fixture saves it and puts it back around each test.
 */
#include "svcore/fdo/OdbcConfiguration.h"
#include "svcore/fdo/OdbcLayer.h"

#include "featuredb/ColumnDef.h"
#include "featuredb/Database.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/DbPool.h"
#include "featuredb/TableDef.h"

#include <gtest/gtest.h>

#include <vector>

namespace odbc_configuration_test {

namespace {

std::list<std::wstring> Names(std::initializer_list<const wchar_t*> names) {
    return std::list<std::wstring>(names.begin(), names.end());
}

// A database of the FDO back end's place that knows one data source,
// "fake-odbc", with a table of ordinate columns and a table with a geometry.
class FakeDatabase : public fdo::Database {
public:
    bool Connect(const wchar_t* connection, const wchar_t* provider, const wchar_t*, bool,
                 bool) override {
        // Just this pair of connection and provider is accepted, so changing the connection string
        // is enough to make a test's connection fail.
        if (std::wstring(connection) != L"fake-odbc" || std::wstring(provider) != L"OSGeo.ODBC")
            return false;
        using C = fdo::ColumnDef;
        auto column = [](const wchar_t* name, C::DataType type) {
            C c;
            // Only a geometry column gets a geometry type; the others pass 0.
            c.Initialize(name, type, type == C::Geometry ? C::Point : 0, fdo::Value(), nullptr);
            return c;
        };
        std::vector<C> points = {column(L"ID", C::Int32),         column(L"NAME", C::String),
                                 column(L"LONGITUDE", C::Double), column(L"Latitude", C::Double),
                                 column(L"Height", C::Single),    column(L"Stamp", C::DateTime)};
        std::vector<C> shapes = {column(L"FID", C::Int64), column(L"Geom", C::Geometry),
                                 column(L"Area", C::Double)};
        auto* tables = new fdo::TableDef[2]; // the definition takes the array
        tables[0].Initialize(L"main", L"points", points.data(), static_cast<int>(points.size()), 0,
                             -1, 0);
        tables[1].Initialize(L"main", L"shapes", shapes.data(), static_cast<int>(shapes.size()), 0,
                             1, 0);
        m_def = new fdo::DatabaseDef();
        m_def->Initialize(L"store", tables, 2);
        return true;
    }
    void Disconnect() override { ClearSchema(); }
    // The tests only read the schema, so changing it is refused and no table is handed out.
    bool SetSchema(const fdo::DatabaseDef&) override { return false; }
    fdo::Table* DuplicateTable(fdo::Table*) override { return nullptr; }
    void DestroyTable(fdo::Table*) override {}
};

fdo::Database* MakeFake() {
    // Each call gives a new database, and ownership passes to the caller.
    return new FakeDatabase();
}

class OdbcConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override { m_previous = fdo::DbPool::SetFdoBackEnd(&MakeFake); }
    void TearDown() override {
        // Free connections are closed before the back end changes, so that no fake database waits
        // in the pool for a later test.
        fdo::DbPool::CloseAllFreeConnections();
        fdo::DbPool::SetFdoBackEnd(m_previous);
    }
    fdo::DbPool::FdoBackEnd m_previous = nullptr;
};

} // namespace

TEST(OdbcColumnChoiceTest, ChoosesOnlyCandidates) {
    orv::OdbcColumnChoice choice;
    EXPECT_EQ(L"", choice.Get());
    choice.AddCandidate(L"A");
    choice.AddCandidate(L"B");
    EXPECT_EQ(L"A", choice.Get()) << "the first candidate is the default";
    choice.Set(L"B");
    EXPECT_EQ(L"B", choice.Get());
    try {
        // Matching is case-sensitive, so b is not B. A refused value throws and leaves the earlier
        // choice in place.
        choice.Set(L"b");
        FAIL() << "a column that is not a candidate was taken";
    } catch (const std::exception& e) {
        EXPECT_STREQ("Not supported value.", e.what());
    }
    EXPECT_EQ(L"B", choice.Get());

    // Built with false, a choice does not fall back on its first candidate. Z behaves this way in
    // a layer, while X and Y take the default.
    orv::OdbcColumnChoice optional(false);
    optional.AddCandidate(L"A");
    EXPECT_EQ(L"", optional.Get()) << "an optional choice stays absent";
}

TEST(OdbcLayerTest, OrdinateNamesAreRecognised) {
    // Names are matched whatever their case or position. Where both x and X exist, the later one,
    // X, wins. Northing and Easting are not recognised, so X and Y fall back on the first
    // candidate, Elev, and Z stays empty. Height is not taken for Z either, and an empty list
    // leaves all three empty.
    struct Case {
        std::list<std::wstring> columns;
        const wchar_t *x, *y, *z;
    } cases[] = {
        {Names({L"LONGITUDE", L"Latitude", L"Height"}), L"LONGITUDE", L"Latitude", L""},
        {Names({L"a", L"x", L"X", L"y", L"z"}), L"X", L"y", L"z"},
        {Names({L"Elev", L"Northing", L"Easting"}), L"Elev", L"Elev", L""},
        {Names({L"Z", L"longitude", L"LATITUDE"}), L"longitude", L"LATITUDE", L"Z"},
        {Names({}), L"", L"", L""},
    };
    for (Case& c : cases) {
        orv::OdbcLayer layer(L"store", L"main:t", L"t", L"t", L"");
        layer.SetXYZColumns(c.columns);
        EXPECT_EQ(c.x, layer.X().Get());
        EXPECT_EQ(c.y, layer.Y().Get());
        EXPECT_EQ(c.z, layer.Z().Get());
        // Z offers every column, recognised or not, which is what lets Height be chosen by hand
        // below.
        EXPECT_EQ(c.columns, layer.Z().Candidates());
    }
    orv::OdbcLayer layer(L"store", L"main:t", L"t", L"t", L"");
    layer.SetXYZColumns(Names({L"LONGITUDE", L"Latitude", L"Height"}));
    layer.Z().Set(L"Height");
    EXPECT_EQ(L"Height", layer.Z().Get());
    EXPECT_THROW(layer.X().Set(L"Depth"), std::exception);
}

TEST(OdbcLayerTest, ConstructionAndValidity) {
    orv::OdbcLayer layer(L"store", L"main:points", L"Points", L"points", L"");
    EXPECT_EQ(L"store", layer.DataStoreName());
    EXPECT_EQ(L"main:points", layer.QualifiedName());
    EXPECT_EQ(L"Points", layer.ClassName());
    EXPECT_EQ(L"points", layer.TableName());
    EXPECT_EQ(L"Default", layer.SpatialContext());
    EXPECT_FALSE(layer.InUse());
    EXPECT_TRUE(layer.IsValid());
    // A layer needs a class name, a table name and a spatial context; each is emptied in turn from
    // here on. The copy has its own values, so clearing its context leaves the original valid.
    orv::OdbcLayer copy = layer;
    copy.SetSpatialContext(L"");
    EXPECT_FALSE(copy.IsValid());
    EXPECT_TRUE(layer.IsValid());
    EXPECT_FALSE(orv::OdbcLayer(L"s", L"q", L"", L"t", L"").IsValid());
    EXPECT_FALSE(orv::OdbcLayer(L"s", L"q", L"c", L"", L"").IsValid());
}

TEST_F(OdbcConfigurationTest, ConnectListsTablesWithOrdinateCandidates) {
    orv::OdbcConfiguration config;
    // This is the configuration's own store, not a copy: Connect reads the connection string set
    // here and adds its layers to the same object.
    auto store = config.DataStore();
    store->connectionString = L"fake-odbc";
    ASSERT_TRUE(config.Connect());
    ASSERT_EQ(2u, store->layers.size());

    // This reference is used again after the second Connect has added layers, so the container
    // must not move its elements as it grows.
    orv::OdbcLayer& points = store->layers.front();
    EXPECT_EQ(L"store", points.DataStoreName());
    EXPECT_EQ(L"main:points", points.QualifiedName());
    EXPECT_EQ(L"points", points.ClassName());
    EXPECT_EQ(L"points", points.TableName());
    // Only the Double and Single columns are offered; the integer, text and date columns are left
    // out.
    EXPECT_EQ(Names({L"LONGITUDE", L"Latitude", L"Height"}), points.X().Candidates());
    EXPECT_EQ(L"LONGITUDE", points.X().Get());
    EXPECT_EQ(L"Latitude", points.Y().Get());
    EXPECT_EQ(L"", points.Z().Get()) << "no height column was named";

    orv::OdbcLayer& shapes = store->layers.back();
    EXPECT_TRUE(shapes.X().Candidates().empty()) << "a table with a geometry offers nothing";
    EXPECT_EQ(L"", shapes.X().Get());

    // Connecting again lists every table again.
    ASSERT_TRUE(config.Connect());
    EXPECT_EQ(4u, store->layers.size());

    // Without an FDO connection to describe there is no document.
    points.SetInUse(true);
    // A layer is in use by now, so the empty result cannot come from having nothing selected.
    EXPECT_EQ(L"", config.Generate());
}

TEST_F(OdbcConfigurationTest, FailedConnectKeepsTheLayers) {
    orv::OdbcConfiguration config;
    auto store = config.DataStore();
    store->connectionString = L"fake-odbc";
    ASSERT_TRUE(config.Connect());
    store->connectionString = L"no-such-source";
    EXPECT_FALSE(config.Connect());
    // The two layers of the first connection remain, neither cleared nor listed twice.
    EXPECT_EQ(2u, store->layers.size());
    EXPECT_EQ(L"", config.Generate());
}

} // namespace odbc_configuration_test
