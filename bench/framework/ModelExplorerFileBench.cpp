// The model explorer's load of "ModelExplorer.xml" (default tree from the schema, the file laid
// over it, sorting and the file written back) against xmllint's parse of the same file
// ("xmllint --noout"), over a generated explorer of 2,000 feature types in 20 categories with
// 20,000 subsets (ten per feature type, half of them nested one level), each with a colour,
// icon path and tooltip.

#include <cstdlib>
#include <string>
#include <vector>

#include <QColor>
#include <QGuiApplication>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QString>

#include <benchmark/benchmark.h>

#include "svbench/RatioReporter.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerItems.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerSerializerDeserializer.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace {

using File = orv::ModelExplorerSerializerDeserializer;

constexpr int kFeatureTypes = 2000;
constexpr int kSubsetsPerType = 10;
const QColor kDefault(153, 51, 136, 255);

orv::ModelExplorerSchema Schema() {
    std::vector<orv::ModelExplorerSchema::Class> classes;
    for (int i = 0; i < kFeatureTypes; ++i) {
        const QString name = QStringLiteral("Class%1").arg(i, 4, 10, QLatin1Char('0'));
        classes.push_back({name, 208, "Type " + name, QStringLiteral("Category %1").arg(i % 20), "",
                           "Name: %Name% > 0"});
    }
    return orv::ModelExplorerSchema(std::move(classes));
}

struct Fixture {
    svtest::TempDir dir{"mx-bench"};
    orv::ModelExplorerSchema schema = Schema();
    QString path = QString::fromStdString(dir.sub("ModelExplorer.xml"));
    bool ok = false;

    // The file as the explorer writes it, so that every load rewrites the same bytes.
    Fixture() {
        QStandardItemModel model;
        File::buildDefaultExplorerTree(model, schema, kDefault);
        int subsets = 0;
        for (int r = 0; r < model.rowCount(); ++r) {
            QStandardItem* category = model.item(r);
            for (int c = 0; c < category->rowCount(); ++c) {
                QStandardItem* feature = category->child(c);
                const QString cls = feature->data(orv::MxClassNameRole).toString();
                feature->setData(c % 2 == 0, orv::MxVisibleRole);
                for (int s = 1; s <= kSubsetsPerType / 2; ++s) {
                    QList<QStandardItem*> row = orv::ModelExplorerModel::createSubsetRow(
                        s, cls, QStringLiteral("Subset %1").arg(s), QString(),
                        QStringLiteral("Height > %1").arg(s * 3), QColor(s * 20, 10, 200), "");
                    row.first()->appendRow(orv::ModelExplorerModel::createSubsetRow(
                        1, cls, QStringLiteral("Inner"), QString(),
                        QStringLiteral("Height < %1").arg(s * 5), QColor(10, s * 20, 10), ""));
                    feature->appendRow(row);
                    subsets += 2;
                }
            }
        }
        ok = subsets == kFeatureTypes * kSubsetsPerType && File::saveModelExplorer(model, path);
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

void BM_ModelExplorerLoad(benchmark::State& state) {
    Fixture& f = TheFixture();
    if (!f.ok) {
        state.SkipWithError("the explorer file could not be made");
        return;
    }
    QStandardItemModel model;
    for (auto _ : state) {
        File::loadModelExplorer(model, f.schema, f.path, kDefault);
        benchmark::DoNotOptimize(model.rowCount());
        // The tree of the previous load is let go outside the clock.
        state.PauseTiming();
        model.clear();
        state.ResumeTiming();
    }
}

void BM_ModelExplorerLoad_XmllintPeer(benchmark::State& state) {
    Fixture& f = TheFixture();
    if (!f.ok) {
        state.SkipWithError("the explorer file could not be made");
        return;
    }
    for (auto _ : state) {
        const svtest::ProcessResult run =
            svtest::RunProcess({"xmllint", "--noout", f.path.toStdString()});
        if (run.exitCode != 0) {
            state.SkipWithError(("xmllint failed: " + run.out).c_str());
            break;
        }
    }
}

BENCHMARK(BM_ModelExplorerLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_ModelExplorerLoad_XmllintPeer)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    TheFixture();
    return svbench::RunWithRatios(argc, argv);
}
