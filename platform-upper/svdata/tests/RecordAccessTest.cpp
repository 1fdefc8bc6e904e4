// Record access goes through the calling thread's pooled connection of the model, over the
// feature database layer and the "OSGeo.SQLite" provider.
#include "TestSupport.h"

#include "svdata/City.h"
#include "svdata/CityInfo.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/FgfWriter.h"

#include "svcore/coordsys/SRSCoordSys.h"

#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/Database.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace record_access_test {

using namespace orv;

namespace {

// Squares stand on y = 0 and are 10 wide, so a box query can pick them by x alone and its expected
// result follows from the x given to AddBuilding.
class RecordAccessTest : public svtest::ModelTest {
protected:
    static std::vector<unsigned char> Square(double x, double y, double size = 10) {
        return FgfWriter::Polygon({{Vec3d(x, y, 0), Vec3d(x + size, y, 0),
                                    Vec3d(x + size, y + size, 0), Vec3d(x, y + size, 0)}},
                                  false);
    }
    // Clearing first keeps the values of an earlier insert out of the new row. A failed insert is
    // only recorded, because gtest's ASSERT macros cannot be used in a function that returns a
    // value; the id starts at 0, which a caller can test for.
    std::int64_t AddBuilding(Building& b, double x, const std::wstring& externalId) {
        b.clearValues();
        b.setExternalID(externalId);
        b.setGeometry(Square(x, 0));
        std::int64_t id = 0;
        EXPECT_TRUE(b.insert(&id));
        return id;
    }
    // The y range from -1 to 11 takes in the full height of a square at y = 0, so x1 and x2 alone
    // decide. Ids come in cursor order, and the callers each expect a single one.
    static std::vector<std::int64_t> IdsInBox(DatabaseObject& o, double x1, double x2) {
        std::vector<std::int64_t> ids;
        o.querySequential(BBox<2, double>(Vec2d(x1, -1), Vec2d(x2, 11)));
        while (o.readNext())
            ids.push_back(o.getID());
        return ids;
    }
};

// Twenty buildings, a road and a tree are written by three routes on one thread while the bulk
// bracket is open. SQLite lets one connection write at a time, so none of them waits only if they
// share a connection.
TEST_F(RecordAccessTest, EveryWriterOfAThreadSharesOneConnectionAndItsBulkTransaction) {
    Building buildings(db);
    CityObject roads(db, L"Roads");
    fdo::Database* pooled = db->GetPooledConnection();
    ASSERT_NE(pooled, nullptr);
    // A class ID is not a table number of the pooled connection; PooledTableIndex turns one into
    // the other.
    fdo::Table* pooledTrees = (*pooled)[db->PooledTableIndex(pooled, db->GetClassID(L"Forests"))];

    const auto start = std::chrono::steady_clock::now();
    buildings.beginBulk();
    for (int i = 0; i < 20; ++i)
        AddBuilding(buildings, i * 20, L"b" + std::to_wstring(i));
    // Writers beside the bracket on the same thread neither wait nor fail.
    roads.setExternalID(L"road");
    ASSERT_TRUE(roads.insert());
    fdo::Row tree(pooledTrees->Def());
    tree[CityObject::_ExternalID].Reset(L"tree", true);
    std::int64_t treeId = 0;
    ASSERT_TRUE(pooledTrees->Insert(tree, &treeId, true));
    EXPECT_GT(treeId, 0);
    EXPECT_EQ(buildings.queryCount(), 20);

    // Another thread sees nothing of the open bracket: it is one transaction.
    std::int64_t seenDuring = -1;
    // The new thread works on a connection of its own. Joining at once puts the count before
    // endBulk, and the start value -1 keeps a result that never arrived apart from a true 0.
    std::thread([&] { seenDuring = Building(db).queryCount(); }).join();
    EXPECT_EQ(seenDuring, 0);
    buildings.endBulk();
    // A writer that waited for a lock could still succeed in the end, so this time bound is what
    // shows that nobody waited.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    std::int64_t seenAfter = -1, roadsAfter = -1;
    std::thread([&] {
        seenAfter = Building(db).queryCount();
        roadsAfter = CityObject(db, L"Roads").queryCount();
    }).join();
    EXPECT_EQ(seenAfter, 20);
    EXPECT_EQ(roadsAfter, 1);
    EXPECT_EQ(svtest::Sqlite(file, "SELECT count(*) FROM \"__journal_Buildings\";"), "20\n");
}

TEST_F(RecordAccessTest, WhatTheAccessorAndThePooledTablesWriteIsTheSame) {
    Building buildings(db);
    const std::int64_t mine = AddBuilding(buildings, 0, L"accessor");
    fdo::Database* pooled = db->GetPooledConnection();
    fdo::Table* table = (*pooled)[db->PooledTableIndex(pooled, db->GetClassID(L"Buildings"))];
    fdo::Row row(table->Def());
    row[CityObject::_ExternalID].Reset(L"pooled", true);
    const std::vector<unsigned char> square = Square(100, 0);
    row[DatabaseObject::_Geometry].Reset(square.data(), static_cast<int>(square.size()), true);
    std::int64_t theirs = 0;
    ASSERT_TRUE(table->Insert(row, &theirs, true));

    // Each box meets one square only: x from 95 to 105 cuts into the pooled one at 100 to 110 and
    // misses the accessor's at 0 to 10.
    EXPECT_EQ(IdsInBox(buildings, 95, 105), (std::vector<std::int64_t>{theirs}));
    const double box[4] = {-5, -5, 5, 5};
    table->Query(box, nullptr);
    std::vector<std::int64_t> found;
    while (const fdo::Row* r = table->Next())
        found.push_back(r->ID());
    EXPECT_EQ(found, (std::vector<std::int64_t>{mine}));
    ASSERT_TRUE(buildings.queryAndRead(theirs));
    EXPECT_EQ(buildings.getExternalID(), L"pooled");
}

TEST_F(RecordAccessTest, ValuesWrittenIntoTheHandedOutRecordAreWritten) {
    Building buildings(db);
    const std::int64_t first = AddBuilding(buildings, 0, L"a");
    const std::int64_t second = AddBuilding(buildings, 20, L"b");

    // Filled directly, as an importer's mapper does: insert and update write every defined
    // value, and only those.
    Building writer(db);
    fdo::Row* record = writer.record();
    ASSERT_NE(record, nullptr);
    (*record)[CityObject::_ExternalID].Reset(L"c", true);
    (*record)[Building::_Height].Reset(12.5);
    const std::vector<unsigned char> square = Square(40, 0);
    (*record)[DatabaseObject::_Geometry].Reset(square.data(), static_cast<int>(square.size()),
                                               true);
    std::int64_t third = 0;
    ASSERT_TRUE(writer.insert(&third));
    ASSERT_TRUE(buildings.queryAndRead(third));
    EXPECT_EQ(buildings.getExternalID(), L"c");
    EXPECT_EQ(buildings.getHeight(), 12.5);

    // Without this the external ID c and the square at x = 40 would still be defined from the
    // insert, and the update would write them into both matching rows. Now the height is the only
    // defined value.
    record->Invalidate();
    (*record)[Building::_Height].Reset(30.0);
    FdoPtr<FdoFilter> both(FdoFilter::Parse(L"_ExternalID IN ('a', 'b')"));
    EXPECT_EQ(writer.update(both.p), 2);
    for (std::int64_t id : {first, second}) {
        ASSERT_TRUE(buildings.queryAndRead(id));
        EXPECT_EQ(buildings.getHeight(), 30.0);
        EXPECT_FALSE(buildings.getGeometry().empty());
    }
    EXPECT_EQ(IdsInBox(buildings, -5, 5), (std::vector<std::int64_t>{first}));
}

TEST_F(RecordAccessTest, TheFileHasTheProvidersLayout) {
    db->Close();
    // Each pair is a query and the exact text printed for it, with | between columns and a newline
    // after each row. The 15 counts feature classes, so adding one to the schema changes it.
    const std::pair<const char*, const char*> cases[] = {
        // Every feature class is registered with FGF geometry in the model's coordinate system
        // and has the provider's R*Tree; the tables without geometry are listed too.
        {"SELECT count(*) FROM geometry_columns WHERE f_geometry_column = '_Geometry' AND "
         "geometry_format = 'FGF' AND srid = 32632;",
         "15\n"},
        {"SELECT f_table_name FROM geometry_columns WHERE f_geometry_column IS NULL ORDER BY "
         "f_table_name;",
         "DataSources\nsvdata_classes\n"},
        {"SELECT auth_name, auth_srid, srtext LIKE 'PROJCS[%' FROM spatial_ref_sys;",
         "EPSG|32632|1\n"},
        {"SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = "
         "'Buildings__Geometry_rtree_9';",
         "1\n"},
        // The provider reads the class tags back from its own metadata.
        {"SELECT description FROM fdo_columns WHERE table_name = 'Buildings' AND column_name = "
         "'_ID';",
         "208\n"},
        {"SELECT name, tag FROM svdata_classes WHERE class_id IN (1, 14) ORDER BY class_id;",
         "City|1\nBuildings|208\n"},
    };
    for (const auto& [query, expected] : cases)
        EXPECT_EQ(svtest::Sqlite(file, query), expected) << query;
}

TEST_F(RecordAccessTest, FiltersGoToTheProviderWithTheirValuesBound) {
    Building buildings(db);
    // Buildings 0 and 2 are named even and lie at x = 0 and 40; 1 and 3 carry the long text at x =
    // 20 and 60. Its quote would end the literal if the text were pasted into SQL, and the count
    // of 2 would not come out.
    for (int i = 0; i < 4; ++i)
        AddBuilding(buildings, i * 20, i % 2 ? L"odd'); DROP TABLE \"Buildings\"; --" : L"even");
    FdoPtr<FdoFilter> hostile(
        CityObject::CreateFilterByExternalID(L"odd'); DROP TABLE \"Buildings\"; --"));
    EXPECT_EQ(buildings.queryCount(hostile), 2);
    // What SQL cannot say is evaluated by the provider on the rows.
    FdoPtr<FdoFilter> function(FdoFilter::Parse(L"Upper(_ExternalID) = 'EVEN'"));
    EXPECT_EQ(buildings.queryCount(function), 2);
    // Box and function must both hold: x from 35 to 45 meets only the square at 40 to 50, building
    // 2, which is named even.
    FdoPtr<FdoFilter> inBox(
        CityObject::CreateFilter(BBox<2, double>(Vec2d(35, 0), Vec2d(45, 5)), function));
    EXPECT_EQ(buildings.queryCount(inBox), 1);
    // A filter the provider refuses changes nothing and says so.
    FdoPtr<FdoFilter> unknown(FdoFilter::Parse(L"NoSuchColumn = 1"));
    EXPECT_EQ(buildings.queryCount(unknown), -1);
    buildings.clearValues();
    buildings.setValue(Building::_RoofType, L"flat");
    EXPECT_EQ(buildings.update(unknown), -1);
    EXPECT_EQ(buildings.remove(unknown), -1);
    // Opening the cursor still returns true; the refusal shows only in the first readNext, where
    // it looks the same as an empty result.
    EXPECT_TRUE(buildings.querySequential(unknown));
    EXPECT_FALSE(buildings.readNext());
    EXPECT_EQ(buildings.queryCount(), 4);
    EXPECT_EQ(buildings.remove(hostile), 2);
    EXPECT_EQ(buildings.queryCount(), 2);
}

// Every insert and update stamps the modification time, made by this library or by any other
// program, unless the writer gives the time itself; the time filter finds the features
// changed at or after a time given as the system passes times.
TEST_F(RecordAccessTest, ChangesAreStampedAndTheTimeFilterFindsThem) {
    Building buildings(db);
    const std::int64_t first = AddBuilding(buildings, 0, L"a");
    AddBuilding(buildings, 20, L"b");
    // Counts rows whose stamp has the fixed form with a blank between date and time and lies
    // within the last hour. Comparing as text works because the fields run from year to second at
    // fixed widths. SQLite's 'now' is UTC, so the stamps must be too.
    const std::string stamped =
        "SELECT count(*) FROM \"Buildings\" WHERE \"_ModifiedDateTime\" GLOB "
        "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' AND "
        "\"_ModifiedDateTime\" >= strftime('%Y-%m-%d %H:%M:%S', 'now', '-1 hour');";
    EXPECT_EQ(svtest::Sqlite(file, stamped), "2\n");
    // A time the writer gives is kept.
    svtest::Sqlite(file, "UPDATE \"Buildings\" SET \"_ModifiedDateTime\" = '2001-02-03 04:05:06';");
    EXPECT_EQ(svtest::Sqlite(file, "SELECT DISTINCT \"_ModifiedDateTime\" FROM \"Buildings\";"),
              "2001-02-03 04:05:06\n");
    const BBox<2, double> all(Vec2d(-100, -100), Vec2d(100, 100));
    auto changedSince = [&](const wchar_t* time) {
        FdoPtr<FdoFilter> filter(CityObject::CreateFilter(all, nullptr, time));
        return buildings.queryCount(filter);
    };
    // The stored time has a blank where this one has a T. Compared as plain text, the argument
    // would sort after the stored value and find nothing, so 2 needs both brought to one form,
    // with equal times included.
    EXPECT_EQ(changedSince(L"2001-02-03T04:05:06Z"), 2);
    EXPECT_EQ(changedSince(L"2001-02-03T04:05:07Z"), 0);
    EXPECT_EQ(changedSince(L"2001-02-03"), 2);
    // An update that leaves the time as it was gets the current time.
    buildings.clearValues();
    buildings.setValue(Building::_RoofType, L"flat");
    ASSERT_EQ(buildings.update(first), 1);
    EXPECT_EQ(changedSince(L"2001-02-03T04:05:07Z"), 1);
    // Another program's insert is stamped too.
    svtest::Sqlite(file, "INSERT INTO \"Buildings\" (\"_Name\") VALUES ('outside');");
    // Two again, but other rows: the updated first building and the outside one. The second
    // building still has its 2001 stamp.
    EXPECT_EQ(svtest::Sqlite(file, stamped), "2\n");
    EXPECT_EQ(changedSince(L"2999-01-01T00:00:00Z"), 0);
    FdoPtr<FdoFilter> other(FdoFilter::Parse(L"_ExternalID = 'a'"));
    FdoPtr<FdoFilter> both(CityObject::CreateFilter(all, other, L"2001-02-03T04:05:07Z"));
    EXPECT_EQ(buildings.queryCount(both), 1);
}

TEST_F(RecordAccessTest, BoxQueriesNeverWaitForAnotherWriterAndStillSeeOutsideGeometry) {
    db->Close();
    // A point (50, 5) written by another program (as text bytes, which the sqlite3 tool makes
    // of two blobs joined), then another program holding the write lock.
    svtest::Sqlite(file,
                   "INSERT INTO \"Buildings\" (\"_ExternalID\", \"_Geometry\") VALUES "
                   "('outside', X'0100000000000000000000000000494000000000000014' || X'40');");
    ASSERT_TRUE(db->Open(wfile));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, and the open transaction keeps it until
    // the COMMIT below, so a box query that had to write would be held up.
    ASSERT_EQ(sqlite3_exec(other,
                           "BEGIN IMMEDIATE; INSERT INTO \"Roads\" (\"_Name\") VALUES "
                           "('held');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    Building buildings(db);
    const auto start = std::chrono::steady_clock::now();
    // The box from 49 to 51 holds the point (50, 5), whose row is the first in the table and so
    // has id 1. It must be found while the lock is still held.
    EXPECT_EQ(IdsInBox(buildings, 49, 51), (std::vector<std::int64_t>{1}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(IdsInBox(buildings, 49, 51), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(svtest::Sqlite(file, "SELECT count(*) FROM fdo_stale_envelopes;"), "0\n");
}

TEST_F(RecordAccessTest, CoordinateSystemComesFromTheInstalledFactory) {
    ASSERT_TRUE(db->GetCoordinateSystem());
    EXPECT_EQ(db->GetCoordinateSystem()->GetCode(), L"UTM84-32N");
    std::wstring seen;
    // The factory is a static setting, not a property of one model. This one notes the WKT it is
    // given and returns null, and the model must open all the same. The lambda refers to the local
    // variable seen, so it has to be replaced before the test ends.
    Database::SetCoordinateSystemFactory([&](const std::wstring& wkt) {
        seen = wkt;
        return std::shared_ptr<SRSCoordSys>();
    });
    Database other;
    ASSERT_TRUE(other.Open(wfile));
    EXPECT_FALSE(other.GetCoordinateSystem());
    EXPECT_NE(seen.find(L"UTM zone 32N"), std::wstring::npos)
        << std::string(seen.begin(), seen.end());
    Database::SetCoordinateSystemFactory(nullptr);
    Database bare;
    ASSERT_TRUE(bare.Open(wfile));
    EXPECT_FALSE(bare.GetCoordinateSystem());
    // Leaves a working factory in place for later tests. The already open model then finds its
    // system without being reopened, so its earlier empty answer must not be kept for good.
    Database::SetCoordinateSystemFactory(
        [](const std::wstring& wkt) { return SRSCoordSys::Create(wkt); });
    EXPECT_TRUE(bare.GetCoordinateSystem());
}

TEST_F(RecordAccessTest, ModelsMayLieInFoldersAndFilesOfAnyName) {
    const std::wstring path = dir.wsub("") + L"Z\u00fcrich \u0160ibenik \U0001F3D9.svdb";
    Database named;
    ASSERT_TRUE(named.Create(path, L"LL84", L""));
    City city(&named);
    ASSERT_TRUE(city.queryAndRead(City::RecordID));
    EXPECT_EQ(city.getName(), L"Z\u00fcrich \u0160ibenik \U0001F3D9");
    EXPECT_EQ(named.FilesPath(), dir.wsub("") + L"Z\u00fcrich \u0160ibenik \U0001F3D9.files/");
    CityInfo info;
    EXPECT_TRUE(Database::GetCityInfo(path, info));
}

TEST_F(RecordAccessTest, CreateTakesEpsgCodesAndRefusesReservedClassNames) {
    Database epsg;
    ASSERT_TRUE(epsg.Create(dir.wsub("epsg.svdb"), L"EPSG:4326", L""));
    ASSERT_TRUE(epsg.GetCoordinateSystem());
    EXPECT_EQ(epsg.GetCoordinateSystem()->GetCode(), L"LL84");
    const std::string reserved = dir.sub("reserved.svschema");
    // SQLITE_x is in capitals, so the check on that prefix has to ignore case.
    for (const char* name : {"geometry_columns", "__journal_x", "svdata_classes", "SQLITE_x"}) {
        {
            // The inner block closes the stream, so the whole schema is on disk before Create
            // reads it. Each round truncates the file and offers just one reserved name.
            std::ofstream out(reserved);
            out << "class\tCity\t1\tsurface\nclass\t" << name << "\t205\tcurve\n";
        }
        Database db2;
        EXPECT_FALSE(db2.Create(dir.wsub("reserved.svdb"), L"LL84",
                                std::wstring(reserved.begin(), reserved.end())))
            << name;
        EXPECT_FALSE(std::filesystem::exists(dir.sub("reserved.svdb"))) << name;
    }
}

} // namespace

namespace {

TEST_F(RecordAccessTest, AnAccessorOutlivingItsModelFailsCleanly) {
    // Held by pointer so that the test decides when the accessor is destroyed: after its model is
    // closed and before the file is opened again.
    auto b = std::make_unique<Building>(db);
    const std::int64_t id = AddBuilding(*b, 0, L"kept");
    ASSERT_GT(id, 0);
    b->querySequential();
    db->Close();
    // The model is closed: a cursor opened before may still hand out what it read, but
    // nothing new is read or written, and nothing crashes.
    while (b->readNext()) {
    }
    EXPECT_FALSE(b->queryAndRead(id));
    // At most 0 accepts both an empty result and the -1 of a failed call; only a reported success
    // would be wrong.
    EXPECT_LE(b->queryCount(), 0);
    b->setExternalID(L"late");
    EXPECT_FALSE(b->insert());
    EXPECT_LE(b->update(id), 0);
    EXPECT_LE(b->remove(id), 0);
    b.reset();
    // The file still holds what was written before the close.
    ASSERT_TRUE(db->Open(wfile));
    EXPECT_TRUE(Building(db).queryAndRead(id));
    EXPECT_EQ(Building(db).queryCount(), 1);
}

} // namespace

} // namespace record_access_test
