// A full scan of a GeoPackage layer of a million features through the OGR back end (rows with
// FGF geometry) against a plain GDAL loop reading the same features and exporting their WKB,
// timed interleaved.
#include "featuredb/DatabaseOgr.h"
#include "featuredb/TableOgr.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "svbench/Interleaved.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFeatures = 1000000;

// A GeoPackage of square polygons with two attributes. Writing a million features takes a
// while: the file is kept in the system's temporary folder for the next runs, written under
// another name first so that an interrupted run leaves no partial file behind.
const std::string& Source() {
    static const std::string path = [] {
        fdo::DatabaseOgr::RegisterDrivers();
        namespace fs = std::filesystem;
        const fs::path folder = fs::temp_directory_path() / "stratavo-bench";
        std::error_code error;
        fs::create_directories(folder, error);
        const std::string done =
            (folder / ("squares-" + std::to_string(kFeatures) + ".gpkg")).string();
        if (fs::exists(done))
            return done;
        const std::string file = done + ".part" + std::to_string(::getpid());
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
        std::unique_ptr<GDALDataset> ds(
            driver->Create(file.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
        OGRLayer* layer = ds->CreateLayer("squares", nullptr, wkbPolygon, nullptr);
        OGRFieldDefn v("v", OFTInteger);
        OGRFieldDefn name("name", OFTString);
        layer->CreateField(&v);
        layer->CreateField(&name);
        const bool transaction = layer->StartTransaction() == OGRERR_NONE;
        for (int i = 0; i < kFeatures; ++i) {
            OGRFeature feature(layer->GetLayerDefn());
            feature.SetField(0, i);
            feature.SetField(1, ("feature " + std::to_string(i)).c_str());
            OGRLinearRing ring;
            const double x = i % 1000, y = i / 1000;
            ring.addPoint(x, y);
            ring.addPoint(x + 1, y);
            ring.addPoint(x + 1, y + 1);
            ring.addPoint(x, y + 1);
            ring.addPoint(x, y);
            OGRPolygon polygon;
            polygon.addRing(&ring);
            feature.SetGeometry(&polygon);
            if (layer->CreateFeature(&feature) != OGRERR_NONE)
                break;
        }
        if (transaction && layer->CommitTransaction() != OGRERR_NONE)
            std::fprintf(stderr, "featuredb_bench: the source was not written\n");
        ds.reset();
        fs::rename(file, done, error);
        return done;
    }();
    return path;
}

void BM_OgrScan(benchmark::State& state) {
    const std::string& path = Source();
    fdo::DatabaseOgr db;
    const std::wstring wpath(path.begin(), path.end());
    std::unique_ptr<GDALDataset> ds(
        GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!db.Connect(wpath.c_str(), nullptr, nullptr, true, true) || !ds) {
        state.SkipWithError("cannot open the source");
        return;
    }
    fdo::Table* table = db[0];
    long ours = 0, theirs = 0;
    svbench::Side subject{[&] {
        table->Query();
        long sum = 0, rows = 0;
        while (const fdo::Row* row = table->Next()) {
            sum += row->GeomLen() + static_cast<long>((*row)[2].AsInt()) +
                   static_cast<long>(std::wcslen((*row)[3].AsString()));
            ++rows;
        }
        benchmark::DoNotOptimize(sum);
        ours = rows;
    }};
    // A plain GDAL loop: each feature's WKB, its number and its text.
    OGRLayer* layer = ds->GetLayer(0);
    std::vector<unsigned char> wkb;
    svbench::Side peer{[&] {
        layer->ResetReading();
        long sum = 0, rows = 0;
        while (OGRFeature* feature = layer->GetNextFeature()) {
            if (OGRGeometry* geometry = feature->GetGeometryRef()) {
                wkb.resize(geometry->WkbSize());
                geometry->exportToWkb(wkbNDR, wkb.data(), wkbVariantOldOgc);
                sum += static_cast<long>(wkb.size());
            }
            sum += feature->GetFieldAsInteger(0) +
                   static_cast<long>(std::strlen(feature->GetFieldAsString(1)));
            OGRFeature::DestroyFeature(feature);
            ++rows;
        }
        benchmark::DoNotOptimize(sum);
        theirs = rows;
    }};
    svbench::InterleavedOptions options;
    options.repetitions = 7; // a second or more per scan
    svbench::ReportInterleaved(state, "GdalPeer", subject, peer, options);
    if (ours != kFeatures || theirs != kFeatures)
        state.SkipWithError("not every feature was read");
    state.counters["features"] = kFeatures;
}
BENCHMARK(BM_OgrScan)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

} // namespace
