// The attribute table over a generated file of a million rows against Qt's QSqlQueryModel over
// the same file: the first screen of a freshly opened table (neither model has counted every
// row by then), 10 000 random rows of a freshly opened table (both fetch everything first: the
// table counts its rows, QSqlQueryModel has to fetch every row up to the one asked for), and a
// sort by a text column followed by its first screen. The table's CSV export against the sqlite3
// command writing the same rows and columns with ";" between the cells.

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>

#include <benchmark/benchmark.h>

#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svframework/Model/FdoTableModel.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace {

constexpr int kRows = 1000000;
constexpr int kRandomRows = 10000;
constexpr int kScreenRows = 40;
const char* const kColumns = "FID, Name, Owner, Area, Floors";

struct Fixture {
    svtest::TempDir dir{"svtablebench"};
    std::string file = dir.sub("parcels.sqlite");
    std::vector<int> randomRows;
    QSqlDatabase peer;

    Fixture() {
        // Names in an order of their own, so that sorting by them moves every row.
        const std::string sql =
            "CREATE TABLE Parcels (FID INTEGER PRIMARY KEY, Name TEXT, Owner TEXT, Area REAL, "
            "Floors INTEGER);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(kRows) +
            ") INSERT INTO Parcels SELECT i, 'Parcel ' || ((i * 7919) % 1000003), "
            "'Owner ' || (i % 977), (i % 50000) / 10.0, i % 30 FROM n;";
        const svtest::ProcessResult made = svtest::RunProcess({"sqlite3", file, sql});
        if (made.exitCode != 0)
            std::abort();
        std::mt19937 random(92);
        std::uniform_int_distribution<int> row(0, kRows - 1);
        for (int i = 0; i < kRandomRows; ++i)
            randomRows.push_back(row(random));
        peer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peer"));
        peer.setDatabaseName(QString::fromStdString(file));
        if (!peer.open())
            std::abort();
    }
    QString connection() const {
        return QStringLiteral("File=\"%1\"").arg(QString::fromStdString(file));
    }
};

std::unique_ptr<Fixture> g_fixture;

Fixture& TheFixture() {
    if (!g_fixture)
        g_fixture = std::make_unique<Fixture>();
    return *g_fixture;
}

// What a view shows of a row: every column's display text.
int ReadRow(const QAbstractItemModel& model, int row) {
    int size = 0;
    for (int c = 0; c < model.columnCount(); ++c)
        size += model.data(model.index(row, c)).toString().size();
    return size;
}

int ReadScreen(const QAbstractItemModel& model) {
    int size = 0;
    for (int r = 0; r < kScreenRows; ++r)
        size += ReadRow(model, r);
    return size;
}

bool SortedByName(const QAbstractItemModel& model) {
    for (int r = 1; r < kScreenRows; ++r)
        if (model.data(model.index(r - 1, 1)).toString() > model.data(model.index(r, 1)).toString())
            return false;
    return model.data(model.index(0, 1)).toString() == QStringLiteral("Parcel 1");
}

void OpenTable(benchmark::State& state, orv::FdoTableModel& model) {
    if (!model.initialize(QStringLiteral("OSGeo.SQLite"), TheFixture().connection(),
                          QStringLiteral("Parcels"), QString()) ||
        model.rowCount() < kScreenRows)
        state.SkipWithError("table not opened");
}

// Every row there, as when a view scrolls to the end.
void FetchAll(benchmark::State& state, QAbstractItemModel& model) {
    while (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
    if (model.rowCount() != kRows)
        state.SkipWithError("rows missing");
}

void OpenPeer(benchmark::State& state, QSqlQueryModel& model, const QString& order = QString()) {
    model.setQuery(QStringLiteral("SELECT %1 FROM Parcels%2").arg(kColumns, order),
                   TheFixture().peer);
    if (model.columnCount() != 5)
        state.SkipWithError("peer query failed");
}

void BM_TableFirstScreen(benchmark::State& state) {
    TheFixture();
    svbench::Side subject{[&] {
        orv::FdoTableModel model;
        OpenTable(state, model);
        benchmark::DoNotOptimize(ReadScreen(model));
    }};
    svbench::Side peer{[&] {
        QSqlQueryModel model;
        OpenPeer(state, model);
        benchmark::DoNotOptimize(ReadScreen(model));
    }};
    svbench::ReportInterleaved(state, "QSqlQueryModelPeer", subject, peer);
    orv::FdoTableModel model;
    OpenTable(state, model);
    FetchAll(state, model);
}

void BM_TableRandomRows(benchmark::State& state) {
    Fixture& fixture = TheFixture();
    svbench::Side subject{[&] {
        orv::FdoTableModel model;
        OpenTable(state, model);
        FetchAll(state, model);
        int size = 0;
        for (int r : fixture.randomRows)
            size += ReadRow(model, r);
        benchmark::DoNotOptimize(size);
    }};
    svbench::Side peer{[&] {
        QSqlQueryModel model;
        OpenPeer(state, model);
        // A row is only there once every row before it has been fetched, as when a view
        // scrolls down to it.
        FetchAll(state, model);
        int size = 0;
        for (int r : fixture.randomRows)
            size += ReadRow(model, r);
        benchmark::DoNotOptimize(size);
    }};
    svbench::ReportInterleaved(state, "QSqlQueryModelPeer", subject, peer);
}

void BM_TableTextSort(benchmark::State& state) {
    TheFixture();
    orv::FdoTableModel model;
    OpenTable(state, model);
    QSqlQueryModel peerModel;
    svbench::Side subject{[&] {
        model.sort(1, Qt::AscendingOrder);
        benchmark::DoNotOptimize(ReadScreen(model));
    }};
    svbench::Side peer{[&] {
        OpenPeer(state, peerModel, QStringLiteral(" ORDER BY Name ASC"));
        benchmark::DoNotOptimize(ReadScreen(peerModel));
    }};
    svbench::ReportInterleaved(state, "QSqlQueryModelPeer", subject, peer);
    if (!SortedByName(model))
        state.SkipWithError("not sorted by name");
    if (!SortedByName(peerModel))
        state.SkipWithError("peer not sorted by name");
}

void BM_CsvExport(benchmark::State& state) {
    Fixture& fixture = TheFixture();
    orv::FdoTableModel model;
    OpenTable(state, model);
    const QString out = QString::fromStdString(fixture.dir.sub("table.csv"));
    const std::string peerOut = fixture.dir.sub("peer.csv");
    bool peerFailed = false;
    svbench::Side subject{[&] { model.exportToCSV(out); }};
    svbench::Side peer{[&] {
        const svtest::ProcessResult r = svtest::RunProcess(
            {"sqlite3", "-csv", "-separator", ";", "-header", fixture.file, ".output " + peerOut,
             std::string("SELECT ") + kColumns + " FROM Parcels;"});
        peerFailed = r.exitCode != 0;
    }};
    svbench::InterleavedOptions options;
    options.repetitions = 5;
    options.minRepetitionSeconds = 0;
    svbench::ReportInterleaved(state, "Sqlite3Peer", subject, peer, options);
    if (peerFailed)
        state.SkipWithError("sqlite3 failed");
    state.counters["bytes"] = static_cast<double>(QFileInfo(out).size());
    state.counters["peer_bytes"] =
        static_cast<double>(QFileInfo(QString::fromStdString(peerOut)).size());
}

BENCHMARK(BM_TableFirstScreen)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableRandomRows)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableTextSort)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvExport)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const int code = svbench::RunWithRatios(argc, argv);
    g_fixture.reset();
    QSqlDatabase::removeDatabase(QStringLiteral("peer"));
    return code;
}
