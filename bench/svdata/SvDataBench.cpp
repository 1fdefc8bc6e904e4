// Inserting 100 000 buildings through the record accessor in one bulk bracket, against sqlite3
// used directly on the same rows in one transaction, into a model made the same way (whose
// journal and envelope triggers fire for the peers too): a peer that also keeps the R*Tree
// (the same work) and one that writes the rows only. The accessor is timed interleaved with
// each peer in turn, in the same benchmark; prints its time as a multiple of each peer's.
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/FgfWriter.h"

#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svtest/TempDir.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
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

// A file in a folder of the program's own, removed when it ends.
std::string TempFile(const char* name) {
    static const svtest::TempDir dir("svdata-bench");
    return dir.sub(name);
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

const char* const kInsert =
    "INSERT INTO \"Buildings\" (\"_ExternalID\", \"_DataSourceID\", \"_Name\", \"_Height\", "
    "\"_RoofHeight\", \"_RoofType\", \"_Storeys\", \"_Geometry\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)";

void BindText(sqlite3_stmt* st, int index, const std::wstring& text) {
    const std::string utf8(text.begin(), text.end()); // the texts here are ASCII
    sqlite3_bind_text(st, index, utf8.c_str(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

// The envelope of a footprint as the model's R*Tree keeps it.
void Envelope(const std::vector<unsigned char>& fgf, double box[4]) {
    box[0] = box[1] = 1e300;
    box[2] = box[3] = -1e300;
    // Polygon: type, dimension, ring count, point count, then x y pairs.
    std::int32_t points = 0;
    std::memcpy(&points, fgf.data() + 12, 4);
    for (std::int32_t i = 0; i < points; ++i) {
        double xy[2];
        std::memcpy(xy, fgf.data() + 16 + 16 * i, 16);
        box[0] = std::min(box[0], xy[0]);
        box[1] = std::min(box[1], xy[1]);
        box[2] = std::max(box[2], xy[0]);
        box[3] = std::max(box[3], xy[1]);
    }
}

// The rows through prepared statements in one transaction. With `index`, the work the model
// needs besides: the envelope into the R*Tree and the row's stale note (made by the trigger)
// taken out again.
void RawInsert(sqlite3* db, bool index) {
    const std::vector<BuildingRow>& rows = Rows();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_stmt* rtree = nullptr;
    sqlite3_stmt* noted = nullptr;
    sqlite3_prepare_v2(db, kInsert, -1, &st, nullptr);
    if (index) {
        sqlite3_prepare_v2(db, "INSERT INTO \"Buildings__Geometry_rtree_9\" VALUES (?, ?, ?, ?, ?)",
                           -1, &rtree, nullptr);
        sqlite3_prepare_v2(db,
                           "DELETE FROM fdo_stale_envelopes WHERE table_name = 'Buildings' AND "
                           "column_name = '_Geometry' AND id = ?",
                           -1, &noted, nullptr);
    }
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
        if (!index)
            continue;
        const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
        double box[4];
        Envelope(r.footprint, box);
        sqlite3_bind_int64(rtree, 1, id);
        sqlite3_bind_double(rtree, 2, box[0]);
        sqlite3_bind_double(rtree, 3, box[2]);
        sqlite3_bind_double(rtree, 4, box[1]);
        sqlite3_bind_double(rtree, 5, box[3]);
        sqlite3_step(rtree);
        sqlite3_reset(rtree);
        sqlite3_bind_int64(noted, 1, id);
        sqlite3_step(noted);
        sqlite3_reset(noted);
    }
    sqlite3_finalize(st);
    sqlite3_finalize(rtree);
    sqlite3_finalize(noted);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// A peer writing into a model made the same way as the accessor's.
class SqlitePeer {
public:
    SqlitePeer(std::string file, bool index) : m_file(std::move(file)), m_index(index) {}
    ~SqlitePeer() {
        Close();
        RemoveModel(m_file);
    }
    svbench::Side Side() {
        return {[this] {
                    if (m_db)
                        RawInsert(m_db, m_index);
                },
                [this] {
                    Close();
                    RemoveModel(m_file);
                    {
                        orv::Database model;
                        if (!model.Create(Wide(m_file), L"UTM84-32N", L"")) {
                            created = false;
                            return;
                        }
                    }
                    sqlite3_open(m_file.c_str(), &m_db);
                }};
    }
    bool created = true;

private:
    void Close() {
        if (m_db)
            sqlite3_close(m_db);
        m_db = nullptr;
    }
    std::string m_file;
    bool m_index;
    sqlite3* m_db = nullptr;
};

// The accessor against two peers, each timed interleaved with it: what a program of its own
// writing the model with sqlite3 does for the same rows, and the rows alone (their journal and
// stale notes are written by the triggers).
void BM_DatabaseObjectBulkInsert(benchmark::State& state) {
    const std::vector<BuildingRow>& rows = Rows();
    const std::string file = TempFile("accessor.svdb");
    // Made, and closed again, untimed before each call.
    std::shared_ptr<orv::Database> db;
    std::unique_ptr<orv::Building> building;
    bool created = true;
    auto close = [&] {
        building.reset();
        if (db)
            db->Close();
        db.reset();
    };
    const svbench::Side subject{[&] {
                                    if (!building)
                                        return;
                                    building->beginBulk();
                                    for (const BuildingRow& r : rows) {
                                        building->clearValues();
                                        building->setExternalID(r.externalId);
                                        building->setDataSourceID(kSource);
                                        building->setValue(orv::DatabaseObject::_Name, r.name);
                                        building->setHeight(r.height);
                                        building->setRoofHeight(r.roofHeight);
                                        building->setValue(orv::Building::_RoofType, r.roofType);
                                        building->setValue(orv::Building::_Storeys, r.storeys);
                                        building->setGeometry(r.footprint);
                                        building->insert();
                                    }
                                    building->endBulk();
                                },
                                [&] {
                                    close();
                                    RemoveModel(file);
                                    db = std::make_shared<orv::Database>();
                                    if (!db->Create(Wide(file), L"UTM84-32N", L"")) {
                                        created = false;
                                        return;
                                    }
                                    building = std::make_unique<orv::Building>(db);
                                }};
    SqlitePeer sameWork(TempFile("peer-same.svdb"), true);
    SqlitePeer rowsOnly(TempFile("peer-rows.svdb"), false);
    // Seconds a call, writing files: few repetitions of one call each, by the wall clock.
    svbench::InterleavedOptions options;
    options.repetitions = 5;
    options.minRepetitionSeconds = 0;
    for (auto _ : state) {
        const svbench::InterleavedTimes same =
            svbench::TimeInterleaved(subject, sameWork.Side(), options);
        const svbench::InterleavedTimes bare =
            svbench::TimeInterleaved(subject, rowsOnly.Side(), options);
        state.SetIterationTime(same.subject);
        const std::string x = svbench::RatioCounterPrefix();
        state.counters[x + "SqliteSameWorkPeer"] = same.ratio;
        state.counters[x + "SqliteRowsOnlyPeer"] = bare.ratio;
        state.counters["same_s"] = same.peer;
        state.counters["rows_s"] = bare.peer;
        state.counters["spread"] = std::max(same.spread, bare.spread);
    }
    close();
    RemoveModel(file);
    if (!created || !sameWork.created || !rowsOnly.created)
        state.SkipWithError("the model cannot be created");
    state.counters["rows/s"] = benchmark::Counter(kBuildings, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DatabaseObjectBulkInsert)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return svbench::RunWithRatios(argc, argv);
}
