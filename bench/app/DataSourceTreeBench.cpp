// The data-source panel regrouping its tree (repopulateTree with new headers) over 1,000 and
// 10,000 sources in five feature-type groups, against a bare QTreeWidget cleared and filled
// with the same four texts per source under the same five groups, timed interleaved.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QTreeWidget>

#include "DataSources/DataSourceExplorer.h"
#include "FrameworkBenchApp.h"
#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Import/DataImportConfig.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"
#include "svtest/TempDir.h"

namespace {

const wchar_t* const kClasses[5] = {L"Forests", L"CityFurniture", L"Roads", L"Water", L"Coverages"};

class BenchApp : public svbench::FrameworkBenchApp {
public:
    using FrameworkBenchApp::FrameworkBenchApp;
    orv::OrvDocument* active = nullptr;
    orv::OrvDocument* ActiveDocument() const override { return active; }
    orv::OrvDocument* ActiveDocument() override { return active; }
};

class ModelDocument : public orv::OrvDocument {
public:
    std::shared_ptr<orv::ModelCity> city;
    const std::shared_ptr<orv::ModelCity>& City() const override { return city; }
};

struct Fixture {
    svtest::TempDir dir{"dsbench"};
    std::unique_ptr<BenchApp> app;
    ModelDocument document;
};

Fixture& Bench() {
    static Fixture* fixture = [] {
        auto* f = new Fixture;
        svbench::UseOwnHomeAndHeadlessDisplay(f->dir);
        static int argc = 1;
        static char name[] = "stratavo_datasource_bench";
        static char* argv[] = {name, nullptr};
        f->dir.mkdir("program");
        f->app =
            std::make_unique<BenchApp>(argc, argv, QString::fromStdString(f->dir.sub("program")));
        orv::UiPrompt::Install(std::make_shared<svbench::NoPrompt>());
        f->dir.write("program/identity.ini", "ProductRegistryRootKey\\Stratavo\\Bench\n");
        if (!f->app->LoadSettings() || !f->app->initialize())
            std::fprintf(stderr, "The application did not start\n");
        for (const char* folder : {"resources/assets", "resources/styles"})
            f->dir.mkdir(folder);
        f->app->SetResourceDataPath(QString::fromStdString(f->dir.sub("resources")));
        return f;
    }();
    return *fixture;
}

std::map<int, std::shared_ptr<orv::ModelCity>>& Made() {
    static std::map<int, std::shared_ptr<orv::ModelCity>> made;
    return made;
}

// A model holding `count` sources, made once per count.
std::shared_ptr<orv::ModelCity> ModelWith(int count) {
    std::shared_ptr<orv::ModelCity>& cached = Made()[count];
    if (cached)
        return cached;
    Fixture& f = Bench();
    orv::api::NewCityModelConfig config;
    config.name = L"Bench" + std::to_wstring(count);
    const QString path =
        QString::fromStdString(f.dir.sub("bench" + std::to_string(count) + ".sqlite"));
    std::shared_ptr<orv::ModelCity> model = f.app->NewCityModel(config, path);
    if (!model) {
        std::fprintf(stderr, "No model was made\n");
        std::abort();
    }
    for (int i = 0; i < count; ++i) {
        auto source = orv::api::DataImportConfig::Create(model.get(), L"ORV_FDO_CFG");
        source->name = L"Source " + std::to_wstring(i);
        source->connectionString =
            L"DefaultFileLocation=\"/data/s" + std::to_wstring(i) + L".shp\";";
        source->targetClassName = kClasses[i % 5];
        source->srcCSCode = L"LL84";
        source->save();
    }
    cached = model;
    return model;
}

// Against the same texts, read once from the panel, put into a bare tree under the same groups.
void BM_RepopulateTree(benchmark::State& state) {
    Fixture& f = Bench();
    f.document.city = ModelWith(int(state.range(0)));
    f.app->active = &f.document;
    std::vector<QStringList> rows;
    std::vector<QString> groups;
    {
        orv::DataSourceExplorer panel;
        auto* tree = panel.findChild<QTreeWidget*>("treeDataSources");
        for (int g = 0; g < tree->topLevelItemCount(); ++g)
            for (int c = 0; c < tree->topLevelItem(g)->childCount(); ++c) {
                QTreeWidgetItem* item = tree->topLevelItem(g)->child(c);
                rows.push_back({item->text(0), item->text(1), item->text(2), item->text(3)});
                groups.push_back(tree->topLevelItem(g)->text(0));
            }
    }
    orv::DataSourceExplorer panel;
    svbench::Side subject{[&] { panel.repopulateTree(true); }};
    QTreeWidget tree;
    tree.setColumnCount(4);
    tree.setSortingEnabled(true);
    svbench::Side peer{[&] {
        tree.clear();
        tree.setHeaderLabels({"Name", "Source Type", "Status", "Date Loaded"});
        tree.setSortingEnabled(false);
        std::map<QString, QTreeWidgetItem*> byName;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            QTreeWidgetItem*& group = byName[groups[i]];
            if (!group) {
                group = new QTreeWidgetItem(QStringList(groups[i]), 1000);
                tree.addTopLevelItem(group);
                group->setExpanded(true);
            }
            group->addChild(new QTreeWidgetItem(rows[i], 1001));
        }
        tree.setSortingEnabled(true);
        for (int column = 0; column < 4; ++column)
            tree.resizeColumnToContents(column);
    }};
    // Both trees live on this thread alone.
    svbench::InterleavedOptions options;
    options.clock = svbench::InterleavedOptions::Clock::ThreadCpu;
    options.repetitions = 21;
    options.minRepetitionSeconds = 0.1;
    svbench::ReportInterleaved(state, "BareTreeWidgetPeer", subject, peer, options);
    f.app->active = nullptr;
    f.document.city.reset();
}

BENCHMARK(BM_RepopulateTree)
    ->Apply(svbench::Interleaved)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    Bench();
    const int code = svbench::RunWithRatios(argc, argv);
    // The models close before the application that opened them.
    Made().clear();
    Bench().app.reset();
    return code;
}
