/*
 * Checks that a scroller holds the ids found by a table's query and reads single rows by position,
 * over a fake back end and over a GeoPackage. Each test runs the query first, because the scroller
 * takes its ids from it, and keeps the scroller in an inner scope so that it lets go before the
 * pool's connections are released or closed.
 */
#include "FakeDatabase.h"
#include "OgrFixtures.h"
#include "svtest/TempDir.h"

#include "featuredb/DbPool.h"
#include "featuredb/Scroller.h"

#include "Fdo/FdoFilter.h"

#include <gtest/gtest.h>

#include <thread>

namespace scroller_test {

using fdo::Database;
using fdo::DbPool;
using fdo::Scroller;

namespace {

TEST(ScrollerTest, KeepsIdsAndReadsRowsByPosition) {
    FakeBackEnd backEnd;
    Database* db = DbPool::GetConnection(L"fake:s", L"Fake", nullptr, true);
    ASSERT_NE(db, nullptr);
    auto* fake = static_cast<FakeDatabase*>(db);
    fdo::Table* table = (*db)[0];
    table->Query();
    {
        // Same thread, same key: the scroller shares the connection.
        Scroller scroller(db, table);
        // The scroller reads through one duplicate of the table, so its reads do not move the
        // given table's cursor. The duplicate's end is counted after the scope.
        EXPECT_EQ(fake->duplicates, 1);
        ASSERT_EQ(scroller.Count(), 3u);
        const fdo::Row* row = scroller.At(1);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->ID(), 2);
        EXPECT_STREQ((*row)[1].AsString(), L"two");
        EXPECT_EQ(scroller.At(0)->ID(), 1);
        EXPECT_EQ(scroller.At(3), nullptr);
        // The given table stays free for its own queries.
        EXPECT_EQ(table->Query(std::int64_t{3})->ID(), 3);
        EXPECT_EQ(scroller.At(2)->ID(), 3);
    }
    EXPECT_EQ(fake->destroyed, 1);
    // The scroller's release only lowered the count: still held here.
    std::thread([&] {
        // While this thread holds db, another thread asking for the same key must get a different
        // connection. Had the scroller's end freed db, the pool could have handed it out here.
        Database* other = DbPool::GetConnection(L"fake:s", L"Fake", nullptr, true);
        EXPECT_NE(other, db);
        DbPool::ReleaseConnection(other, false);
    }).join();
    DbPool::ReleaseConnection(db, false);
}

TEST(ScrollerTest, WithoutIdentityEveryIdIsZero) {
    FakeBackEnd backEnd;
    FakeDatabase::withId = false;
    Database* db = DbPool::GetConnection(L"fake:noid", L"Fake", nullptr, true);
    ASSERT_NE(db, nullptr);
    (*db)[0]->Query();
    {
        Scroller scroller(db, (*db)[0]);
        // Three rows still count as three, but position 1 then looks up id 0 and gets null.
        ASSERT_EQ(scroller.Count(), 3u);
        // MemoryTable has no row with id 0.
        EXPECT_EQ(scroller.At(1), nullptr);
    }
    DbPool::ReleaseConnection(db, false);
}

TEST(ScrollerTest, OgrSourceReadsThroughItsOwnConnection) {
    svtest::TempDir dir;
    const std::string path = dir.sub("s.gpkg");
    ASSERT_TRUE(ogrtest::Convert(dir, ogrtest::Collection(R"(
        {"type":"Feature","properties":{"v":10},"geometry":{"type":"Point","coordinates":[0,0]}},
        {"type":"Feature","properties":{"v":20},"geometry":{"type":"Point","coordinates":[1,1]}},
        {"type":"Feature","properties":{"v":30},"geometry":{"type":"Point","coordinates":[2,2]}})"),
                                 "GPKG", path, "s"));
    const std::wstring wpath(path.begin(), path.end());
    {
        fdo::DbHandle db(DbPool::GetConnection(wpath.c_str()));
        ASSERT_TRUE(!!db);
        fdo::Table* table = (*db)[0];
        FdoFilter* filter = FdoFilter::Parse(L"v >= 20");
        table->Query(filter, nullptr, true);
        filter->Release();
        Scroller scroller(db, table);
        ASSERT_EQ(scroller.Count(), 2u);
        const fdo::Row* row = scroller.At(1);
        ASSERT_NE(row, nullptr);
        // GeoPackage ids count from 1, so the values 20 and 30 have ids 2 and 3, and position 1
        // gives id 3.
        EXPECT_EQ(row->ID(), 3);
        EXPECT_EQ((*row)[2].AsInt(), 30);
        EXPECT_EQ(scroller.At(0)->Get(2).AsInt(), 20);
    }
    DbPool::CloseAllFreeConnections();
}

} // namespace

} // namespace scroller_test
