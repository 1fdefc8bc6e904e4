// The SQLite provider against sqlite3 used directly (the peer) on the same
// rows: a batch of inserts, and reading every row back. Each benchmark pair
// runs in one process; compare the "rows/s" counters of a pair.
#include "Fdo/Fdo.h"
#include "Fdo/FdoCommands.h"
#include "Fdo/FdoFeatureAccessManager.h"
#include "Fdo/FdoIConnection.h"

#include "svtest/TempDir.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

const int kRows = 2000;

// A file in a folder of the program's own, removed when it ends.
std::string TempFile(const char* name) {
    static const svtest::TempDir dir("fdosqlite-bench");
    return dir.sub(name);
}

void RemoveDb(const std::string& f) {
    for (const char* suffix : {"", "-wal", "-shm"})
        unlink((f + suffix).c_str());
}

std::vector<unsigned char> PointFgf(double x, double y) {
    std::vector<unsigned char> b(24);
    int32_t head[2] = {1, 0};
    double xy[2] = {x, y};
    std::memcpy(b.data(), head, 8);
    std::memcpy(b.data() + 8, xy, 16);
    return b;
}

FdoIConnection* ProviderStore(const std::string& file) {
    RemoveDb(file);
    FdoPtr<IConnectionManager> m = FdoFeatureAccessManager::GetConnectionManager();
    FdoPtr<FdoIConnection> c = m->CreateConnection(L"OSGeo.SQLite");
    std::wstring cs =
        L"File=\"" + std::wstring(file.begin(), file.end()) + L"\";UseFdoMetadata=TRUE";
    c->SetConnectionString(cs.c_str());
    FdoPtr<FdoICreateDataStore> create =
        static_cast<FdoICreateDataStore*>(c->CreateCommand(FdoCommandType_CreateDataStore));
    create->Execute();
    c->Open();
    FdoPtr<FdoFeatureSchema> schema = FdoFeatureSchema::Create(L"Bench", nullptr);
    FdoPtr<FdoClassCollection> classes = schema->GetClasses();
    FdoPtr<FdoFeatureClass> cls = FdoFeatureClass::Create(L"Points", nullptr);
    FdoPtr<FdoPropertyDefinitionCollection> props = cls->GetProperties();
    FdoPtr<FdoDataPropertyDefinition> id = FdoDataPropertyDefinition::Create(L"FeatId", nullptr);
    id->SetDataType(FdoDataType_Int64);
    props->Add(id);
    FdoPtr<FdoDataPropertyDefinitionCollection> ids = cls->GetIdentityProperties();
    ids->Add(id);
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
    return c.Detach();
}

void ProviderInsert(FdoIConnection* c) {
    FdoPtr<FdoIInsert> ins = static_cast<FdoIInsert*>(c->CreateCommand(FdoCommandType_Insert));
    ins->SetFeatureClassName(L"Points");
    FdoPtr<FdoPropertyValueCollection> pvs = ins->GetPropertyValues();
    FdoPtr<FdoStringValue> name = FdoStringValue::Create();
    FdoPtr<FdoGeometryValue> geom = FdoGeometryValue::Create();
    FdoPtr<FdoPropertyValue> p1 = FdoPropertyValue::Create(L"Name", name);
    FdoPtr<FdoPropertyValue> p2 = FdoPropertyValue::Create(L"Geometry", geom);
    pvs->Add(p1);
    pvs->Add(p2);
    for (int i = 0; i < kRows; ++i) {
        name->SetString(std::to_wstring(i).c_str());
        std::vector<unsigned char> fgf = PointFgf(i, -i);
        FdoPtr<FdoByteArray> bytes =
            FdoByteArray::Create(fgf.data(), static_cast<FdoInt32>(fgf.size()));
        geom->SetGeometry(bytes);
        FdoPtr<FdoIFeatureReader> r = ins->Execute();
    }
}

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

void PeerInsert(sqlite3* db) {
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_stmt* idx = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Points (Name, Geometry) VALUES (?, ?)", -1, &ins, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO rt VALUES (?, ?, ?, ?, ?)", -1, &idx, nullptr);
    for (int i = 0; i < kRows; ++i) {
        std::string name = std::to_string(i);
        std::vector<unsigned char> fgf = PointFgf(i, -i);
        sqlite3_bind_text(ins, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(ins, 2, fgf.data(), static_cast<int>(fgf.size()), SQLITE_TRANSIENT);
        sqlite3_step(ins);
        sqlite3_reset(ins);
        sqlite3_int64 id = sqlite3_last_insert_rowid(db);
        sqlite3_bind_int64(idx, 1, id);
        for (int k = 0; k < 4; ++k)
            sqlite3_bind_double(idx, k + 2, k < 2 ? i : -i);
        sqlite3_step(idx);
        sqlite3_reset(idx);
    }
    sqlite3_finalize(ins);
    sqlite3_finalize(idx);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

void BM_ProviderInsertBatch(benchmark::State& state) {
    std::string file = TempFile("provider-insert.db");
    for (auto _ : state) {
        state.PauseTiming();
        FdoPtr<FdoIConnection> c = ProviderStore(file);
        state.ResumeTiming();
        ProviderInsert(c);
        c->Close();
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
    RemoveDb(file);
}

void BM_PeerSqliteInsertBatch(benchmark::State& state) {
    std::string file = TempFile("peer-insert.db");
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = PeerStore(file);
        state.ResumeTiming();
        PeerInsert(db);
        sqlite3_close(db);
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
    RemoveDb(file);
}

void BM_ProviderSelectAll(benchmark::State& state) {
    std::string file = TempFile("provider-select.db");
    FdoPtr<FdoIConnection> c = ProviderStore(file);
    ProviderInsert(c);
    for (auto _ : state) {
        FdoPtr<FdoISelect> sel = static_cast<FdoISelect*>(c->CreateCommand(FdoCommandType_Select));
        sel->SetFeatureClassName(L"Points");
        FdoPtr<FdoIFeatureReader> r = sel->Execute();
        size_t bytes = 0;
        while (r->ReadNext()) {
            FdoInt32 n = 0;
            r->GetGeometry(L"Geometry", &n);
            bytes += static_cast<size_t>(n) + wcslen(r->GetString(L"Name"));
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
    c->Close();
    RemoveDb(file);
}

void BM_PeerSqliteSelectAll(benchmark::State& state) {
    std::string file = TempFile("peer-select.db");
    sqlite3* db = PeerStore(file);
    PeerInsert(db);
    for (auto _ : state) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT FeatId, Name, Geometry FROM Points", -1, &s, nullptr);
        size_t bytes = 0;
        while (sqlite3_step(s) == SQLITE_ROW)
            bytes += static_cast<size_t>(sqlite3_column_bytes(s, 2)) +
                     static_cast<size_t>(sqlite3_column_bytes(s, 1));
        sqlite3_finalize(s);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
    sqlite3_close(db);
    RemoveDb(file);
}

BENCHMARK(BM_ProviderInsertBatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerSqliteInsertBatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProviderSelectAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerSqliteSelectAll)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
