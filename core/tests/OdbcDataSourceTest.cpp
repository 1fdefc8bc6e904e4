// The ODBC configuration end to end: a SQLite file behind unixODBC's SQLite
// driver, listed through the connection pool and the "OSGeo.ODBC" provider,
// its configuration generated and passed to a later connection, which must
// read the ordinate columns as point features.
#include "svcore/fdo/OdbcConfiguration.h"
#include "svcore/fdo/OdbcLayer.h"
#include "svcore/text/Utf8.h"

#include "featuredb/Database.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/DbPool.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"
#include "featuredb/TableDef.h"

#include "OdbcTestSource.h"
#include "XmlCheck.h"

#include <gtest/gtest.h>

#include <map>

namespace odbc_data_source_test {

namespace {

// SetUpTestSuite passes the same source name to MakeSource; if only one of the two changes, the
// tests have nothing to connect to.
const wchar_t* kConnection = L"DataSourceName=svstations";

// The pooled database of a configuration, returned to the pool at the end.
struct PooledDatabase {
    // db is null when no connection could be made, which the last test expects, so tests check it
    // before using it. The destructor releases without a check, so ReleaseConnection has to accept
    // that null as well.
    explicit PooledDatabase(const std::wstring& configuration)
        : db(fdo::DbPool::GetConnection(kConnection, L"OSGeo.ODBC", configuration.c_str(), true)) {}
    ~PooledDatabase() { fdo::DbPool::ReleaseConnection(db, true); }
    // A copy would release the same database a second time.
    PooledDatabase(const PooledDatabase&) = delete;
    PooledDatabase& operator=(const PooledDatabase&) = delete;
    fdo::Database* db;
};

// Station name -> its geometry as text ("<null>" without one), over the
// rows a query left in the table.
std::map<std::wstring, std::wstring> Points(fdo::Table* table) {
    // The map sorts by name, so the result does not depend on the order in which rows arrive; the
    // filter test relies on this when it compares name lists. Two rows with one name would
    // collapse into a single entry, so station names must stay distinct.
    std::map<std::wstring, std::wstring> out;
    const fdo::TableDef* def = table->Def();
    const int name = def->IndexOf(L"name");
    FdoPtr<FdoFgfGeometryFactory> factory = FdoFgfGeometryFactory::GetInstance();
    while (const fdo::Row* row = table->Next()) {
        const fdo::Value& g = (*row)[def->IndexOfGeom()];
        std::wstring text = L"<null>";
        // A null geometry has no blob to parse, so the placeholder text stays.
        if (!g.IsNull()) {
            FdoPtr<FdoIGeometry> geometry = factory->CreateGeometryFromFgf(g.AsBlob(), g.BlobLen());
            text = geometry->GetText();
        }
        out[(*row)[name].AsString()] = text;
    }
    // Ends the finished query, since the filter test goes on to query the same table again.
    table->EndQuery();
    return out;
}

// The source is made once for the suite, and the tests only read it. Generate plays the
// configuring side and returns the XML with which a PooledDatabase then connects.
class OdbcDataSourceTest : public ogr_test::SqliteOdbcSuite {
protected:
    static void SetUpTestSuite() {
        // No primary key: GDAL's ODBC driver leaks a little per open of a
        // table that has one, which the leak checker would report.
        MakeSource("stations.db", "svstations",
                   "CREATE TABLE stations (name TEXT, LONGITUDE REAL, Latitude REAL, Height REAL);"
                   "INSERT INTO stations VALUES ('north', 8.5, 47.25, 410.0),"
                   "('south', 8.75, 46.5, 350.5), ('east', 9.25, 46.75, NULL),"
                   "('lost', NULL, 46.0, 1.0);");
    }
    // Runs after the test body, when each PooledDatabase has already released its connection, so
    // none made with one test's configuration is left for the next.
    void TearDown() override { fdo::DbPool::CloseAllFreeConnections(); }

    // The configuration of the stations table with the given height column.
    std::wstring Generate(const wchar_t* z) {
        orv::OdbcConfiguration config;
        auto store = config.DataStore();
        store->connectionString = kConnection;
        // An empty string reports failure, because the fatal ASSERT macros cannot be used in a
        // function that returns a value.
        if (!config.Connect() || store->layers.size() != 1)
            return std::wstring();
        orv::OdbcLayer& layer = store->layers.front();
        // X and Y keep the columns that Connect chose; only Z is varied by the caller, and an
        // empty z leaves it unset.
        layer.SetInUse(true);
        if (*z)
            layer.Z().Set(z);
        std::wstring xml = config.Generate();
        EXPECT_EQ(0, svtest::XmlLint(Dir().File("config.xml"), orv::W2A_SLOW(xml.c_str())));
        return xml;
    }
};

} // namespace

TEST_F(OdbcDataSourceTest, ListsTheTableWithItsOrdinateChoices) {
    orv::OdbcConfiguration config;
    auto store = config.DataStore();
    store->connectionString = kConnection;
    ASSERT_TRUE(config.Connect());
    ASSERT_EQ(1u, store->layers.size());
    orv::OdbcLayer& layer = store->layers.front();
    EXPECT_EQ(L"stations", layer.ClassName());
    EXPECT_EQ(L"stations", layer.TableName());
    // The three REAL columns are offered in table order; the TEXT column is not.
    EXPECT_EQ((std::list<std::wstring>{L"LONGITUDE", L"Latitude", L"Height"}),
              layer.X().Candidates());
    // X and Y come preselected, but Height is merely a candidate, so points have no height until Z
    // is set.
    EXPECT_EQ(L"LONGITUDE", layer.X().Get());
    EXPECT_EQ(L"Latitude", layer.Y().Get());
    EXPECT_EQ(L"", layer.Z().Get());
}

TEST_F(OdbcDataSourceTest, TheGeneratedConfigurationYieldsPointFeatures) {
    using Expected = std::map<std::wstring, std::wstring>;
    // "east" tells the two cases apart. Without a height column its NULL Height does not matter
    // and it is a point; with Height as Z, the missing ordinate makes the whole geometry null, as
    // the NULL LONGITUDE of "lost" does in both.
    struct Case {
        const wchar_t* z;
        std::vector<const wchar_t*> gone; // ordinate columns, no properties now
        Expected points;
    } cases[] = {
        {L"",
         {L"LONGITUDE", L"Latitude"},
         {{L"north", L"POINT (8.5 47.25)"},
          {L"south", L"POINT (8.75 46.5)"},
          {L"east", L"POINT (9.25 46.75)"},
          {L"lost", L"<null>"}}},
        {L"Height",
         {L"LONGITUDE", L"Latitude", L"Height"},
         {{L"north", L"POINT XYZ (8.5 47.25 410)"},
          {L"south", L"POINT XYZ (8.75 46.5 350.5)"},
          {L"east", L"<null>"},
          {L"lost", L"<null>"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(orv::W2A_SLOW(c.z));
        const std::wstring xml = Generate(c.z);
        ASSERT_NE(L"", xml);
        // Lives for one round, so this connection is released before the next round connects with
        // a different configuration.
        PooledDatabase pooled(xml);
        ASSERT_TRUE(pooled.db);
        ASSERT_TRUE(pooled.db->Def());
        fdo::Table* table = (*pooled.db)[L"stations"];
        ASSERT_TRUE(table);
        const fdo::TableDef* def = table->Def();
        ASSERT_TRUE(def->HasGeom());
        EXPECT_STREQ(L"Geometry", def->Geom().Name());
        EXPECT_EQ(fdo::ColumnDef::Point, def->Geom().GeomTypes());
        // IndexOf gives a negative index for an absent column. Columns that feed the geometry are
        // no longer properties of their own.
        for (const wchar_t* column : c.gone)
            EXPECT_LT(def->IndexOf(column), 0) << orv::W2A_SLOW(column);
        EXPECT_GE(def->IndexOf(L"name"), 0);
        // Points only fetches rows, so the query has to be started first.
        table->Query();
        EXPECT_EQ(c.points, Points(table));
    }
}

TEST_F(OdbcDataSourceTest, FiltersWorkOnTheGeneratedPoints) {
    PooledDatabase pooled(Generate(L""));
    ASSERT_TRUE(pooled.db);
    fdo::Table* table = (*pooled.db)[L"stations"];
    ASSERT_TRUE(table);
    // Attribute filters go to the source; spatial conditions on the made-up
    // points are evaluated by the provider.
    struct Case {
        // A null filter or box means that condition is not applied; with both given, a row must
        // meet both.
        const wchar_t* filter;
        const double* box;
        std::vector<std::wstring> names;
    };
    // Minimum x and y, then maximum x and y. "south" (8.75, 46.5) and "east" (9.25, 46.75) lie
    // within; "north" (8.5, 47.25) is outside on both axes, and "lost" has no point to test.
    const double box[] = {8.6, 46.4, 9.5, 47.0};
    const Case cases[] = {
        {L"Height > 400", nullptr, {L"north"}},
        {nullptr, box, {L"east", L"south"}},
        {L"name <> 'south'", box, {L"east"}},
        {L"Geometry INSIDE GeomFromText('POLYGON ((8 47, 9 47, 9 48, 8 48, 8 47))')",
         nullptr,
         {L"north"}},
        {L"Geometry NULL", nullptr, {L"lost"}},
    };
    for (const Case& c : cases) {
        FdoPtr<FdoFilter> filter = c.filter ? FdoFilter::Parse(c.filter) : nullptr;
        if (c.box)
            table->Query(c.box, filter);
        else
            table->Query(filter, nullptr, true);
        std::vector<std::wstring> names;
        for (const auto& point : Points(table))
            names.push_back(point.first);
        EXPECT_EQ(c.names, names) << (c.filter ? orv::W2A_SLOW(c.filter) : "box");
    }
}

TEST_F(OdbcDataSourceTest, AnUnusableConfigurationGivesNoConnection) {
    std::wstring xml = Generate(L"");
    ASSERT_NE(L"", xml);
    const size_t at = xml.find(L"xColumnName=\"LONGITUDE\"");
    ASSERT_NE(std::wstring::npos, at);
    std::wstring unknown = xml;
    // 23 is the length of xColumnName="LONGITUDE": 11 for the attribute name, 1 for the equals
    // sign and 11 for the quoted value. The XML stays well-formed, so only the column lookup can
    // fail. Half of the text, in contrast, lacks its closing tags and fails in parsing.
    unknown.replace(at, 23, L"xColumnName=\"Easting\"");
    struct Case {
        std::wstring configuration;
        const char* message;
    } cases[] = {
        {unknown, "reads column 'Easting', which table 'stations' does not have"},
        {xml.substr(0, xml.size() / 2), "not well-formed XML"},
    };
    for (const Case& c : cases) {
        // Capturing starts before the connection attempt in the PooledDatabase constructor,
        // because that is when the message is printed.
        testing::internal::CaptureStderr();
        PooledDatabase pooled(c.configuration);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(pooled.db);
        EXPECT_NE(std::string::npos, err.find(c.message)) << err;
    }
}

} // namespace odbc_data_source_test
