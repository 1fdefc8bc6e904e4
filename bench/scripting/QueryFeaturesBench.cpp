// A script reading two columns of 100 000 buildings through a feature set's QueryFeatures and
// a callback, against a python3 loop reading the same columns with its sqlite3 module, on one
// model made here. The peer times its own loop (connection, query and rows): the interpreter's
// start is no part of the work compared.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <QScriptValue>
#include <QString>

#include "svbench/RatioReporter.h"
#include "svcoreapi/Data/FeatureSet.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/FgfWriter.h"
#include "svscript/Engine.h"
#include "svscript/FeatureSet.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace {

constexpr int kBuildings = 100000;

// The model, made once: building i is named "Building <i>" with a height of 6 + (i % 40) / 2.
const std::string& ModelFile() {
    static const svtest::TempDir dir("svscript-query-bench");
    static const std::string file = [] {
        const std::string path = dir.sub("town.sqlite");
        auto db = std::make_shared<orv::Database>();
        if (!db->Create(svtest::WidenUtf8(path), L"UTM84-32N", L""))
            return std::string();
        orv::Building building(db);
        building.beginBulk();
        for (int i = 0; i < kBuildings; ++i) {
            const double x = 500000 + (i % 400) * 25.0, y = 5400000 + (i / 400) * 25.0;
            building.clearValues();
            building.setValue(orv::DatabaseObject::_Name, L"Building " + std::to_wstring(i));
            building.setHeight(6 + (i % 40) * 0.5);
            building.setGeometry(orv::FgfWriter::Rectangle(
                orv::BBox<2, double>(orv::Vec2d(x, y), orv::Vec2d(x + 15, y + 12))));
            building.insert();
        }
        building.endBulk();
        db->Close();
        return path;
    }();
    return file;
}

const char* const kScript = "var n = 0, sum = 0;\n"
                            "var count = fs.QueryFeatures(function (row, c) {\n"
                            "    n += row._Name.length; sum += row._Height;\n"
                            "});\n"
                            "count + ' ' + n + ' ' + sum";

const char* const kPeer =
    "import sqlite3, sys, time\n"
    "start = time.perf_counter()\n"
    "db = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)\n"
    "count = n = 0\n"
    "total = 0.0\n"
    "for name, height in db.execute('SELECT _Name, _Height FROM Buildings'):\n"
    "    count += 1; n += len(name); total += height\n"
    "db.close()\n"
    "print(count, n, total, time.perf_counter() - start)\n";

void BM_QueryFeatures(benchmark::State& state) {
    if (ModelFile().empty()) {
        state.SkipWithError("the model cannot be made");
        return;
    }
    auto db = std::make_shared<orv::Database>();
    if (!db->Open(svtest::WidenUtf8(ModelFile()), false)) {
        state.SkipWithError("the model cannot be opened");
        return;
    }
    {
        velm::js::Engine engine(false, nullptr);
        auto set =
            std::make_shared<orv::api::FeatureSet>(db, db->GetClassID(L"Buildings"), nullptr);
        set->addAllFeatures();
        engine.globalObject().setProperty("fs",
                                          engine.toScriptValue(new velm::js::FeatureSet(set)));
        std::string result;
        for (auto _ : state)
            result = engine.evaluateScript(kScript, QString()).toString().toStdString();
        if (result.rfind(std::to_string(kBuildings) + " ", 0) != 0)
            state.SkipWithError(("the script read " + result).c_str());
    }
    db->Close();
}
BENCHMARK(BM_QueryFeatures)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

void BM_QueryFeatures_Python3SqlitePeer(benchmark::State& state) {
    if (ModelFile().empty()) {
        state.SkipWithError("the model cannot be made");
        return;
    }
    std::string result;
    for (auto _ : state) {
        result = svtest::RunProcess({"python3", "-c", kPeer, ModelFile()}).out;
        const std::size_t last = result.find_last_of(' ');
        const double seconds = last == std::string::npos ? 0 : std::atof(result.c_str() + last);
        if (seconds <= 0) {
            state.SkipWithError(("python3 said " + result).c_str());
            return;
        }
        state.SetIterationTime(seconds);
    }
    if (result.rfind(std::to_string(kBuildings) + " ", 0) != 0)
        state.SkipWithError(("python3 read " + result).c_str());
}
BENCHMARK(BM_QueryFeatures_Python3SqlitePeer)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Repetitions(5);

} // namespace
