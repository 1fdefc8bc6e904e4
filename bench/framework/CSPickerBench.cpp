// The coordinate-system picker's filter over the whole dictionary (the model rebuilt for a
// search text, every category and the distinct "All" list) against a QSortFilterProxyModel
// with a case-insensitive fixed-string filter over all columns of the same list of systems.
// Both start from their model holding the whole dictionary and end with the filtered rows.

#include <string>
#include <vector>

#include <QApplication>
#include <QHash>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <benchmark/benchmark.h>

#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svcore/coordsys/SRSUtils.h"
#include "svframework/Widgets/CSPickerModel.h"

namespace {

const char* const kFilters[] = {"utm", "84", "lambert", "no such system"};

void BM_CSPickerFilter(benchmark::State& state) {
    orv::CSPickerModel model;
    const QString filter = QString::fromLatin1(kFilters[state.range(0)]);
    int rows = 0;
    svbench::Side subject{[&] {
        model.rebuild(filter, Qt::CaseInsensitive, true, true);
        rows = model.rowCount(model.index(0, 0));
        benchmark::DoNotOptimize(rows);
    }};

    QStandardItemModel source;
    source.setColumnCount(2);
    for (const auto& entry : orv::SRSUtils::GetCoordinateSystemList())
        source.appendRow({new QStandardItem(QString::fromStdWString(entry.second.code)),
                          new QStandardItem(QString::fromStdWString(entry.second.description))});
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&source);
    proxy.setFilterKeyColumn(-1);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    int peerRows = 0;
    svbench::Side peer{[&] {
        // From the unfiltered list each time, as the picker's rebuild starts from the
        // dictionary. Clearing the filter puts every row back at once; the row count after it
        // only reads the mapping that made.
        proxy.setFilterFixedString(QString());
        proxy.rowCount();
        proxy.setFilterFixedString(filter);
        peerRows = proxy.rowCount();
        benchmark::DoNotOptimize(peerRows);
    }};

    // Both models live on this thread alone. Many short repetitions: the processor's speed
    // for this string work drifts by a fifth over tenths of a second on this machine, and
    // each side's repetition has to see the same stretch as the other's.
    svbench::InterleavedOptions options;
    options.clock = svbench::InterleavedOptions::Clock::ThreadCpu;
    options.repetitions = 201;
    options.minRepetitionSeconds = 0.01;
    svbench::ReportInterleaved(state, "ProxyModelPeer", subject, peer, options);
    state.counters["rows"] = rows;
    state.counters["peer_rows"] = peerRows;
}

BENCHMARK(BM_CSPickerFilter)
    ->DenseRange(0, 3)
    ->Apply(svbench::Interleaved)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Every run hashes the same way: with a seed of its own each process laid out the proxy's
    // and the picker's hash tables differently, and the ratio moved by a fifth from one run
    // to the next.
    qSetGlobalQHashSeed(0);
    int qtArgc = 1;
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(qtArgc, argv);
    // Read once before the clocks start: both sides list the dictionary the process loaded.
    orv::SRSUtils::LoadCoordinateSystems();
    orv::CSPickerModel warm;
    return svbench::RunWithRatios(argc, argv);
}
