// Writing bucket rows and reading diff lines of the exploded repository, each against
// RapidJSON doing the same JSON work (its writer; its document parser), timed interleaved in
// the same benchmark.
#include "svversions/IDiffFeatureCallback.h"
#include "svversions/JsonFeatureReader.h"
#include "svversions/JsonFeatureWriter.h"

#include "featuredb/Row.h"
#include "featuredb/TableDef.h"

#include <rapidjson/document.h>
#include <rapidjson/filewritestream.h>
#include <rapidjson/writer.h>

#include <benchmark/benchmark.h>

#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svtest/TempDir.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kRows = 2560;

std::vector<unsigned char> PointFgf(double x, double y) {
    std::vector<unsigned char> b(4 + 4 + 16);
    const std::int32_t type = 1, dim = 0;
    std::memcpy(&b[0], &type, 4);
    std::memcpy(&b[4], &dim, 4);
    std::memcpy(&b[8], &x, 8);
    std::memcpy(&b[16], &y, 8);
    return b;
}

// The rows' geometry as the model holds it, made before the clock runs: the peer starts
// from its numbers, the writer from these bytes.
const std::vector<std::vector<unsigned char>>& PointFgfs() {
    static const auto points = [] {
        std::vector<std::vector<unsigned char>> out;
        for (int id = 0; id < kRows; ++id)
            out.push_back(PointFgf(id * 0.1, id * 0.2));
        return out;
    }();
    return points;
}

void WriteBucketRows(const std::wstring& folder) {
    const auto& points = PointFgfs();
    orv::JsonFeatureWriter writer(folder, 0, 256);
    writer.BeginFile();
    for (int id = 0; id < kRows; ++id) {
        const auto& fgf = points[id];
        writer.BeginFeature(id);
        writer.BeginValues();
        writer.WriteInt64("", id);
        writer.WriteString("", "Building \"A\"\tnorth");
        writer.WriteDouble("", id * 1.25);
        writer.WriteGeometry("", fgf.data(), static_cast<int>(fgf.size()));
        writer.EndValues();
        writer.EndFeature();
    }
    writer.EndFile();
}

// The same rows as one JSON array each, in one file. Made anew like the writer's files: a file
// truncated and written again is flushed to disk on close by the file system.
void WriteRapidJsonRows(const std::string& path, std::vector<char>& buffer) {
    std::remove(path.c_str());
    std::FILE* f = std::fopen(path.c_str(), "w");
    rapidjson::FileWriteStream stream(f, buffer.data(), buffer.size());
    rapidjson::Writer<rapidjson::FileWriteStream> writer(stream);
    writer.StartArray();
    for (int id = 0; id < kRows; ++id) {
        writer.StartArray();
        writer.Int64(id);
        writer.String("Building \"A\"\tnorth");
        writer.Double(id * 1.25);
        writer.StartObject();
        writer.Key("type");
        writer.String("Point");
        writer.Key("coordinates");
        writer.StartArray();
        writer.Double(id * 0.1);
        writer.Double(id * 0.2);
        writer.EndArray();
        writer.EndObject();
        writer.EndArray();
    }
    writer.EndArray();
    stream.Flush();
    std::fclose(f);
}

void BM_WriteBucketRows(benchmark::State& state) {
    const svtest::TempDir dir("svversions-bench");
    const std::wstring folder = dir.wpath();
    const std::string path = dir.sub("peer");
    std::vector<char> buffer(262144);
    // Both sides write into the page cache on this thread: its processor time leaves out the
    // waits for the file system's journal, which the writeback of what earlier benchmarks
    // wrote makes long or short from one run of the program to the next.
    sync();
    svbench::InterleavedOptions options;
    options.clock = svbench::InterleavedOptions::Clock::ThreadCpu;
    svbench::ReportInterleaved(state, "RapidJsonWriterPeer",
                               svbench::Side{[&] { WriteBucketRows(folder); }},
                               svbench::Side{[&] { WriteRapidJsonRows(path, buffer); }}, options);
    state.SetItemsProcessed(kRows);
}
BENCHMARK(BM_WriteBucketRows)->Apply(svbench::Interleaved)->Unit(benchmark::kMicrosecond);

std::vector<std::string> DiffLines() {
    std::vector<std::string> lines;
    for (int id = 0; id < kRows; ++id)
        lines.push_back("+[" + std::to_string(id) + ",\"Building \\\"A\\\"\\tnorth\"," +
                        std::to_string(id * 1.25) + ",{\"type\": \"Point\",\"coordinates\": [" +
                        std::to_string(id * 0.1) + "," + std::to_string(id * 0.2) + "]}]");
    return lines;
}

class NullCallback : public orv::IDiffFeatureCallback {
public:
    void OnFeature(int, const fdo::Row& row) override { benchmark::DoNotOptimize(row.ID()); }
};

void BM_ReadDiffLines(benchmark::State& state) {
    std::vector<fdo::ColumnDef> columns(4);
    const fdo::ColumnDef::DataType types[] = {fdo::ColumnDef::Int64, fdo::ColumnDef::String,
                                              fdo::ColumnDef::Double, fdo::ColumnDef::Geometry};
    const wchar_t* names[] = {L"Id", L"Name", L"Height", L"Geom"};
    for (int i = 0; i < 4; ++i)
        columns[i].Initialize(names[i], types[i], 0, fdo::Value(), nullptr);
    fdo::TableDef def;
    def.Initialize(L"Default", L"Buildings", columns.data(), 4, 0, 3, 0);
    const auto lines = DiffLines();
    NullCallback callback;
    orv::JsonFeatureReader reader(&def, &callback, nullptr, nullptr);
    const svbench::Side subject{[&] {
        for (const auto& line : lines)
            reader.ParseDiffLine(line.c_str());
    }};
    const svbench::Side peer{[&] {
        for (const auto& line : lines) {
            rapidjson::Document doc;
            doc.Parse(line.c_str() + 1);
            benchmark::DoNotOptimize(doc.IsArray());
        }
    }};
    svbench::ReportInterleaved(state, "RapidJsonDocumentPeer", subject, peer);
    state.SetItemsProcessed(kRows);
}
BENCHMARK(BM_ReadDiffLines)->Apply(svbench::Interleaved)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return svbench::RunWithRatios(argc, argv);
}
