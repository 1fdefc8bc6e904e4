// The SQLite provider against sqlite3 used directly (the peer) on the same rows, at 100 000 and
// 1 000 000 points: a bulk insert, a selective filter on the identity (a range of 1 000 ids) and
// a box filter (1 000 points) that both answer from an index. The peer runs the equivalent
// indexed SQL: a rowid range, and the R*Tree joined to the table. Subject and peer are timed
// interleaved.
#include "Fdo/Fdo.h"
#include "Fdo/FdoCommands.h"
#include "Fdo/FdoFeatureAccessManager.h"
#include "Fdo/FdoIConnection.h"

#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svtest/TempDir.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstring>
#include <cwchar>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Points on a grid 1 000 wide: point i (feature id i + 1) lies at (i mod 1000, i div 1000).
double PointX(int i) {
    // The remainder is taken in integers and then widened: i = 2345 gives x = 345.
    return i % 1000;
}
double PointY(int i) {
    // Integer division is intended, as it drops the column: i = 2345 gives y = 2, not 2.345. A
    // floating division would move the points off the grid rows and change what SelectedBox
    // matches.
    return i / 1000;
}

// The selective filters: ids [first, first + 1000) in the middle of the table, and a box of
// 100 x 10 points in the middle of the grid.
constexpr int kSelected = 1000;
// For 100,000 rows this is 50,000, so ids 50,000 to 50,999 are selected. Ids run from 1 to rows,
// so a table needs about 2,000 rows before the whole range exists.
std::int64_t FirstSelected(int rows) {
    return rows / 2;
}
void SelectedBox(int rows, double* box) {
    const double y = (rows / 1000) / 2;
    box[0] = 99.5;
    box[1] = y - 0.5;
    box[2] = 199.5;
    box[3] = y + 9.5;
}

// A file in a folder of the program's own, removed when it ends.
std::string TempFile(const char* name) {
    // Being a local static, the folder is made on the first call and shared by all later ones, so
    // stores that exist side by side need different names.
    static const svtest::TempDir dir("fdosqlite-bench");
    return dir.sub(name);
}

// A database in WAL mode keeps its log and shared memory in files beside it. They go together with
// the database, since a leftover log must not meet a new file of the same name. A file that does
// not exist merely makes unlink fail, which is ignored, so this also works before the first run.
void RemoveDb(const std::string& f) {
    for (const char* suffix : {"", "-wal", "-shm"})
        unlink((f + suffix).c_str());
}

// Lays out 24 bytes in the machine's own byte order: two 32-bit integers, 1 and 0, then x at
// offset 8 and y at offset 16. Both stores get their geometry from here, so they hold the same
// bytes.
std::vector<unsigned char> PointFgf(double x, double y) {
    std::vector<unsigned char> b(24);
    int32_t head[2] = {1, 0};
    double xy[2] = {x, y};
    std::memcpy(b.data(), head, 8);
    std::memcpy(b.data() + 8, xy, 16);
    return b;
}

// Builds an empty store with the class Points and returns its connection open. The caller receives
// the reference and has to release it. The class and property names used here are repeated in
// ProviderInsert, ReadAll and the filters, so they must change together.
FdoIConnection* ProviderStore(const std::string& file) {
    RemoveDb(file);
    FdoPtr<IConnectionManager> m = FdoFeatureAccessManager::GetConnectionManager();
    FdoPtr<FdoIConnection> c = m->CreateConnection(L"OSGeo.SQLite");
    std::wstring cs =
        L"File=\"" + std::wstring(file.begin(), file.end()) + L"\";UseFdoMetadata=TRUE";
    c->SetConnectionString(cs.c_str());
    FdoPtr<FdoICreateDataStore> create =
        static_cast<FdoICreateDataStore*>(c->CreateCommand(FdoCommandType_CreateDataStore));
    // The connection string is set before this and the connection opened after it, because the
    // store has to exist before it can be opened.
    create->Execute();
    c->Open();
    FdoPtr<FdoFeatureSchema> schema = FdoFeatureSchema::Create(L"Bench", nullptr);
    FdoPtr<FdoClassCollection> classes = schema->GetClasses();
    FdoPtr<FdoFeatureClass> cls = FdoFeatureClass::Create(L"Points", nullptr);
    FdoPtr<FdoPropertyDefinitionCollection> props = cls->GetProperties();
    FdoPtr<FdoDataPropertyDefinition> id = FdoDataPropertyDefinition::Create(L"FeatId", nullptr);
    id->SetDataType(FdoDataType_Int64);
    props->Add(id);
    // The same definition goes into both collections: the first makes FeatId a property of the
    // class, this one makes it the identity that the id filter searches.
    FdoPtr<FdoDataPropertyDefinitionCollection> ids = cls->GetIdentityProperties();
    ids->Add(id);
    // No data type is set, so Name keeps the default of a new definition; ProviderInsert fills it
    // with string values.
    FdoPtr<FdoDataPropertyDefinition> name = FdoDataPropertyDefinition::Create(L"Name", nullptr);
    props->Add(name);
    FdoPtr<FdoGeometricPropertyDefinition> g =
        FdoGeometricPropertyDefinition::Create(L"Geometry", nullptr);
    props->Add(g);
    cls->SetGeometryProperty(g);
    classes->Add(cls);
    FdoPtr<FdoIApplySchema> apply =
        static_cast<FdoIApplySchema*>(c->CreateCommand(FdoCommandType_ApplySchema));
    apply->SetFeatureSchema(schema);
    apply->Execute();
    // Detach gives up the pointer without releasing it. Otherwise the smart pointer would drop its
    // reference on return and the caller would be left with a released connection.
    return c.Detach();
}

// One command and one pair of value objects serve all rows. The property values refer to name and
// geom, so changing those two in the loop is enough for the next Execute to insert new data.
// FeatId is left unset for the store to assign, and the selects count on ids that start at 1 and
// have no gaps.
void ProviderInsert(FdoIConnection* c, int rows) {
    FdoPtr<FdoIInsert> ins = static_cast<FdoIInsert*>(c->CreateCommand(FdoCommandType_Insert));
    ins->SetFeatureClassName(L"Points");
    FdoPtr<FdoPropertyValueCollection> pvs = ins->GetPropertyValues();
    FdoPtr<FdoStringValue> name = FdoStringValue::Create();
    FdoPtr<FdoGeometryValue> geom = FdoGeometryValue::Create();
    FdoPtr<FdoPropertyValue> p1 = FdoPropertyValue::Create(L"Name", name);
    FdoPtr<FdoPropertyValue> p2 = FdoPropertyValue::Create(L"Geometry", geom);
    pvs->Add(p1);
    pvs->Add(p2);
    for (int i = 0; i < rows; ++i) {
        name->SetString(std::to_wstring(i).c_str());
        std::vector<unsigned char> fgf = PointFgf(PointX(i), PointY(i));
        FdoPtr<FdoByteArray> bytes =
            FdoByteArray::Create(fgf.data(), static_cast<FdoInt32>(fgf.size()));
        geom->SetGeometry(bytes);
        // The reader is not read, only held until the end of the pass, where its reference is
        // released.
        FdoPtr<FdoIFeatureReader> r = ins->Execute();
    }
}

// Returns an open connection that the caller has to close. FeatId is an INTEGER PRIMARY KEY and so
// an alias of the rowid, which makes the id filter a rowid range. The R*Tree is a separate table
// that nothing here keeps in step with Points, so PeerInsert writes to both.
sqlite3* PeerStore(const std::string& file) {
    RemoveDb(file);
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; CREATE TABLE Points (FeatId INTEGER PRIMARY KEY "
                 "AUTOINCREMENT, Name TEXT, Geometry BLOB); CREATE VIRTUAL TABLE rt USING "
                 "rtree(id, minx, maxx, miny, maxy);",
                 nullptr, nullptr, nullptr);
    return db;
}

void PeerInsert(sqlite3* db, int rows) {
    // One transaction encloses all rows; without it SQLite would commit after every single
    // statement.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_stmt* idx = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Points (Name, Geometry) VALUES (?, ?)", -1, &ins, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO rt VALUES (?, ?, ?, ?, ?)", -1, &idx, nullptr);
    for (int i = 0; i < rows; ++i) {
        std::string name = std::to_string(i);
        std::vector<unsigned char> fgf = PointFgf(PointX(i), PointY(i));
        // SQLITE_TRANSIENT makes SQLite take its own copy. name and fgf end with each pass, while
        // a binding lasts until it is replaced.
        sqlite3_bind_text(ins, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(ins, 2, fgf.data(), static_cast<int>(fgf.size()), SQLITE_TRANSIENT);
        sqlite3_step(ins);
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(ins);
        // Read directly after the insert into Points, so that the index entry carries the id of
        // its row. The box select joins the two tables on this id.
        sqlite3_int64 id = sqlite3_last_insert_rowid(db);
        sqlite3_bind_int64(idx, 1, id);
        // A point has no extent, so minimum and maximum are equal on each axis.
        sqlite3_bind_double(idx, 2, PointX(i));
        sqlite3_bind_double(idx, 3, PointX(i));
        sqlite3_bind_double(idx, 4, PointY(i));
        sqlite3_bind_double(idx, 5, PointY(i));
        sqlite3_step(idx);
        sqlite3_reset(idx);
    }
    // Both statements must be gone before the caller closes the connection, because sqlite3_close
    // refuses while any remain.
    sqlite3_finalize(ins);
    sqlite3_finalize(idx);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// --- bulk insert ----------------------------------------------------------------------------

// A million points into a new store each time (made untimed), through the provider's insert
// command and through prepared statements. A few repetitions: each takes tens of seconds.
void BM_ProviderInsert(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const std::string ours = TempFile("provider-insert.db");
    const std::string theirs = TempFile("peer-insert.db");
    FdoPtr<FdoIConnection> c;
    sqlite3* db = nullptr;
    // The first function is the timed one, the second prepares an empty store for it. Closing is
    // part of the timed work on both sides, so writing put off until then is counted too. It is
    // also needed for the next round: ProviderStore deletes the old files before the assignment to
    // c releases the old connection.
    svbench::Side subject{[&] {
                              ProviderInsert(c, rows);
                              c->Close();
                          },
                          [&] { c = ProviderStore(ours); }};
    svbench::Side peer{[&] {
                           PeerInsert(db, rows);
                           sqlite3_close(db);
                       },
                       [&] { db = PeerStore(theirs); }};
    svbench::InterleavedOptions options;
    options.repetitions = 3;
    svbench::ReportInterleaved(state, "SqlitePeer", subject, peer, options);
    // Lets go of the last connection before its files are deleted.
    c = nullptr;
    RemoveDb(ours);
    RemoveDb(theirs);
}
BENCHMARK(BM_ProviderInsert)
    ->Arg(1000000)
    ->Apply(svbench::Interleaved)
    ->Unit(benchmark::kMillisecond);

// --- selects ---------------------------------------------------------------------------------

// The stores to select from, one pair per size, filled once per run.
FdoIConnection* ProviderRows(int rows) {
    static std::map<int, FdoPtr<FdoIConnection>> stores;
    // Indexing adds a null entry for a new size, which the test below recognises. References into
    // a std::map stay valid when other sizes are added.
    FdoPtr<FdoIConnection>& c = stores[rows];
    if (!c) {
        c = ProviderStore(TempFile(("provider-" + std::to_string(rows) + ".db").c_str()));
        ProviderInsert(c, rows);
    }
    return c;
}

sqlite3* PeerRows(int rows) {
    static std::map<int, sqlite3*> stores;
    sqlite3*& db = stores[rows];
    if (!db) {
        db = PeerStore(TempFile(("peer-" + std::to_string(rows) + ".db").c_str()));
        PeerInsert(db, rows);
    }
    return db;
}

// Reads every property of every row the command gives; the count of rows read.
int ReadAll(FdoISelect* select) {
    FdoPtr<FdoIFeatureReader> r = select->Execute();
    int count = 0;
    // The sum exists only to make use of each value read; handing it to DoNotOptimize keeps the
    // compiler from dropping the work.
    size_t bytes = 0;
    while (r->ReadNext()) {
        FdoInt32 n = 0;
        r->GetGeometry(L"Geometry", &n);
        bytes += static_cast<size_t>(n) + std::wcslen(r->GetString(L"Name")) +
                 static_cast<size_t>(r->GetInt64(L"FeatId") & 1);
        ++count;
    }
    benchmark::DoNotOptimize(bytes);
    return count;
}

int ReadAll(sqlite3_stmt* s) {
    int count = 0;
    size_t bytes = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        // Text and blob are fetched before their sizes are asked for, so each size belongs to the
        // form just fetched. The row with id 50,001 is named 50000 and adds 24 + 5 + 1 = 30.
        sqlite3_column_text(s, 1);
        sqlite3_column_blob(s, 2);
        bytes += static_cast<size_t>(sqlite3_column_bytes(s, 2)) +
                 static_cast<size_t>(sqlite3_column_bytes(s, 1)) +
                 static_cast<size_t>(sqlite3_column_int64(s, 0) & 1);
        ++count;
    }
    sqlite3_reset(s);
    benchmark::DoNotOptimize(bytes);
    return count;
}

// One select through the provider against the same select in SQL, each prepared anew for
// every call as an application's query would be; both must find `kSelected` rows. Both run on
// the calling thread alone, over files the page cache holds: timed by its processor clock.
void CompareSelects(benchmark::State& state, const std::wstring& filter, const char* sql,
                    const std::function<void(sqlite3_stmt*)>& bind) {
    const int rows = static_cast<int>(state.range(0));
    FdoIConnection* c = ProviderRows(rows);
    sqlite3* db = PeerRows(rows);
    // Both start at the expected count and change only on a mismatch, so a single wrong run stays
    // on record even if later runs are right.
    int ours = kSelected, theirs = kSelected;
    svbench::Side subject{[&] {
        FdoPtr<FdoISelect> sel = static_cast<FdoISelect*>(c->CreateCommand(FdoCommandType_Select));
        sel->SetFeatureClassName(L"Points");
        sel->SetFilter(filter.c_str());
        const int n = ReadAll(sel);
        if (n != kSelected)
            ours = n;
    }};
    svbench::Side peer{[&] {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        // The caller supplies the binding because only it knows the parameters of its SQL, which
        // lets the id and box selects share this function.
        bind(s);
        const int n = ReadAll(s);
        if (n != kSelected)
            theirs = n;
        sqlite3_finalize(s);
    }};
    svbench::ReportInterleaved(state, "SqlitePeer", subject, peer, svbench::OnThisThread());
    if (ours != kSelected || theirs != kSelected)
        state.SkipWithError("wrong count of rows");
    state.counters["rows_read"] = kSelected;
}

void BM_ProviderSelectIds(benchmark::State& state) {
    // With 1,000,000 rows the filter reads FeatId >= 500000 AND FeatId < 501000. Leaving out the
    // upper bound yields exactly kSelected ids.
    const std::int64_t first = FirstSelected(static_cast<int>(state.range(0)));
    CompareSelects(state,
                   L"FeatId >= " + std::to_wstring(first) + L" AND FeatId < " +
                       std::to_wstring(first + kSelected),
                   "SELECT FeatId, Name, Geometry FROM Points WHERE FeatId >= ? AND FeatId < ?",
                   [&](sqlite3_stmt* s) {
                       sqlite3_bind_int64(s, 1, first);
                       sqlite3_bind_int64(s, 2, first + kSelected);
                   });
}

void BM_ProviderSelectBox(benchmark::State& state) {
    double box[4];
    SelectedBox(static_cast<int>(state.range(0)), box);
    // to_wstring writes six decimals, which is exact for the half steps of the box: 99.5 becomes
    // 99.500000.
    auto text = [](double d) { return std::to_wstring(d); };
    // The ring visits the four corners and returns to the first, as a WKT polygon must be closed.
    // For 100,000 rows it starts and ends at 99.5 49.5.
    const std::wstring filter = L"Geometry ENVELOPEINTERSECTS GeomFromText('POLYGON ((" +
                                text(box[0]) + L" " + text(box[1]) + L", " + text(box[2]) + L" " +
                                text(box[1]) + L", " + text(box[2]) + L" " + text(box[3]) + L", " +
                                text(box[0]) + L" " + text(box[3]) + L", " + text(box[0]) + L" " +
                                text(box[1]) + L"))')";
    CompareSelects(state, filter,
                   "SELECT p.FeatId, p.Name, p.Geometry FROM rt JOIN Points p ON p.FeatId = "
                   "rt.id WHERE rt.maxx >= ? AND rt.minx <= ? AND rt.maxy >= ? AND rt.miny <= ?",
                   [&](sqlite3_stmt* s) {
                       // Parameters follow the order of the SQL, not that of the array: both x
                       // bounds, then both y bounds. Two boxes overlap when each one's maximum
                       // reaches the other's minimum on both axes, hence maxx is held against the
                       // box's min x and minx against its max x.
                       sqlite3_bind_double(s, 1, box[0]);
                       sqlite3_bind_double(s, 2, box[2]);
                       sqlite3_bind_double(s, 3, box[1]);
                       sqlite3_bind_double(s, 4, box[3]);
                   });
}

BENCHMARK(BM_ProviderSelectIds)
    ->Arg(100000)
    ->Arg(1000000)
    ->Apply(svbench::Interleaved)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProviderSelectBox)
    ->Arg(100000)
    ->Arg(1000000)
    ->Apply(svbench::Interleaved)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return svbench::RunWithRatios(argc, argv);
}
