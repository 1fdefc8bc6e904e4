/*
 * Checks how fdo::DatabaseOgr and its tables read, filter, sort and write OGR sources, using real
 * files in a temporary directory. Most tests turn GeoJSON text into a file of some format, connect
 * to it and run queries through the table. After a write, a test queries the table again or closes
 * the source and reopens the file, in places with GDAL alone, so that the stored bytes are judged
 * apart from the code under test. Several tests loop over formats, because these differ in column
 * names, in where ids start and in how a filter is evaluated.
 */
#include "OgrFixtures.h"
#include "svtest/TempDir.h"

#include "featuredb/DatabaseOgr.h"
#include "featuredb/TableOgr.h"

#include "Fdo/Fdo.h"

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace table_ogr_test {

using ogrtest::Collection;
using svtest::TempDir;

namespace {

// Widens char by char, which is right for ASCII text only.
std::wstring W(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// Copies the bytes because some offsets are odd: in WKB a byte-order mark comes first and shifts
// the numbers after it. The result is in the machine's byte order.
std::uint32_t U32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Owns the reference that Parse returns and releases it at the end of the scope. Do not copy one,
// or the same reference is released twice; pass p instead.
struct FilterPtr {
    explicit FilterPtr(const wchar_t* text) : p(FdoFilter::Parse(text)) {}
    ~FilterPtr() { p->Release(); }
    FdoFilter* p;
};

// The points lie on a diagonal, so a box can pick out one of them. In the raw string the double
// backslash is JSON's escape, so the third name holds a single backslash.
const char* const kPoints = R"(
{"type":"Feature","properties":{"name":"a","v":1},"geometry":{"type":"Point","coordinates":[0,0]}},
{"type":"Feature","properties":{"name":"b","v":2},"geometry":{"type":"Point","coordinates":[10,10]}},
{"type":"Feature","properties":{"name":"c\\d","v":3},"geometry":{"type":"Point","coordinates":[20,20]}})";

// Keep db declared after dir: members are destroyed in reverse order, so the source is closed
// before its directory goes.
class TableOgrTest : public ::testing::Test {
protected:
    // A writable source of the three points in `format`, opened with its schema.
    fdo::Table* Open(const std::string& format, const std::string& file) {
        // Kept in the fixture so that a test can reopen the same file after disconnecting.
        path = dir.sub(file);
        EXPECT_TRUE(ogrtest::Convert(dir, Collection(kPoints), format, path, "pts"));
        EXPECT_TRUE(db.Connect(W(path).c_str(), nullptr, nullptr, false, true));
        return db.Count() == 1 ? db[0] : nullptr;
    }

    // Reads the running query to its end, so a new Query is needed before rows can be read again.
    static int CountRows(fdo::Table* table) {
        int n = 0;
        while (table->Next())
            ++n;
        return n;
    }

    TempDir dir;
    std::string path;
    fdo::DatabaseOgr db;
};

TEST_F(TableOgrTest, ShapefileWithoutSrsNamesTheDefaultColumns) {
    fdo::Table* table = Open("ESRI Shapefile", "pts.shp");
    ASSERT_NE(table, nullptr);
    db.Disconnect();
    // The .prj file holds the coordinate system. It is removed while the source is closed, and the
    // new connection must then find none.
    std::remove(dir.sub("pts.prj").c_str());
    ASSERT_TRUE(db.Connect(W(path).c_str(), nullptr, nullptr, true, true));
    EXPECT_STREQ(db.Def()->Name(), L"OGRDefaultSchema");
    EXPECT_STREQ(db.ProviderName(), L"ESRI Shapefile");
    const fdo::TableDef& def = (*db.Def())[0];
    EXPECT_STREQ(def.Name(), L"pts");
    // The id comes first, the geometry second and the attributes from index 2 on. A shapefile has
    // no names for the first two, so the defaults are used.
    EXPECT_EQ(def.IndexOfID(), 0);
    EXPECT_EQ(def.IndexOfGeom(), 1);
    EXPECT_STREQ(def[0].Name(), L"OGR_FID");
    EXPECT_EQ(def[0].Type(), fdo::ColumnDef::Int64);
    EXPECT_STREQ(def[1].Name(), L"OGR_GEOMETRY");
    EXPECT_EQ(def[1].Type(), fdo::ColumnDef::Geometry);
    EXPECT_EQ(def[1].GeomTypes(), fdo::ColumnDef::Point);
    EXPECT_EQ(def[1].SRS(), nullptr);
    EXPECT_STREQ(def[2].Name(), L"name");
}

TEST_F(TableOgrTest, GeoPackageNamesItsColumnsAndSrs) {
    ASSERT_NE(Open("GPKG", "pts.gpkg"), nullptr);
    const fdo::TableDef& def = (*db.Def())[0];
    // A GeoPackage does name its id and geometry columns, and those names replace the defaults.
    // The coordinate system's name is the layer's name with _srs added.
    EXPECT_STREQ(def[0].Name(), L"fid");
    EXPECT_STREQ(def[1].Name(), L"geom");
    ASSERT_NE(def[1].SRS(), nullptr);
    EXPECT_STREQ(def[1].SRS()->Name(), L"pts_srs");
    EXPECT_NE(std::wstring(def[1].SRS()->Wkt()).find(L"WGS 84"), std::wstring::npos);
}

TEST_F(TableOgrTest, FieldTypesAndValuesMap) {
    const std::string json = Collection(
        R"({"type":"Feature","properties":{"i":7,"big":10000000000,"r":1.5,"s":"h\u00e9\ud83d\ude00",
        "d":"2020-01-02","dt":"2020-01-02T03:04:05","il":[1,2],"sl":["a"],"n":null},
        "geometry":{"type":"Polygon","coordinates":[[[0,0],[1,0],[1,1],[0,0]]]}})");
    path = dir.sub("types.geojson");
    svtest::WriteText(path, json);
    ASSERT_TRUE(db.Connect(W(path).c_str(), nullptr, nullptr, true, true));
    const fdo::TableDef& def = (*db.Def())[0];
    struct Case {
        const wchar_t* name;
        fdo::ColumnDef::DataType type;
    } cases[] = {{L"i", fdo::ColumnDef::Int32},    {L"big", fdo::ColumnDef::Int64},
                 {L"r", fdo::ColumnDef::Double},   {L"s", fdo::ColumnDef::String},
                 {L"d", fdo::ColumnDef::DateTime}, {L"dt", fdo::ColumnDef::DateTime},
                 {L"il", fdo::ColumnDef::Unset},   {L"sl", fdo::ColumnDef::Unset}};
    // List fields keep their column but have the type Unset, and their values read as not valid.
    // The value of big is beyond 32 bits, which makes its column Int64.
    for (const Case& c : cases) {
        ASSERT_NE(def[c.name], nullptr) << c.name;
        EXPECT_EQ(def[c.name]->Type(), c.type) << c.name;
    }
    EXPECT_EQ(def[1].GeomTypes(), fdo::ColumnDef::Surface);

    fdo::Table* table = db[0];
    table->Query();
    const fdo::Row* row = table->Next();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ((*row)[L"i"].AsInt(), 7);
    EXPECT_EQ((*row)[L"big"].AsInt(), 10000000000LL);
    EXPECT_DOUBLE_EQ((*row)[L"r"].AsReal(), 1.5);
    EXPECT_STREQ((*row)[L"s"].AsString(), L"h\u00e9\U0001F600");
    // Date and time come back as text with milliseconds, even though the source has none.
    EXPECT_STREQ((*row)[L"dt"].AsString(), L"2020-01-02T03:04:05.000");
    EXPECT_FALSE((*row)[L"il"].IsValid());
    EXPECT_EQ(table->Next(), nullptr);
}

TEST_F(TableOgrTest, BinaryFieldsAreBlobs) {
    path = dir.sub("bin.gpkg");
    // The driver manager knows no drivers until they are registered, and this test asks it for one
    // before it connects.
    fdo::DatabaseOgr::RegisterDrivers();
    {
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
        // The inner scope closes the dataset, which writes the file out before db opens it.
        std::unique_ptr<GDALDataset> ds(
            driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
        OGRLayer* layer = ds->CreateLayer("bin", nullptr, wkbPoint, nullptr);
        OGRFieldDefn field("b", OFTBinary);
        layer->CreateField(&field);
        OGRFeature feature(layer->GetLayerDefn());
        const GByte bytes[] = {0, 1, 2, 255};
        feature.SetField(0, 4, bytes);
        ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
    }
    ASSERT_TRUE(db.Connect(W(path).c_str(), nullptr, nullptr, true, true));
    // Field 0 of the layer is column 2 here, after the id and the geometry. The feature was given
    // no geometry, so column 1 is null.
    EXPECT_EQ((*db.Def())[0][2].Type(), fdo::ColumnDef::BLOB);
    db[0]->Query();
    const fdo::Row* row = db[0]->Next();
    ASSERT_NE(row, nullptr);
    ASSERT_EQ((*row)[2].BlobLen(), 4);
    EXPECT_EQ((*row)[2].AsBlob()[3], 255);
    EXPECT_TRUE((*row)[1].IsNull());
}

TEST_F(TableOgrTest, MultiPolygonWithZRoundTripsThroughFgf) {
    const std::string json = Collection(
        R"({"type":"Feature","properties":{"v":1},"geometry":{"type":"MultiPolygon","coordinates":
        [[[[0,0,5],[1,0,5],[1,1,6],[0,0,5]]],[[[2,2,1],[3,2,1],[3,3,1],[2,2,1]]]]}})");
    path = dir.sub("mp.gpkg");
    ASSERT_TRUE(ogrtest::Convert(dir, json, "GPKG", path, "mp", {"-dim", "XYZ"}));
    ASSERT_TRUE(db.Connect(W(path).c_str(), nullptr, nullptr, false, true));
    fdo::Table* table = db[0];
    table->Query();
    const fdo::Row* row = table->Next();
    ASSERT_NE(row, nullptr);
    const unsigned char* fgf = row->Geom();
    ASSERT_NE(fgf, nullptr);
    // FGF starts with the type, 6 for a multipolygon, and the number of polygons, 2. The first
    // polygon follows at byte 8 with its own type, 3, and its dimensionality.
    EXPECT_EQ(U32(fgf), 6u);
    EXPECT_EQ(U32(fgf + 4), 2u);
    EXPECT_EQ(U32(fgf + 8), 3u);
    EXPECT_EQ(U32(fgf + 12), 1u); // XYZ
    // Eight bytes of header, then for each polygon four numbers (type, dimensionality, rings,
    // points) and four points of three doubles: 8 + 2 * (16 + 96) = 232.
    EXPECT_EQ(row->GeomLen(), 4 + 4 + 2 * (4 + 4 + 4 + 4 + 4 * 24));

    fdo::Row copy(*row);
    std::int64_t id = 0;
    ASSERT_TRUE(table->Insert(copy, &id, true));
    EXPECT_EQ(id, 2);

    // Closes the source so that GDAL reads the inserted feature from the file.
    TableOgrTest::db.Disconnect();
    std::unique_ptr<GDALDataset> ds(
        GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    ASSERT_TRUE(ds);
    std::unique_ptr<OGRFeature> feature(ds->GetLayer(0)->GetFeature(2));
    ASSERT_TRUE(feature);
    OGRGeometry* geometry = feature->GetGeometryRef();
    ASSERT_NE(geometry, nullptr);
    std::vector<unsigned char> wkb(geometry->WkbSize());
    // The old OGC variant marks a z value by setting the top bit of the type, so 6 becomes
    // 0x80000006. The type sits at byte 1, after the byte-order mark; the count follows at 5, the
    // first polygon's own mark at 9 and its type at 10.
    geometry->exportToWkb(wkbNDR, wkb.data(), wkbVariantOldOgc);
    EXPECT_EQ(U32(wkb.data() + 1), 0x80000006u);
    EXPECT_EQ(U32(wkb.data() + 10), 0x80000003u);
    EXPECT_DOUBLE_EQ(geometry->toMultiPolygon()->getGeometryRef(0)->getExteriorRing()->getZ(2),
                     6.0);
}

TEST_F(TableOgrTest, PointSizesAndEmptyMultiGeometryWrite) {
    fdo::Table* table = Open("GPKG", "pts.gpkg");
    ASSERT_NE(table, nullptr);
    table->Query();
    const fdo::Row* row = table->Next();
    ASSERT_NE(row, nullptr);
    // Type and dimensionality take 4 bytes each and the two doubles 16.
    EXPECT_EQ(row->GeomLen(), 24);
    const unsigned char* first = row->Geom();
    double x0;
    std::memcpy(&x0, first + 8, 8);
    EXPECT_EQ(x0, 0.0);
    fdo::Row copy(*row);
    ASSERT_NE(table->Next(), nullptr);
    // The geometry is a view of the table's buffer: the next row overwrites it.
    std::memcpy(&x0, first + 8, 8);
    EXPECT_EQ(x0, 10.0);

    std::int64_t pointId = 0;
    ASSERT_TRUE(table->Insert(copy, &pointId, true));
    // An empty multipolygon is 8 bytes of FGF but 9 of WKB.
    const unsigned char emptyMulti[] = {6, 0, 0, 0, 0, 0, 0, 0};
    copy[1].Reset(emptyMulti, sizeof emptyMulti, true);
    copy[3].Reset();
    std::int64_t emptyId = 0;
    EXPECT_TRUE(table->Insert(copy, &emptyId, true));
    ASSERT_NE(emptyId, 0);

    const fdo::Row* back = table->Query(emptyId);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE((*back)[3].IsNull()); // the null attribute was left unset
    db.Disconnect();
    std::unique_ptr<GDALDataset> ds(
        GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    std::unique_ptr<OGRFeature> feature(ds->GetLayer(0)->GetFeature(pointId));
    ASSERT_TRUE(feature && feature->GetGeometryRef());
    // A flat WKB point is 1 byte of order, 4 of type and 16 of coordinates.
    EXPECT_EQ(feature->GetGeometryRef()->WkbSize(), 21u);
}

TEST_F(TableOgrTest, BoxFilterStaysUntilPlainQuery) {
    fdo::Table* table = Open("ESRI Shapefile", "pts.shp");
    ASSERT_NE(table, nullptr);
    // Smallest x and y, then largest x and y. Of the three points only (10, 10) lies inside.
    const double box[] = {5, 5, 15, 15};
    table->Query(box, nullptr);
    EXPECT_EQ(CountRows(table), 1);
    table->Query(nullptr, nullptr, true);
    EXPECT_EQ(CountRows(table), 1);
    // This condition alone matches all three rows, so a count of 1 shows that the box still
    // applies. The Query without arguments further down is what drops it.
    FilterPtr filter(L"v >= 1");
    table->Query(filter.p, nullptr, true);
    EXPECT_EQ(CountRows(table), 1);
    table->Query();
    EXPECT_EQ(CountRows(table), 3);
}

// Filters sent as OGR text, evaluated here, or refused, on two kinds of source.
TEST_F(TableOgrTest, FiltersSelectTheRightRows) {
    for (const char* format : {"GPKG", "GeoJSON", "ESRI Shapefile"}) {
        SCOPED_TRACE(format);
        fdo::Table* table =
            Open(format, format[0] == 'E' ? std::string("f.shp") : std::string("f.") + format);
        ASSERT_NE(table, nullptr);
        // A count of -1 marks a refused filter: its query gives no rows and GetRowCount answers
        // -1. In the LIKE pattern with a backslash and an underscore, the backslash is an ordinary
        // character and the underscore stands for any one character, so the pattern matches the
        // third name. Read as an escape, it would look for a final underscore and find nothing.
        struct Case {
            const wchar_t* filter;
            std::int64_t count;
        } cases[] = {
            {L"v > 1 AND name <> 'b'", 1},
            {L"name IN ('a', 'b')", 2},
            {L"NOT name NULL", 3},
            {L"name = 'x''); DROP TABLE pts; --'", 0},
            {L"name = 'c\\d'", 1},  // a backslash: evaluated here
            {L"v * 2 = 4", 1},      // arithmetic: evaluated here
            {L"abs(v - 3) = 0", 1}, // a function: evaluated here
            {L"v = :p", -1},        // a parameter: refused
            // Ids count from 1 in a GeoPackage, from 0 in the others.
            {L"OGR_FID IN (1, 2)", 2},
            {L"OGR_FID = 2", 1},
            {L"OGR_FID = 2 OR v = 1", 2},
            {L"OGR_FID IN (1, 2) AND name LIKE '%'", 2},
            {L"name IN ('a', 'c\\d')", 2},
            {L"NOT name IN ('a', 'c\\d')", 1},
            {L"name LIKE 'C%'", 1}, // LIKE ignores case whatever the driver
            {L"name LIKE '%\\_'", 1},
            {L"OGR_GEOMETRY INTERSECTS GeomFromText('POLYGON ((5 5, 15 5, 15 15, 5 15, 5 5))')", 1},
        };
        const std::wstring geometryName = (*db.Def())[0][1].Name();
        const std::wstring idName = (*db.Def())[0][0].Name();
        for (const Case& c : cases) {
            std::wstring text = c.filter;
            const size_t at = text.find(L"OGR_GEOMETRY");
            if (at != std::wstring::npos)
                text.replace(at, 12, geometryName);
            const size_t fid = text.find(L"OGR_FID");
            if (fid != std::wstring::npos)
                text.replace(fid, 7, idName);
            SCOPED_TRACE(text);
            FilterPtr filter(text.c_str());
            table->Query(filter.p, nullptr, true);
            EXPECT_EQ(CountRows(table), c.count < 0 ? 0 : c.count);
            EXPECT_EQ(table->GetRowCount(filter.p, true), c.count);
        }
        // A plain query drops the last filter, so the three rows are back. The source is then
        // closed, because the fixture's db is used again for the next format.
        table->Query();
        EXPECT_EQ(CountRows(table), 3);
        db.Disconnect();
    }
}

// Texts of both cases and beyond ASCII, numbers whole and not, and nulls; k numbers the
// features in their order.
const char* const kSortable = R"(
{"type":"Feature","properties":{"k":1,"name":"b","v":3},"geometry":{"type":"Point","coordinates":[0,0]}},
{"type":"Feature","properties":{"k":2,"name":"a","v":1.5},"geometry":{"type":"Point","coordinates":[1,0]}},
{"type":"Feature","properties":{"k":3,"name":null,"v":2},"geometry":{"type":"Point","coordinates":[2,0]}},
{"type":"Feature","properties":{"k":4,"name":"B","v":null},"geometry":{"type":"Point","coordinates":[3,0]}},
{"type":"Feature","properties":{"k":5,"name":"\u00e9","v":1.5},"geometry":{"type":"Point","coordinates":[4,0]}},
{"type":"Feature","properties":{"k":6,"name":"a","v":-4},"geometry":{"type":"Point","coordinates":[5,0]}},
{"type":"Feature","properties":{"k":7,"name":"Z","v":10},"geometry":{"type":"Point","coordinates":[6,0]}})";

// An ordered query hands out the rows in the order SQLite (the model database's road) gives
// the same values: asked of sqlite3 over a GeoPackage of them, equal values by feature order.
// A column that does not exist gives no rows and a failed query.
TEST_F(TableOgrTest, OrderedQueriesSortAsSqliteDoes) {
    // The expected order comes from the sqlite3 program reading its own copy of the features, not
    // from the code under test.
    const std::string peer = dir.sub("peer.gpkg");
    ASSERT_TRUE(ogrtest::Convert(dir, Collection(kSortable), "GPKG", peer, "pts"));
    // Returns the k values in sorted order, joined by spaces. For name going up this is "3 4 7 2 6
    // 1 5": null first, then B, Z, a, a, b and the accented letter, compared by bytes. Equal names
    // keep rising k in both directions, so going down gives "5 1 2 6 7 4 3".
    const auto sqliteOrder = [&](const std::string& column, bool ascending,
                                 const std::string& where) {
        std::string out =
            svtest::RunProcess({"sqlite3", "-batch", "-readonly", peer,
                                "SELECT group_concat(k, ' ') FROM (SELECT k FROM pts " + where +
                                    " ORDER BY \"" + column + "\" " + (ascending ? "ASC" : "DESC") +
                                    ", k)"})
                .out;
        // The program ends its line with a newline that the table's own list does not have.
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    };
    struct Source {
        const char* format;
        const char* file;
        std::vector<std::string> options;
    } sources[] = {{"GeoJSON", "s.geojson", {}},
                   {"ESRI Shapefile", "s.shp", {}},
                   {"GPKG", "s.gpkg", {}},
                   // No fetching by id: the rows are kept while they are handed out.
                   {"CSV", "s.csv", {"-lco", "GEOMETRY=AS_WKT", "-lco", "CREATE_CSVT=YES"}}};
    for (const Source& source : sources) {
        SCOPED_TRACE(source.format);
        path = dir.sub(source.file);
        ASSERT_TRUE(ogrtest::Convert(dir, Collection(kSortable), source.format, path, "pts",
                                     source.options));
        fdo::DatabaseOgr sorted;
        ASSERT_TRUE(sorted.Connect(W(path).c_str(), nullptr, nullptr, false, true));
        ASSERT_EQ(sorted.Count(), 1);
        fdo::Table* table = sorted[0];
        // Looked up by name rather than fixed, since the position can differ between formats.
        const int k = table->Def()->IndexOf(L"k");
        ASSERT_GE(k, 0);
        // Reads the running query to its end and joins the k values in the same form as
        // sqliteOrder.
        const auto order = [&] {
            std::string ks;
            while (const fdo::Row* row = table->Next())
                ks += (ks.empty() ? "" : " ") + std::to_string((*row)[k].AsInt());
            return ks;
        };
        for (const char* column : {"name", "v", "k"})
            for (const bool ascending : {true, false}) {
                SCOPED_TRACE(std::string(column) + (ascending ? " up" : " down"));
                table->Query(nullptr, W(column).c_str(), ascending);
                EXPECT_EQ(order(), sqliteOrder(column, ascending, ""));
                EXPECT_FALSE(table->QueryFailed());
            }
        FilterPtr positive(L"v > 0");
        table->Query(positive.p, L"name", false);
        EXPECT_EQ(order(), sqliteOrder("name", false, "WHERE v > 0"));
        // Starting again reads the same order; a plain query reads the source's order again.
        table->Query(positive.p, L"name", false);
        // One row is read and the sorted query is then given up, so the plain query that follows
        // must not carry on with its order.
        table->Next();
        table->EndQuery();
        table->Query(nullptr, nullptr, true);
        EXPECT_EQ(order(), "1 2 3 4 5 6 7");

        table->Query(nullptr, L"no_such_column", true);
        EXPECT_EQ(table->Next(), nullptr);
        EXPECT_TRUE(table->QueryFailed());
        // A new query clears the failure left by the unknown column.
        table->Query();
        EXPECT_EQ(order(), "1 2 3 4 5 6 7");
        sorted.Disconnect();
    }
}

TEST_F(TableOgrTest, WritesSingleFeatures) {
    fdo::Table* table = Open("GPKG", "w.gpkg");
    ASSERT_NE(table, nullptr);
    const fdo::Row* row = table->Query(std::int64_t{2});
    ASSERT_NE(row, nullptr);
    fdo::Row copy(*row);
    copy[L"v"].Reset(std::int64_t{42});

    // An update by filter is accepted when the filter names the row's own feature. The columns are
    // fid, geom, name and v, so v is read back at index 3.
    FilterPtr own(L"fid = 2");
    EXPECT_EQ(table->Update(copy, own.p), 1);
    EXPECT_EQ(table->Query(std::int64_t{2})->Get(3).AsInt(), 42);

    copy[L"v"].Reset(std::int64_t{43});
    // The copy belongs to feature 2, and both filters pick feature 1. Such an update is refused
    // with -1, and neither feature may change.
    FilterPtr other(L"v = 1");
    EXPECT_EQ(table->Update(copy, other.p), -1);
    FilterPtr otherId(L"fid = 1");
    EXPECT_EQ(table->Update(copy, otherId.p), -1);
    EXPECT_EQ(table->Query(std::int64_t{2})->Get(3).AsInt(), 42);
    EXPECT_EQ(table->Query(std::int64_t{1})->Get(3).AsInt(), 1);

    copy[L"name"].Reset();
    // Without a filter the row's own id decides which feature is written. The overload that takes
    // an id is refused, even with the matching one.
    EXPECT_EQ(table->Update(copy, nullptr), 1);
    EXPECT_TRUE(table->Query(std::int64_t{2})->Get(2).IsNull());
    EXPECT_FALSE(table->Update(copy, std::int64_t{2}));

    // Deleting by filter removes nothing and returns 0, so feature 2 is still there for the delete
    // by id.
    EXPECT_EQ(table->Delete(own.p), 0);
    EXPECT_TRUE(table->Delete(std::int64_t{2}));
    EXPECT_EQ(table->Query(std::int64_t{2}), nullptr);
    EXPECT_EQ(table->GetRowCount(nullptr, true), 2);
    EXPECT_FALSE(db.SetSchema(*db.Def()));
    EXPECT_EQ(db.DuplicateTable(table), nullptr);

    double box[4];
    table->GetExtent(box, nullptr);
    // The deleted point was the middle one, so the extent still runs from 0 to 20.
    EXPECT_EQ(box[0], 0);
    EXPECT_EQ(box[2], 20);
}

// A .shp cut short still gives every record of its .dbf, the shapes past the cut missing; the
// read must then count as failed, not as the whole source.
TEST_F(TableOgrTest, AShapefileCutShortIsAFailedRead) {
    std::string features;
    for (int i = 0; i < 600; ++i)
        features += std::string(i ? "," : "") +
                    R"({"type":"Feature","properties":{"name":"p"},"geometry":{"type":"Point",)" +
                    R"("coordinates":[)" + std::to_string(i) + ",1]}}";
    struct Case {
        const char* file;
        bool cut;
    };
    for (const Case c : {Case{"whole.shp", false}, Case{"cut.shp", true}}) {
        SCOPED_TRACE(c.file);
        const std::string shp = dir.sub(c.file);
        ASSERT_TRUE(ogrtest::Convert(dir, Collection(features), "ESRI Shapefile", shp, "pts"));
        if (c.cut) {
            const long size = static_cast<long>(std::filesystem::file_size(shp));
            // A point takes 28 bytes in a .shp after a header of 100, so 600 points make 16900
            // bytes. Two thirds are 11266, which leaves 398 whole shapes. The .dbf is untouched
            // and still gives 600 rows.
            std::filesystem::resize_file(shp, static_cast<std::uintmax_t>(size * 2 / 3));
        }
        fdo::DatabaseOgr source;
        ASSERT_TRUE(source.Connect(W(shp).c_str(), nullptr, nullptr, true, true));
        ASSERT_EQ(source.Count(), 1);
        fdo::Table* table = source[0];
        // Keeps the expected errors out of the test's output. GDAL still records the last error,
        // so the failure can be noticed.
        CPLPushErrorHandler(CPLQuietErrorHandler);
        table->Query();
        int rows = 0;
        while (table->Next()) {
            ++rows;
            // What the caller does between rows fails on its own account, not the read's.
            CPLError(CE_Failure, CPLE_AppDefined, "the caller's own failure");
        }
        CPLPopErrorHandler();
        EXPECT_EQ(rows, 600);
        EXPECT_EQ(table->QueryFailed(), c.cut);
        // A look-up of a whole record afterwards is a query of its own.
        EXPECT_NE(table->Query(std::int64_t(1)), nullptr);
        // The look-up by id succeeded on a record before the cut, so the failed state of the scan
        // must be gone.
        EXPECT_FALSE(table->QueryFailed());
    }
}

TEST(DatabaseOgrTest, MissingSourceFails) {
    fdo::DatabaseOgr db;
    // A failed connection returns false and leaves no tables behind.
    EXPECT_FALSE(db.Connect(L"/nonexistent/none.shp", nullptr, nullptr, true, true));
    EXPECT_EQ(db.Count(), 0);
}

} // namespace

namespace {

// Three points, the middle one without a geometry.
const char* const kPointsWithNull = R"(
{"type":"Feature","properties":{"name":"a","v":1},"geometry":{"type":"Point","coordinates":[0,0]}},
{"type":"Feature","properties":{"name":"b","v":2},"geometry":null},
{"type":"Feature","properties":{"name":"c","v":3},"geometry":{"type":"Point","coordinates":[20,20]}})";

TEST_F(TableOgrTest, NullGeometryIsNoMatchForSpatialConditions) {
    for (const char* format : {"GPKG", "GeoJSON", "ESRI Shapefile"}) {
        SCOPED_TRACE(format);
        path = dir.sub(std::string("n-") + (format[0] == 'E' ? "shp.shp" : format));
        ASSERT_TRUE(ogrtest::Convert(dir, Collection(kPointsWithNull), format, path, "pts"));
        ASSERT_TRUE(db.Connect(W(path).c_str(), nullptr, nullptr, false, true));
        fdo::Table* table = db[0];
        const std::wstring geometry = (*db.Def())[0][1].Name();
        // The polygon covers both points, so two of three rows match. A missing geometry treated
        // as a box of zeros would lie inside it as well and make three.
        for (const wchar_t* op : {L" INTERSECTS ", L" WITHIN ", L" ENVELOPEINTERSECTS "}) {
            const std::wstring text =
                geometry + op + L"GeomFromText('POLYGON ((-5 -5, 25 -5, 25 25, -5 25, -5 -5))')";
            SCOPED_TRACE(text);
            FilterPtr filter(text.c_str());
            table->Query(filter.p, nullptr, true);
            EXPECT_EQ(CountRows(table), 2);
            EXPECT_EQ(table->GetRowCount(filter.p, true), 2);
        }
        // The row without a geometry still matches conditions on other columns.
        FilterPtr either((geometry +
                          L" INTERSECTS GeomFromText('POLYGON ((-5 -5, 5 -5, 5 5, -5 5, -5 -5))') "
                          L"OR v = 2")
                             .c_str());
        // The small polygon holds the first point and v = 2 adds the row without a geometry, which
        // makes two. The point at (20, 20) meets neither condition.
        EXPECT_EQ(table->GetRowCount(either.p, true), 2);
        db.Disconnect();
    }
}

} // namespace

namespace {

TEST_F(TableOgrTest, LikeWithManyPercentSignsEndsQuickly) {
    // A matcher that recursed once per '%' would try more than 10^20 splits of this name.
    const std::string name(2000, 'a');
    path = dir.sub("long.geojson");
    svtest::WriteText(path, Collection(R"({"type":"Feature","properties":{"name":")" + name +
                                       R"("},"geometry":{"type":"Point","coordinates":[1,2]}})"));
    ASSERT_TRUE(db.Connect(W(path).c_str(), nullptr, nullptr, true, true));
    fdo::Table* table = db[0];
    const auto start = std::chrono::steady_clock::now();
    FilterPtr none(L"name LIKE '%a%a%a%a%a%a%a%a%b'");
    EXPECT_EQ(table->GetRowCount(none.p, true), 0);
    FilterPtr all(L"name LIKE '%a%a%a%a%a%a%a%a%'");
    EXPECT_EQ(table->GetRowCount(all.p, true), 1);
    // The limit is loose on purpose of slow machines: it tells a matcher of modest cost from one
    // whose work explodes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

} // namespace

namespace {

// The source is opened for update at its first write; a scan under way goes on where it was,
// with its filter, and the write lands in the file.
TEST_F(TableOgrTest, AFirstWriteDuringAScanKeepsItsPlace) {
    for (const char* format : {"GPKG", "ESRI Shapefile"}) {
        SCOPED_TRACE(format);
        fdo::Table* table = Open(format, format[0] == 'G' ? "w.gpkg" : "w.shp");
        ASSERT_NE(table, nullptr);
        // The values become 10, 20 and 30 during the scan and still meet the condition, so a scan
        // that started again would hand out a row twice and show in seen.
        FilterPtr filter(L"v >= 1");
        table->Query(filter.p, nullptr, true);
        std::vector<std::int64_t> seen;
        while (const fdo::Row* row = table->Next()) {
            seen.push_back((*row)[L"v"].AsInt());
            // The update works on a copy, as the row belongs to the scan that is still running.
            fdo::Row copy(*row);
            copy[L"v"].Reset(copy[L"v"].AsInt() * 10);
            EXPECT_EQ(table->Update(copy, nullptr), 1);
        }
        EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3}));
        db.Disconnect();
        // Reopened for reading only, first to check what the file holds and then to show that an
        // update is refused.
        ASSERT_TRUE(db.Connect(W(path).c_str(), nullptr, nullptr, true, true));
        table = db[0];
        table->Query();
        std::vector<std::int64_t> stored;
        while (const fdo::Row* row = table->Next())
            stored.push_back((*row)[L"v"].AsInt());
        EXPECT_EQ(stored, (std::vector<std::int64_t>{10, 20, 30}));
        // Read-only: no write reaches the file.
        fdo::Row copy(*table->Query(std::int64_t{format[0] == 'G' ? 1 : 0}));
        EXPECT_EQ(table->Update(copy, nullptr), -1);
        db.Disconnect();
    }
}

} // namespace

} // namespace table_ogr_test
