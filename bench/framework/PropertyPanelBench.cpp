// The properties panel over a selection of 50 000 buildings with 20 filled attribute columns:
// its rebuild (reading and comparing every selected row) against `sqlite3 -batch` selecting
// the same columns of the same rows, and its commit of one changed attribute to all of them
// against one SQL UPDATE of the same rows by the sqlite3 command. The model's tile
// generation after a commit is recorded, not run: it is no part of the panel's work.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QHash>

#include <benchmark/benchmark.h>

#include "FrameworkBenchApp.h"
#include "propertybrowser/QtProperty.h"
#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/FgfWriter.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Widgets/CityObjectPropertyWidget.h"
#include "svframework/Widgets/FdoPropertyManager.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace {

constexpr int kBuildings = 50000;

// The 20 filled columns (besides the identity and the geometry).
const wchar_t* const kTextColumns[] = {
    L"_Name",        L"_Description", L"_ExternalID", L"_DataSourceID", L"_ToolTip", L"_Link",
    L"_ManualStyle", L"_RuleStyle",   L"_RoofType",   L"_RoofMaterial", L"_Usage"};
const wchar_t* const kRealColumns[] = {L"_ElevationOffset", L"_ModelRotation", L"_ModelScaleX",
                                       L"_ModelScaleY",     L"_Height",        L"_RoofHeight"};
const wchar_t* const kIntColumns[] = {L"_Storeys"};
const wchar_t* const kBoolColumns[] = {L"_ModelVisible", L"_RoofHeightAbsolute"};

svtest::TempDir& Dir() {
    static svtest::TempDir dir("svpanelbench");
    return dir;
}

class RecordingCity : public orv::ModelCity {
public:
    bool OpenAt(const std::wstring& path) { return open(path.c_str(), nullptr); }

protected:
    void generateCity(const std::shared_ptr<orv::GenerationContext>&, bool) override {}
    void refreshCity(orv::IGenerationView*, const Regions&) override {}
};

class Document : public orv::OrvDocument {
public:
    std::shared_ptr<orv::ModelCity> city;
    std::shared_ptr<orv::SelectionSet> selection;
    const std::shared_ptr<orv::ModelCity>& City() const override { return city; }
    std::shared_ptr<orv::SelectionSet> GetSelectionSet() const override { return selection; }
};

class BenchApp : public svbench::FrameworkBenchApp {
public:
    BenchApp(int& argc, char** argv)
        : FrameworkBenchApp(argc, argv, QString::fromStdString(Dir().sub("program"))) {}
    orv::OrvDocument* active = nullptr;
    orv::OrvDocument* ActiveDocument() const override { return active; }
    orv::OrvDocument* ActiveDocument() override { return active; }
};

BenchApp* g_app = nullptr;

struct Fixture {
    std::string file;
    Document document;
    std::unique_ptr<orv::CityObjectPropertyWidget> panel;
    std::string columns; // the filled columns, comma-separated, for the peer's SELECT
};

Fixture& TheFixture() {
    static Fixture* fixture = nullptr;
    if (fixture)
        return *fixture;
    fixture = new Fixture;
    svtest::TempDir& dir = Dir();
    dir.write("program/identity.ini", "ProductRegistryRootKey\\Stratavo\\Bench\n");
    if (!g_app->LoadSettings())
        std::abort();
    dir.mkdir("resources/assets");
    dir.mkdir("resources/styles");
    g_app->SetResourceDataPath(QString::fromStdString(dir.sub("resources")));
    orv::api::NewCityModelConfig config;
    config.name = L"Panel";
    fixture->file = dir.sub("Panel.sqlite");
    if (!g_app->NewCityModel(config, QString::fromStdString(fixture->file)))
        std::abort();
    auto city = std::make_shared<RecordingCity>();
    if (!city->OpenAt(svtest::WidenUtf8(fixture->file)))
        std::abort();
    const std::shared_ptr<orv::Database>& db = city->Db();
    {
        orv::CityObject building(db, L"Buildings");
        building.beginBulk();
        for (int i = 0; i < kBuildings; ++i) {
            building.clearValues();
            for (const wchar_t* c : kTextColumns)
                building.setValue(c, std::wstring(c) + L" " + std::to_wstring(i % 7));
            for (const wchar_t* c : kRealColumns)
                building.setValue(c, 1.5 + i % 5);
            for (const wchar_t* c : kIntColumns)
                building.setValue(c, i % 9);
            for (const wchar_t* c : kBoolColumns)
                building.setValue(c, i % 2 == 0);
            building.setGeometry(orv::FgfWriter::Rectangle(
                orv::BBox2d(orv::Vec2d(i % 250 * 10.0, i / 250 * 10.0),
                            orv::Vec2d(i % 250 * 10.0 + 5, i / 250 * 10.0 + 5))));
            building.insert(nullptr);
        }
        building.endBulk();
    }
    auto add = [&](const wchar_t* c) {
        if (!fixture->columns.empty())
            fixture->columns += ",";
        fixture->columns += QString::fromWCharArray(c).toStdString();
    };
    for (const wchar_t* c : kTextColumns)
        add(c);
    for (const wchar_t* c : kRealColumns)
        add(c);
    for (const wchar_t* c : kIntColumns)
        add(c);
    for (const wchar_t* c : kBoolColumns)
        add(c);
    fixture->document.city = city;
    fixture->document.selection = std::make_shared<orv::SelectionSet>(db);
    fixture->document.selection->addAllFeatures(db->GetClassID(L"Buildings"));
    g_app->active = &fixture->document;
    fixture->panel = std::make_unique<orv::CityObjectPropertyWidget>();
    return *fixture;
}

QtProperty* NameProperty(orv::CityObjectPropertyWidget& panel) {
    for (QtProperty* p : panel.propertyManager()->properties())
        if (p->propertyName() == QLatin1String("Name"))
            return p;
    return nullptr;
}

void BM_PanelRebuild(benchmark::State& state) {
    Fixture& f = TheFixture();
    const std::string sql = "SELECT " + f.columns + " FROM Buildings;";
    bool peerFailed = false;
    svbench::Side subject{[&] { f.panel->setContent(); }};
    svbench::Side peer{[&] {
        const svtest::ProcessResult r = svtest::RunProcess({"sqlite3", "-batch", f.file, sql});
        if (r.exitCode != 0)
            peerFailed = true;
        benchmark::DoNotOptimize(r.out.size());
    }};
    // The peer is a process of its own: more repetitions than the default.
    svbench::InterleavedOptions options;
    options.repetitions = 15;
    svbench::ReportInterleaved(state, "SqliteSelectPeer", subject, peer, options);
    if (f.panel->propertyManager()->properties().size() < 20)
        state.SkipWithError("fewer than 20 columns shown");
    if (peerFailed)
        state.SkipWithError("sqlite3 failed");
}

// Counts commits across both sides and every call: each call rebuilds the panel from what the
// previous one wrote, so a count that started again would make the first commit of a
// repetition write the value already stored, which the panel rightly skips.
int g_commits = 0;

void BM_PanelCommit(benchmark::State& state) {
    Fixture& f = TheFixture();
    f.panel->setContent();
    const char* error = nullptr;
    bool peerFailed = false;
    svbench::Side subject{[&] {
                              if (!error)
                                  f.panel->executeCommitAndUpdate();
                          },
                          [&] {
                              if (error)
                                  return;
                              QtProperty* name = NameProperty(*f.panel);
                              if (!name) {
                                  error = "no Name property";
                                  return;
                              }
                              f.panel->propertyManager()->setValue(
                                  name, QVariant(QStringLiteral("Committed %1").arg(g_commits++)),
                                  false);
                              if (!f.panel->propertyManager()->isModified(name))
                                  error = "nothing to commit";
                          }};
    svbench::Side peer{[&] {
        const svtest::ProcessResult r = svtest::RunProcess(
            {"sqlite3", "-batch", f.file,
             "UPDATE Buildings SET _Name = 'Peer " + std::to_string(g_commits++) + "';"});
        if (r.exitCode != 0)
            peerFailed = true;
    }};
    svbench::ReportInterleaved(state, "SqliteUpdatePeer", subject, peer);
    if (error)
        state.SkipWithError(error);
    if (peerFailed)
        state.SkipWithError("sqlite3 failed");
}

BENCHMARK(BM_PanelRebuild)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelCommit)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Every run hashes the same way: with a seed of its own the rebuild took from 300 to
    // 390 ms from one process to the next, the same in every repetition of a process.
    qSetGlobalQHashSeed(0);
    // The application object writes nothing of the user's: its settings go to a folder of
    // its own.
    svtest::TempDir& dir = Dir();
    svbench::UseOwnHomeAndHeadlessDisplay(dir);
    int qtArgc = 1;
    BenchApp app(qtArgc, argv);
    g_app = &app;
    const int result = svbench::RunWithRatios(argc, argv);
    g_app->active = nullptr;
    return result;
}
