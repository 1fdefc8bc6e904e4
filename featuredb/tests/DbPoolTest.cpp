#include "FakeDatabase.h"
#include "OgrFixtures.h"
#include "svtest/TempDir.h"

#include "featuredb/DatabaseFdo.h"
#include "featuredb/DbPool.h"
#include "featuredb/Utf8.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace db_pool_test {

using fdo::Database;
using fdo::DbHandle;
using fdo::DbPool;

namespace {

// Runs `f` on a thread of its own and waits for it.
template <class F> void OnOtherThread(F f) {
    std::thread t(f);
    t.join();
}

TEST(DbPoolTest, OneThreadSharesItsConnection) {
    FakeBackEnd backEnd;
    Database* a = DbPool::GetConnection(L"fake:share");
    Database* b = DbPool::GetConnection(L"fake:share");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_STREQ(a->ConnId(), L"fake:share");
    DbPool::ReleaseConnection(a, false);
    // Still held once: another thread gets a database of its own.
    Database* other = nullptr;
    OnOtherThread([&] {
        other = DbPool::GetConnection(L"fake:share");
        DbPool::ReleaseConnection(other, false);
    });
    EXPECT_NE(other, a);
    DbPool::ReleaseConnection(b, false);
    // Both idle now; the next request takes the one released last (a).
    Database* again = DbPool::GetConnection(L"fake:share");
    EXPECT_EQ(again, a);
    DbPool::ReleaseConnection(again, false);
}

TEST(DbPoolTest, TwoThreadsGetTwoAndTheLastReleasedComesBackFirst) {
    FakeBackEnd backEnd;
    Database* first = DbPool::GetConnection(L"fake:two");
    Database* second = nullptr;
    OnOtherThread([&] { second = DbPool::GetConnection(L"fake:two"); });
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    DbPool::ReleaseConnection(first, false);
    OnOtherThread([&] { DbPool::ReleaseConnection(second, false); });
    const int connects = FakeDatabase::connects;
    Database* next = DbPool::GetConnection(L"fake:two");
    EXPECT_EQ(next, second);
    Database* nextOnOther = nullptr;
    OnOtherThread([&] {
        nextOnOther = DbPool::GetConnection(L"fake:two");
        DbPool::ReleaseConnection(nextOnOther, false);
    });
    EXPECT_EQ(nextOnOther, first);
    EXPECT_EQ(FakeDatabase::connects, connects);
    DbPool::ReleaseConnection(next, false);
}

TEST(DbPoolTest, ProviderAndConfigurationAreOfTheKey) {
    FakeBackEnd backEnd;
    DbHandle plain(DbPool::GetConnection(L"fake:a.sdf"));
    DbHandle withProvider(DbPool::GetConnection(L"fake:a.sdf", L"OSGeo.SDF", nullptr, true));
    DbHandle withAll(DbPool::GetConnection(L"fake:a.sdf", L"OSGeo.SDF", L"cfg.xml", true));
    DbHandle emptyProvider(DbPool::GetConnection(L"fake:a.sdf", L"", L"", true));
    ASSERT_TRUE(!!plain && !!withProvider && !!withAll);
    EXPECT_NE(static_cast<Database*>(plain), static_cast<Database*>(withProvider));
    EXPECT_NE(static_cast<Database*>(withProvider), static_cast<Database*>(withAll));
    EXPECT_EQ(static_cast<Database*>(plain), static_cast<Database*>(emptyProvider));
    EXPECT_STREQ(withProvider->ConnId(), L"fake:a.sdf|OSGeo.SDF");
    EXPECT_STREQ(withAll->ConnId(), L"fake:a.sdf|OSGeo.SDF|cfg.xml");
}

TEST(DbPoolTest, DestroyFlagAndClosingIdleConnections) {
    FakeBackEnd backEnd;
    const int live = FakeDatabase::live;
    Database* a = DbPool::GetConnection(L"fake:d");
    DbPool::GetConnection(L"fake:d");
    DbPool::ReleaseConnection(a, true);
    EXPECT_EQ(FakeDatabase::live, live + 1); // still held once
    DbPool::ReleaseConnection(a, true);
    EXPECT_EQ(FakeDatabase::live, live);

    Database* held = DbPool::GetConnection(L"fake:held");
    Database* idle = DbPool::GetConnection(L"fake:idle");
    DbPool::ReleaseConnection(idle, false);
    EXPECT_EQ(FakeDatabase::live, live + 2);
    DbPool::CloseAllFreeConnections();
    EXPECT_EQ(FakeDatabase::live, live + 1);
    const int connects = FakeDatabase::connects;
    Database* fresh = DbPool::GetConnection(L"fake:idle");
    EXPECT_EQ(FakeDatabase::connects, connects + 1);
    DbPool::ReleaseConnection(fresh, true);
    DbPool::ReleaseConnection(held, true);
    EXPECT_EQ(FakeDatabase::live, live);
}

TEST(DbPoolTest, ReleaseOnTheWrongThreadLeavesTheDatabaseAlone) {
    FakeBackEnd backEnd;
    const int live = FakeDatabase::live;
    Database* mine = DbPool::GetConnection(L"fake:wrong");
    testing::internal::CaptureStderr();
    OnOtherThread([&] { DbPool::ReleaseConnection(mine, false); });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("featuredb error: "), std::string::npos);
    EXPECT_EQ(FakeDatabase::live, live + 1);
    ASSERT_EQ(mine->Count(), 1); // still usable by its holder
    DbPool::ReleaseConnection(mine, false);

    // An idle one stays in the idle list, whole.
    OnOtherThread([&] { DbPool::ReleaseConnection(mine, true); });
    EXPECT_EQ(DbPool::GetConnection(L"fake:wrong"), mine);
    DbPool::ReleaseConnection(mine, false);

    // One the pool never handed out is the caller's to give up.
    Database* own = DbPool::CreateConnection(L"fake:own", nullptr, nullptr, true);
    ASSERT_NE(own, nullptr);
    DbPool::ReleaseConnection(own, false);
    DbPool::DestroyConnection(nullptr);
    DbPool::ReleaseConnection(nullptr, false);
    DbPool::CloseAllFreeConnections();
    EXPECT_EQ(FakeDatabase::live, live);
}

// A thread that runs one step at a time, each waited for, until it is ended.
class Worker {
public:
    Worker() : m_thread([this] { Loop(); }) {}
    ~Worker() { End(); }
    void Run(std::function<void()> step) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_step = std::move(step);
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_step; });
    }
    void End() {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ending = true;
            m_changed.notify_all();
        }
        m_thread.join();
    }

private:
    void Loop() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_ending || m_step; });
            if (!m_step)
                return;
            m_step();
            m_step = nullptr;
            m_changed.notify_all();
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_step;
    bool m_ending = false;
    std::thread m_thread;
};

// A database taken twice on a worker (its own hold and one handed to an object that outlives the
// worker's use) and the handed hold released on this thread: in either order of the worker's end
// and that release, the database is closed once, never kept open for ever, and no other thread
// is given it while a hold remains.
TEST(DbPoolTest, HoldHandedToAnotherThreadIsClosedWhicheverGoesLast) {
    FakeBackEnd backEnd;
    for (const bool workerEndsFirst : {true, false}) {
        SCOPED_TRACE(workerEndsFirst ? "worker ends first" : "release comes first");
        const int live = FakeDatabase::live;
        Database* handed = nullptr;
        Worker worker;
        worker.Run([&] {
            Database* own = DbPool::GetConnection(L"fake:handed");
            handed = DbPool::GetConnection(L"fake:handed");
            ASSERT_EQ(own, handed);
        });
        testing::internal::CaptureStderr();
        if (workerEndsFirst) {
            worker.Run([&] { DbPool::ReleaseConnection(handed, true); });
            worker.End();
            // A later thread, which may be given the ended one's id, gets one of its own.
            Worker later;
            later.Run([&] {
                Database* fresh = DbPool::GetConnection(L"fake:handed");
                EXPECT_NE(fresh, handed);
                DbPool::ReleaseConnection(fresh, true);
            });
            EXPECT_EQ(FakeDatabase::live, live + 1);
            DbPool::ReleaseConnection(handed, false);
        } else {
            DbPool::ReleaseConnection(handed, false);
            // The worker still holds it and uses it.
            worker.Run([&] { EXPECT_EQ(handed->Count(), 1); });
            EXPECT_EQ(FakeDatabase::live, live + 1);
            worker.Run([&] { DbPool::ReleaseConnection(handed, true); });
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(FakeDatabase::live, live);
    }
}

// The holder's only hold released by another thread stays with the holder while it runs; when
// the holder ends without letting go, it is returned to the pool, not left open for ever.
TEST(DbPoolTest, OnlyHoldHandedOverIsReturnedWhenTheHolderEnds) {
    FakeBackEnd backEnd;
    const int live = FakeDatabase::live;
    Database* handed = nullptr;
    {
        Worker worker;
        worker.Run([&] { handed = DbPool::GetConnection(L"fake:only"); });
        testing::internal::CaptureStderr();
        DbPool::ReleaseConnection(handed, false);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("featuredb error: "),
                  std::string::npos);
        // Not idle while the holder runs: this thread gets another.
        Database* mine = DbPool::GetConnection(L"fake:only");
        EXPECT_NE(mine, handed);
        DbPool::ReleaseConnection(mine, true);
        worker.Run([&] { EXPECT_EQ(handed->Count(), 1); });
    }
    const int connects = FakeDatabase::connects;
    Database* again = DbPool::GetConnection(L"fake:only");
    EXPECT_EQ(again, handed);
    EXPECT_EQ(FakeDatabase::connects, connects);
    DbPool::ReleaseConnection(again, true);
    EXPECT_EQ(FakeDatabase::live, live);
}

TEST(DbPoolTest, HandleReleasesWhatItHeld) {
    FakeBackEnd backEnd;
    const int live = FakeDatabase::live;
    {
        DbHandle handle;
        EXPECT_TRUE(!handle);
        handle = DbPool::GetConnection(L"fake:h1");
        Database* first = handle;
        handle = DbPool::GetConnection(L"fake:h2");
        // h1 is idle: another thread takes it without connecting.
        Database* taken = nullptr;
        OnOtherThread([&] {
            taken = DbPool::GetConnection(L"fake:h1");
            DbPool::ReleaseConnection(taken, false);
        });
        EXPECT_EQ(taken, first);
        EXPECT_STREQ(handle->ConnId(), L"fake:h2");
    }
    DbPool::CloseAllFreeConnections();
    EXPECT_EQ(FakeDatabase::live, live);
}

// An entry handed its source's connection again on every refresh: the pool gives the thread the
// same connection with one use more, and the handle gives the older use back.
TEST(DbPoolTest, HandleGivenTheSameConnectionAgainKeepsOneUse) {
    FakeBackEnd backEnd;
    const int live = FakeDatabase::live;
    {
        DbHandle handle;
        handle = DbPool::GetConnection(L"fake:same");
        Database* first = handle;
        handle = DbPool::GetConnection(L"fake:same");
        EXPECT_EQ(static_cast<Database*>(handle), first);
    }
    DbPool::CloseAllFreeConnections();
    EXPECT_EQ(FakeDatabase::live, live);
}

TEST(DbPoolTest, FallsBackToOgrAndFailsCleanly) {
    FakeBackEnd backEnd;
    svtest::TempDir dir;
    const std::string path = dir.sub("p.geojson");
    svtest::WriteText(path, ogrtest::Collection(
                                R"({"type":"Feature","properties":{"v":1},
                                 "geometry":{"type":"Point","coordinates":[1,2]}})"));
    const std::wstring wpath(path.begin(), path.end());
    DbHandle db(DbPool::GetConnection(wpath.c_str()));
    ASSERT_TRUE(!!db);
    EXPECT_STREQ(db->ProviderName(), L"GeoJSON");
    EXPECT_STREQ(db->ConnId(), wpath.c_str());
    ASSERT_EQ(db->Count(), 1);

    testing::internal::CaptureStderr();
    EXPECT_EQ(DbPool::GetConnection(L"/nonexistent/x.unknown"), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("featuredb error: OGR cannot open"), std::string::npos);
}

} // namespace

namespace {

// A source opened through the pool, read, counted and closed is byte for byte what it was,
// and leaves no side files behind.
TEST(DbPoolTest, ReadingAnOgrSourceLeavesItUnchanged) {
    const struct {
        const char* format;
        const char* file;
        // Made as another program would leave it: for a GeoPackage, no feature count.
        const char* afterwards;
    } cases[] = {
        {"GPKG", "s.gpkg", "UPDATE gpkg_ogr_contents SET feature_count = NULL"},
        {"GPKG", "t.gpkg", nullptr},
        {"ESRI Shapefile", "s.shp", nullptr},
        {"GeoJSON", "s.geojson", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        svtest::TempDir dir;
        const std::string path = dir.sub(c.file);
        ASSERT_TRUE(ogrtest::Convert(dir, ogrtest::Collection(R"(
{"type":"Feature","properties":{"v":1},"geometry":{"type":"Point","coordinates":[1,2]}},
{"type":"Feature","properties":{"v":2},"geometry":{"type":"Point","coordinates":[3,4]}})"),
                                     c.format, path, "s"));
        if (c.afterwards) {
            ASSERT_EQ(svtest::RunProcess({"sqlite3", path, c.afterwards}).exitCode, 0);
        }
        std::remove(dir.sub("s-source.geojson").c_str());
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            files[entry.path().filename().string()] = svtest::ReadText(entry.path().string());

        const std::wstring wpath(path.begin(), path.end());
        Database* db = DbPool::GetConnection(wpath.c_str());
        ASSERT_NE(db, nullptr);
        ASSERT_EQ(db->Count(), 1);
        fdo::Table* table = (*db)[0];
        EXPECT_EQ(table->GetRowCount(nullptr, true), 2);
        table->Query();
        int rows = 0;
        while (table->Next())
            ++rows;
        EXPECT_EQ(rows, 2);
        double box[4];
        table->GetExtent(box, nullptr);
        DbPool::ReleaseConnection(db, true);

        std::map<std::string, std::string> after;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            after[entry.path().filename().string()] = svtest::ReadText(entry.path().string());
        EXPECT_EQ(after.size(), files.size());
        for (const auto& [name, bytes] : files)
            EXPECT_TRUE(after.count(name) && after[name] == bytes) << name << " changed";
    }
}

} // namespace

namespace {

// Sources no back end can open, each holding a password in another form: no line on
// standard error shows it, GDAL's own messages included.
TEST(DbPoolTest, FailedOpensNeverPrintAPassword) {
    svtest::TempDir dir;
    const std::wstring missing(dir.wsub("missing.zzz"));
    const std::wstring sources[] = {
        L"ODBC:user/s3cret@no_such_dsn",
        L"File=\"" + missing + L"\";Passwd=s3cret",
        L"File=\"" + missing + L"\";Pass=s3cret",
        L"File=\"" + missing + L";Password=s3cret",
        L"https://user:s3cret@127.0.0.1:9/none.geojson",
        L"" + missing + L"?password=s3cret",
    };
    for (const std::wstring& source : sources) {
        SCOPED_TRACE(std::string(source.begin(), source.end()));
        testing::internal::CaptureStderr();
        EXPECT_EQ(DbPool::GetConnection(source.c_str()), nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err, "");
        EXPECT_EQ(err.find("s3cret"), std::string::npos) << err;
    }
}

} // namespace

namespace {

// The pool keeps why the last connection of the thread could not be made, as the back end said
// it on standard error and without the password, for the dialogs that must tell the user; a
// connection made afterwards, by any back end, leaves no reason behind.
TEST(DbPoolTest, TheLastFailedConnectionSaysWhy) {
    const DbPool::FdoBackEnd before =
        DbPool::SetFdoBackEnd([]() -> Database* { return new fdo::DatabaseFdo; });
    svtest::TempDir dir;
    const std::wstring missing = dir.wsub("missing.orvdb");
    const std::wstring connection = L"File=\"" + missing + L"\";Password=s3cret";
    testing::internal::CaptureStderr();
    EXPECT_EQ(DbPool::GetConnection(connection.c_str(), L"OSGeo.SQLite", nullptr, true), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string lead = "FDO connection failure: ";
    ASSERT_EQ(err.rfind(lead, 0), 0u) << err;
    const std::string printed = err.substr(lead.size(), err.find(", ConnStr: ") - lead.size());
    const std::wstring why = DbPool::LastConnectionFailure();
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(fdo::ToUtf8(why.c_str()), printed);
    EXPECT_EQ(why.find(L"s3cret"), std::wstring::npos);

    // A provider this installation lacks.
    testing::internal::CaptureStderr();
    EXPECT_EQ(
        DbPool::GetConnection(L"Service=orahost;Password=s3cret", L"Velmora.Oracle", nullptr, true),
        nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(DbPool::LastConnectionFailure(), L"The provider Velmora.Oracle is not installed.");

    // A GeoJSON file: the FDO back end cannot open it, OGR can.
    const std::string path = dir.sub("p.geojson");
    svtest::WriteText(path, ogrtest::Collection(
                                R"({"type":"Feature","properties":{"v":1},
                                 "geometry":{"type":"Point","coordinates":[1,2]}})"));
    testing::internal::CaptureStderr();
    DbHandle db(DbPool::GetConnection(std::wstring(path.begin(), path.end()).c_str()));
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(!!db);
    EXPECT_TRUE(DbPool::LastConnectionFailure().empty());
    DbPool::SetFdoBackEnd(before);
}

} // namespace

} // namespace db_pool_test
