// Inserting 100 000 buildings through the record accessor in one bulk bracket, against sqlite3
// used directly on the same rows in one transaction (the peers): into a model made the same
// way, whose journal and envelope triggers fire for the peer too, and into a plain table of
// the same columns. Prints the accessor's time as a multiple of each peer's.
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/FgfWriter.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kBuildings = 100000;

struct BuildingRow {
    std::wstring externalId, name, roofType;
    double height, roofHeight;
    int storeys;
    std::vector<unsigned char> footprint;
};

const std::wstring kSource = L"{5a3c0000-0000-4000-8000-00000000bench}";

const std::vector<BuildingRow>& Rows() {
    static const std::vector<BuildingRow> rows = [] {
        std::vector<BuildingRow> out(kBuildings);
        for (int i = 0; i < kBuildings; ++i) {
            BuildingRow& r = out[static_cast<size_t>(i)];
            const double x = 500000 + (i % 400) * 25.0, y = 5400000 + (i / 400) * 25.0;
            r.externalId = L"b" + std::to_wstring(i);
            r.name = L"Building " + std::to_wstring(i);
            r.roofType = (i % 3) ? L"gable" : L"flat";
            r.height = 6 + (i % 40) * 0.5;
            r.roofHeight = (i % 3) ? 3.0 : 0.0;
            r.storeys = 2 + i % 8;
            r.footprint =
                orv::FgfWriter::Polygon({{orv::Vec3d(x, y, 0), orv::Vec3d(x + 15, y, 0),
                                          orv::Vec3d(x + 15, y + 12, 0), orv::Vec3d(x, y + 12, 0)}},
                                        false);
        }
        return out;
    }();
    return rows;
}

std::string TempFile(const char* name) {
    return "/tmp/svdata-bench-" + std::to_string(getpid()) + "-" + name;
}

void RemoveModel(const std::string& file) {
    for (const char* suffix : {"", "-wal", "-shm"})
        std::remove((file + suffix).c_str());
    const std::string folder = file.substr(0, file.rfind('.')) + ".files";
    std::remove((folder + "/CitySchema.svschema").c_str());
    rmdir(folder.c_str());
}

std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

void SetCounters(benchmark::State& state) {
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kBuildings) *
                                                      static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

void BM_DatabaseObjectBulkInsert(benchmark::State& state) {
    const std::vector<BuildingRow>& rows = Rows();
    const std::string file = TempFile("accessor.svdb");
    for (auto _ : state) {
        state.PauseTiming();
        RemoveModel(file);
        auto db = std::make_shared<orv::Database>();
        if (!db->Create(Wide(file), L"UTM84-32N", L"")) {
            state.SkipWithError("the model cannot be created");
            break;
        }
        {
            orv::Building building(db);
            state.ResumeTiming();
            building.beginBulk();
            for (const BuildingRow& r : rows) {
                building.clearValues();
                building.setExternalID(r.externalId);
                building.setDataSourceID(kSource);
                building.setValue(orv::DatabaseObject::_Name, r.name);
                building.setHeight(r.height);
                building.setRoofHeight(r.roofHeight);
                building.setValue(orv::Building::_RoofType, r.roofType);
                building.setValue(orv::Building::_Storeys, r.storeys);
                building.setGeometry(r.footprint);
                building.insert();
            }
            building.endBulk();
            state.PauseTiming();
        }
        db->Close();
        state.ResumeTiming();
    }
    SetCounters(state);
    RemoveModel(file);
}

const char* const kInsert =
    "INSERT INTO \"Buildings\" (\"_ExternalID\", \"_DataSourceID\", \"_Name\", \"_Height\", "
    "\"_RoofHeight\", \"_RoofType\", \"_Storeys\", \"_Geometry\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)";

void BindText(sqlite3_stmt* st, int index, const std::wstring& text) {
    const std::string utf8(text.begin(), text.end()); // the texts here are ASCII
    sqlite3_bind_text(st, index, utf8.c_str(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

// The rows through one prepared statement in one transaction.
void RawInsert(sqlite3* db) {
    const std::vector<BuildingRow>& rows = Rows();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kInsert, -1, &st, nullptr);
    for (const BuildingRow& r : rows) {
        BindText(st, 1, r.externalId);
        BindText(st, 2, kSource);
        BindText(st, 3, r.name);
        sqlite3_bind_double(st, 4, r.height);
        sqlite3_bind_double(st, 5, r.roofHeight);
        BindText(st, 6, r.roofType);
        sqlite3_bind_int(st, 7, r.storeys);
        sqlite3_bind_blob(st, 8, r.footprint.data(), static_cast<int>(r.footprint.size()),
                          SQLITE_TRANSIENT);
        if (sqlite3_step(st) != SQLITE_DONE)
            break;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

void RunPeer(benchmark::State& state, const std::string& file, bool model) {
    Rows();
    for (auto _ : state) {
        state.PauseTiming();
        RemoveModel(file);
        if (model) {
            orv::Database db;
            if (!db.Create(Wide(file), L"UTM84-32N", L"")) {
                state.SkipWithError("the model cannot be created");
                break;
            }
        }
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (!model)
            sqlite3_exec(db,
                         "CREATE TABLE \"Buildings\" (\"_ID\" INTEGER PRIMARY KEY AUTOINCREMENT, "
                         "\"_Geometry\" BLOB, \"_Name\" TEXT, \"_Description\" TEXT, "
                         "\"_ExternalID\" TEXT, \"_DataSourceID\" TEXT, \"_ElevationOffset\" "
                         "REAL, \"_ToolTip\" TEXT, \"_Link\" TEXT, \"_ModifiedDateTime\" "
                         "TIMESTAMP, \"_ModelUri\" TEXT, \"_ModelVisible\" BOOLEAN, "
                         "\"_ManualStyle\" TEXT, \"_RuleStyle\" TEXT, \"_ModelRotation\" REAL, "
                         "\"_ModelScaleX\" REAL, \"_ModelScaleY\" REAL, \"_ModelScaleZ\" REAL, "
                         "\"_ModelTranslateZ\" REAL, \"_Height\" REAL, \"_RoofHeight\" REAL, "
                         "\"_RoofHeightAbsolute\" BOOLEAN, \"_RoofType\" TEXT, \"_RoofMaterial\" "
                         "TEXT, \"_Storeys\" INT, \"_Usage\" TEXT)",
                         nullptr, nullptr, nullptr);
        state.ResumeTiming();
        RawInsert(db);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    SetCounters(state);
    RemoveModel(file);
}

void BM_DatabaseObjectBulkInsert_ModelFilePeer(benchmark::State& state) {
    RunPeer(state, TempFile("peer-model.svdb"), true);
}

void BM_DatabaseObjectBulkInsert_PlainTablePeer(benchmark::State& state) {
    RunPeer(state, TempFile("peer-plain.svdb"), false);
}

BENCHMARK(BM_DatabaseObjectBulkInsert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DatabaseObjectBulkInsert_ModelFilePeer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DatabaseObjectBulkInsert_PlainTablePeer)->Unit(benchmark::kMillisecond)->Iterations(3);

// After the runs, the accessor's time per row as a multiple of each peer's.
class PeerRatios : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            m_seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        double own = 0;
        for (const auto& [name, seconds] : m_seconds)
            if (name.find("Peer") == std::string::npos)
                own = seconds;
        for (const auto& [name, seconds] : m_seconds)
            if (name.find("Peer") != std::string::npos && seconds > 0 && own > 0)
                std::printf("accessor / %s = %.2f\n", name.c_str(), own / seconds);
    }

private:
    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    PeerRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
