// The coordinate-system picker's filter over the whole dictionary (the model rebuilt for a
// search text, every category and the distinct "All" list) against a QSortFilterProxyModel
// with a case-insensitive fixed-string filter over all columns of the same list of systems.
// Both start from their model holding the whole dictionary and end with the filtered rows.

#include <string>
#include <vector>

#include <QApplication>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <benchmark/benchmark.h>

#include "svbench/RatioReporter.h"
#include "svcore/coordsys/SRSUtils.h"
#include "svframework/Widgets/CSPickerModel.h"

namespace {

const char* const kFilters[] = {"utm", "84", "lambert", "no such system"};

void BM_CSPickerFilter(benchmark::State& state) {
    orv::CSPickerModel model;
    const QString filter = QString::fromLatin1(kFilters[state.range(0)]);
    int rows = 0;
    for (auto _ : state) {
        model.rebuild(filter, Qt::CaseInsensitive, true, true);
        rows = model.rowCount(model.index(0, 0));
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = rows;
}

void BM_CSPickerFilter_ProxyModelPeer(benchmark::State& state) {
    QStandardItemModel source;
    source.setColumnCount(2);
    for (const auto& entry : orv::SRSUtils::GetCoordinateSystemList())
        source.appendRow({new QStandardItem(QString::fromStdWString(entry.second.code)),
                          new QStandardItem(QString::fromStdWString(entry.second.description))});
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&source);
    proxy.setFilterKeyColumn(-1);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    const QString filter = QString::fromLatin1(kFilters[state.range(0)]);
    int rows = 0;
    for (auto _ : state) {
        // From the unfiltered list each time, as the picker's rebuild starts from the dictionary.
        proxy.setFilterFixedString(QString());
        state.PauseTiming();
        proxy.rowCount();
        state.ResumeTiming();
        proxy.setFilterFixedString(filter);
        rows = proxy.rowCount();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = rows;
}

BENCHMARK(BM_CSPickerFilter)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_CSPickerFilter_ProxyModelPeer)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    int qtArgc = 1;
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(qtArgc, argv);
    // Read once before the clocks start: both sides list the dictionary the process loaded.
    orv::SRSUtils::LoadCoordinateSystems();
    orv::CSPickerModel warm;
    return svbench::RunWithRatios(argc, argv);
}
