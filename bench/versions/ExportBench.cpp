// The exploded export of a whole table of 100,000 buildings (every bucket file written)
// against ogr2ogr writing the same rows, read from a GeoPackage, as GeoJSON text sequences:
// both read an SQLite file and write one JSON object per feature. Timed interleaved.
#include "svversions/ChildProcess.h"
#include "svversions/ExplodedExport.h"

#include "featuredb/ColumnDef.h"
#include "featuredb/CoordSys.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/DatabaseFdo.h"
#include "featuredb/DbPool.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "BuildingsModel.h"
#include "svbench/Interleaved.h"
#include "svtest/TempDir.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 100000;
// Squares in longitude and latitude: ogr2ogr refuses to write GeoJSON outside those bounds.
constexpr double kSide = 0.25;

double X(int i) {
    return i % 1000 * 0.3 - 150;
}
double Y(int i) {
    return i / 1000 * 1.5 - 75;
}
std::string Name(int i) {
    return "Building " + std::to_string(i);
}
double Height(int i) {
    return 10.0 + i % 7;
}

// The rows in a model database and in a GeoPackage, made once when the benchmark starts, in a
// temporary folder removed at the end.
class Inputs {
public:
    Inputs() {
        db = versionsbench::MakeBuildingsModel(
            m_folder.wsub("model.sqlite"), kRows, false, [](int i) {
                const std::string name = Name(i);
                return versionsbench::Building{std::wstring(name.begin(), name.end()), Height(i),
                                               X(i), Y(i), kSide};
            });
        ok = WriteGeoPackage();
    }
    ~Inputs() {
        fdo::DbPool::ReleaseConnection(db, true);
        fdo::DbPool::CloseAllFreeConnections();
    }

    std::string Sub(const char* name) const { return m_folder.sub(name); }
    std::wstring WSub(const char* name) const { return m_folder.wsub(name); }

    fdo::Database* db = nullptr;
    std::string geoPackage;
    bool ok = false;

private:
    bool WriteGeoPackage() {
        GDALAllRegister();
        geoPackage = m_folder.sub("buildings.gpkg");
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
        if (!driver)
            return false;
        std::unique_ptr<GDALDataset> ds(
            driver->Create(geoPackage.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
        if (!ds)
            return false;
        OGRLayer* layer = ds->CreateLayer("Buildings", nullptr, wkbPolygon, nullptr);
        OGRFieldDefn name("Name", OFTString);
        OGRFieldDefn height("Height", OFTReal);
        if (!layer || layer->CreateField(&name) != OGRERR_NONE ||
            layer->CreateField(&height) != OGRERR_NONE || layer->StartTransaction() != OGRERR_NONE)
            return false;
        for (int i = 0; i < kRows; ++i) {
            OGRFeature feature(layer->GetLayerDefn());
            feature.SetField(0, Name(i).c_str());
            feature.SetField(1, Height(i));
            OGRLinearRing ring;
            const double x = X(i), y = Y(i);
            ring.addPoint(x, y);
            ring.addPoint(x + kSide, y);
            ring.addPoint(x + kSide, y + kSide);
            ring.addPoint(x, y + kSide);
            ring.addPoint(x, y);
            OGRPolygon polygon;
            polygon.addRing(&ring);
            feature.SetGeometry(&polygon);
            if (layer->CreateFeature(&feature) != OGRERR_NONE)
                return false;
        }
        return layer->CommitTransaction() == OGRERR_NONE;
    }

    svtest::TempDir m_folder{"svversions-exportbench"};
};

// Runs a program without a shell; false when it fails.
bool Run(std::vector<std::string> arguments) {
    std::unique_ptr<orv::ChildProcess> child(
        orv::ChildProcess::Start(arguments, "", {"LC_ALL=C"}, true));
    if (!child)
        return false;
    char buffer[4096];
    while (child->Read(buffer, sizeof buffer)) {
    }
    if (child->Finish() == 0)
        return true;
    std::fprintf(stderr, "%s failed: %s\n", arguments[0].c_str(), child->ErrorOutput().c_str());
    return false;
}

std::size_t Lines(const std::string& file) {
    std::ifstream in(file);
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    return lines;
}

void BM_ExportTable(benchmark::State& state) {
    static Inputs inputs;
    if (!inputs.ok) {
        state.SkipWithError("the inputs were not made");
        return;
    }
    const std::wstring exploded = inputs.WSub("exploded");
    const std::string sequence = inputs.Sub("buildings.geojsons");
    bool ok = true, peerOk = true;
    const fdo::TableDef& def = *(*inputs.db->Def())[L"Buildings"];
    const svbench::Side subject{
        [&] {
            ok = orv::ExportTable(*inputs.db, def, exploded, nullptr, orv::kExplodedBucketSize) &&
                 ok;
        },
        [&] {
            std::error_code error;
            std::filesystem::remove_all(std::filesystem::path(inputs.Sub("exploded")), error);
        }};
    const svbench::Side peer{
        [&] {
            peerOk = Run({"ogr2ogr", "-f", "GeoJSONSeq", sequence, inputs.geoPackage}) && peerOk;
        },
        [&] { std::remove(sequence.c_str()); }};
    svbench::InterleavedOptions options;
    options.repetitions = 9;
    options.minRepetitionSeconds = 0;
    // What was written before (the inputs, other programs) goes to disk first, not during
    // these repetitions.
    sync();
    svbench::ReportInterleaved(state, "Ogr2OgrGeoJsonSeqPeer", subject, peer, options);

    // Both wrote every row: one line per feature from ogr2ogr, each building's name once in
    // the bucket files.
    std::size_t names = 0;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(inputs.Sub("exploded"))) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        for (auto at = text.find("Building "); at != std::string::npos;
             at = text.find("Building ", at + 1))
            ++names;
    }
    const std::size_t lines = Lines(sequence);
    if (!ok || !peerOk || lines != kRows || names != kRows) {
        std::fprintf(stderr, "export %s, ogr2ogr %s, %zu lines, %zu names\n", ok ? "ran" : "failed",
                     peerOk ? "ran" : "failed", lines, names);
        state.SkipWithError("an export failed or missed rows");
    }
    state.SetItemsProcessed(kRows);
}
BENCHMARK(BM_ExportTable)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

} // namespace
