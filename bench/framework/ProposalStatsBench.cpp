// The proposals panel's statistics (commit, merge base, the streamed diff read into feature
// rows, the per-class sums and one detail node per added building) on a proposal that added
// 100,000 buildings, against git alone listing the same diff: "git diff -U0 $(git merge-base
// HEAD master) HEAD | wc -l". Then the detail nodes of 149,999 added buildings, whose target is
// two seconds (no peer: the time itself is the figure). The reading alone is measured against the
// same peer as well. Each side and its peer are timed interleaved.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include "FrameworkBenchApp.h"
#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Data/UsageDataStore.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"
#include "svframework/Widgets/ProposalCallback.h"
#include "svframework/Widgets/ProposalDialog.h"
#include "svtest/FgfBytes.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"
#include "svversions/DbVersions.h"

namespace {

constexpr int kAdded = 100000;
constexpr int kDetails = 149999;

svtest::TempDir& Dir() {
    static svtest::TempDir dir("svproposalbench");
    return dir;
}

class BenchDocument : public orv::OrvDocument {
public:
    std::shared_ptr<orv::ModelCity> city;
    const std::shared_ptr<orv::ModelCity>& City() const override { return city; }
};

class BenchApp : public svbench::FrameworkBenchApp {
public:
    BenchApp(int& argc, char** argv)
        : FrameworkBenchApp(argc, argv, QString::fromStdString(Dir().sub("program"))) {}
    orv::OrvDocument* document = nullptr;
    orv::OrvDocument* ActiveDocument() const override { return document; }
    orv::OrvDocument* ActiveDocument() override { return document; }
};

class BenchPanel : public orv::ProposalDialog {
public:
    using ProposalDialog::UpdateBuildingStats;
};

struct Fixture {
    std::string database;
    std::string repository;
    BenchDocument document;
    std::unique_ptr<BenchPanel> panel;
};

Fixture* g_fixture = nullptr;
BenchApp* g_app = nullptr;

std::string Hex(const std::vector<unsigned char>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

Fixture& TheFixture() {
    if (g_fixture)
        return *g_fixture;
    g_fixture = new Fixture;
    Fixture& f = *g_fixture;
    svtest::TempDir& dir = Dir();
    dir.write("program/identity.ini", "ProductRegistryRootKey\\Stratavo\\Bench\n");
    if (!g_app->LoadSettings())
        std::abort();
    orv::UsageDataStore::SetFolder(svtest::WidenUtf8(dir.sub("usage")));
    if (!g_app->initialize())
        std::abort();
    for (const char* folder : {"resources/assets", "resources/styles"})
        dir.mkdir(folder);
    g_app->SetResourceDataPath(QString::fromStdString(dir.sub("resources")));
    dir.mkdir("m");
    f.database = dir.sub("m/Town.sqlite");
    orv::api::NewCityModelConfig config;
    config.name = L"Town";
    f.document.city = g_app->NewCityModel(config, QString::fromStdString(f.database));
    if (!f.document.city)
        std::abort();
    orv::RegisterDatabaseVersions();
    const std::shared_ptr<orv::Database>& db = f.document.city->Db();
    std::shared_ptr<orv::DbVersions> versions = db->Versions();
    if (!versions || !versions->CommitChanges(false, L"Initial commit.") ||
        !versions->CreateVersion(L"P1") || !versions->SwitchVersion(L"P1", nullptr))
        std::abort();
    f.repository = QString::fromStdWString(db->FilesPath()).toStdString();

    // The proposal's buildings go in through sqlite3 itself, each a 10 m square with a roof
    // height, and are committed whole.
    svtest::Fgf square;
    square.I(3).I(0).I(1).I(5).Ds({0, 0, 10, 0, 10, 10, 0, 10, 0, 0});
    const svtest::ProcessResult fill = svtest::RunProcess(
        {"sqlite3", f.database,
         "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
             std::to_string(kAdded - 1) +
             ") INSERT INTO Buildings(_RoofHeight, _Geometry) SELECT 3 + i % 20, X'" +
             Hex(square.bytes()) + "' FROM n"});
    if (fill.exitCode != 0 || !versions->CommitChanges(true, L"Buildings"))
        std::abort();
    g_app->document = &f.document;
    f.panel = std::make_unique<BenchPanel>();
    return f;
}

// git alone listing the proposal's diff; `last` keeps what its last run printed.
svbench::Side GitDiffPeer(const Fixture& f, svtest::ProcessResult& last) {
    const std::string script =
        "cd '" + f.repository + "' && git diff -U0 $(git merge-base HEAD master) HEAD | wc -l";
    return svbench::Side{[script, &last] { last = svtest::RunProcess({"sh", "-c", script}); }};
}

bool GitDiffListed(benchmark::State& state, const svtest::ProcessResult& last) {
    if (last.exitCode != 0 || std::stol(last.out) < kAdded) {
        state.SkipWithError(("git diff failed: " + last.out).c_str());
        return false;
    }
    return true;
}

void BM_ComputeStats(benchmark::State& state) {
    Fixture& f = TheFixture();
    QTreeWidget* tree = f.panel->findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    svbench::Side subject{[&] { f.panel->UpdateContent(); }};
    svtest::ProcessResult listed;
    svbench::ReportInterleaved(state, "GitDiffPeer", subject, GitDiffPeer(f, listed));
    // Every added building is one detail node.
    QTreeWidgetItem* buildings = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == QLatin1String("Buildings"))
            buildings = tree->topLevelItem(i);
    if (!buildings || buildings->child(0)->text(1) != QString::number(kAdded) ||
        buildings->child(4)->childCount() != kAdded)
        state.SkipWithError("the panel did not count the proposal's buildings");
    else if (!GitDiffListed(state, listed))
        return;
    state.SetItemsProcessed(state.iterations() * kAdded);
}

// The reading alone (merge base, diff, rows, sums), without the tree: the share of the
// statistics that git's own listing is the peer of.
void BM_StatComputerRun(benchmark::State& state) {
    Fixture& f = TheFixture();
    const std::shared_ptr<orv::DbVersions> versions = f.document.city->Db()->Versions();
    std::size_t read = 0;
    svbench::Side subject{[&] {
        orv::StatComputer stats(versions.get(), nullptr);
        stats.Run();
        read = stats.buildingDetails[L"Buildings"].size();
    }};
    svtest::ProcessResult listed;
    svbench::ReportInterleaved(state, "GitDiffPeer", subject, GitDiffPeer(f, listed));
    if (read != std::size_t(kAdded))
        state.SkipWithError("the computer did not read the proposal's buildings");
    else if (!GitDiffListed(state, listed))
        return;
    state.SetItemsProcessed(state.iterations() * kAdded);
}

void BM_DetailNodes(benchmark::State& state) {
    Fixture& f = TheFixture();
    orv::StatComputer stats(nullptr, nullptr);
    auto& list = stats.buildingDetails[L"Buildings"];
    list.resize(kDetails);
    for (int i = 0; i < kDetails; ++i)
        list[i] = {i + 1, 100.0 + i % 50, 200.0 + i % 70};
    for (auto _ : state)
        f.panel->UpdateBuildingStats(&stats);
    state.SetItemsProcessed(state.iterations() * kDetails);
}

BENCHMARK(BM_ComputeStats)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatComputerRun)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailNodes)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    svtest::TempDir& dir = Dir();
    svbench::UseOwnHomeAndHeadlessDisplay(dir);
    orv::UiPrompt::Install(std::make_shared<svbench::NoPrompt>());
    int qtArgc = 1;
    BenchApp app(qtArgc, argv);
    g_app = &app;
    orv::Log::initialize(nullptr);
    orv::Log::setSilent(true);
    const int rc = svbench::RunWithRatios(argc, argv);
    if (g_fixture) {
        g_fixture->panel.reset();
        g_app->document = nullptr;
        delete g_fixture;
    }
    return rc;
}
