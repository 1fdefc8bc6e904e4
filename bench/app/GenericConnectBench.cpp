// Connecting through the connect dialog's generic page to a PostGIS database of 200 one-row
// tables (every configuration made, the pooled connections closed again), against
// `ogrinfo -ro -so -al` of the same database, run as a program, timed interleaved. Needs the server
// of scripts/with-postgis.sh (SV_PG_*); without it the benchmark is skipped.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include "DataSources/ConnectDataSourceDlg.h"
#include "FrameworkBenchApp.h"
#include "featuredb/DbPool.h"
#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svtest/PostgisServer.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace {

constexpr int kTables = 200;

struct Fixture {
    svtest::TempDir dir{"connectbench"};
    std::unique_ptr<svbench::FrameworkBenchApp> app;
    svtest::PostgisServer server;
    bool haveServer = false;
};

std::vector<std::string> PsqlArgs(const svtest::PostgisServer& s) {
    return {"psql", "-q", "-v", "ON_ERROR_STOP=1", "-h", s.host, "-p", s.port, "-U",
            s.user, "-d", s.db};
}

Fixture& Bench() {
    static Fixture* fixture = [] {
        auto* f = new Fixture;
        svbench::UseOwnHomeAndHeadlessDisplay(f->dir);
        static int argc = 1;
        static char name[] = "stratavo_connect_bench";
        static char* argv[] = {name, nullptr};
        f->dir.mkdir("program");
        f->app = std::make_unique<svbench::FrameworkBenchApp>(
            argc, argv, QString::fromStdString(f->dir.sub("program")));
        orv::UiPrompt::Install(std::make_shared<svbench::NoPrompt>());
        f->dir.write("program/identity.ini", "ProductRegistryRootKey\\Stratavo\\Bench\n");
        if (!f->app->LoadSettings() || !f->app->initialize())
            std::fprintf(stderr, "The application did not start\n");
        f->haveServer = svtest::PostgisServer::Read(f->server);
        if (!f->haveServer)
            return f;
        // The tables, made once in the run's fresh database.
        std::string sql = "SET client_min_messages = warning;";
        for (int i = 0; i < kTables; ++i) {
            const std::string t = "bench_t" + std::to_string(i);
            sql += "DROP TABLE IF EXISTS " + t + ";";
            sql += "CREATE TABLE " + t + " (id serial PRIMARY KEY, v integer, geom " +
                   "geometry(Point, 4326)); INSERT INTO " + t +
                   " (v, geom) VALUES (1, 'SRID=4326;POINT(1 2)');";
        }
        std::vector<std::string> args = PsqlArgs(f->server);
        args.push_back("-c");
        args.push_back(sql);
        if (svtest::RunProcess(args,
                               svtest::ProcessOptions().Env({"PGPASSWORD=" + f->server.password}))
                .exitCode != 0) {
            std::fprintf(stderr, "The tables were not made\n");
            f->haveServer = false;
        }
        return f;
    }();
    return *fixture;
}

class Count : public orv::ConnectionWidget::ConfigSink {
public:
    bool Enumerate(const std::shared_ptr<orv::api::DataImportConfig>&) override {
        ++configs;
        return true;
    }
    int configs = 0;
};

// One run of ogrinfo over the database; `last` keeps its result.
svbench::Side Ogrinfo(const Fixture& f, std::vector<std::string> options,
                      svtest::ProcessResult& last) {
    std::vector<std::string> args{"ogrinfo", "-ro", "-so", "-al"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("PG:" + f.server.Keywords());
    const std::string password = "PGPASSWORD=" + f.server.password;
    return svbench::Side{[args, password, &last] {
        last = svtest::RunProcess(args, svtest::ProcessOptions().Env({password}));
    }};
}

// Against ogrinfo's listing, and against GDAL's own listing of every table, with geometry or
// not, for reference: the provider lists the same tables, but without the geometry lookup this
// listing makes for each table on its own. The subject is timed interleaved with each peer in
// turn; the benchmark's time is the subject's against the first.
void BM_GenericConnect(benchmark::State& state) {
    Fixture& f = Bench();
    if (!f.haveServer) {
        state.SkipWithError("no PostGIS server (run under scripts/with-postgis.sh)");
        return;
    }
    const QString connection = QString::fromStdString(
        "Service=" + f.server.host + ":" + f.server.port + ";DataStore=" + f.server.db +
        ";Username=" + f.server.user + ";Password=" + f.server.password);
    int configs = 0;
    svbench::Side subject{[&] {
        orv::ConnectDataSourceDlg dialog(nullptr, nullptr);
        auto* type = dialog.findChild<QComboBox*>("comboConnectionType");
        type->setCurrentIndex(type->findText("Generic"));
        auto* providers = dialog.findChild<QComboBox*>("comboProvider");
        providers->setCurrentIndex(providers->findData(QStringLiteral("OSGeo.PostgreSQL")));
        dialog.findChild<QLineEdit*>("leConnectionString")->setText(connection);
        Count sink;
        dialog.connectDataSource(sink);
        configs = sink.configs;
        // Each run connects anew, as the peer program does.
        fdo::DbPool::CloseAllFreeConnections();
    }};
    svtest::ProcessResult listed, listedAll;
    const svbench::Side ogrinfo = Ogrinfo(f, {}, listed);
    const svbench::Side ogrinfoAll = Ogrinfo(f, {"-oo", "LIST_ALL_TABLES=YES"}, listedAll);
    const std::string x = svbench::RatioCounterPrefix();
    for (auto _ : state) {
        const svbench::InterleavedTimes times = svbench::TimeInterleaved(subject, ogrinfo);
        const svbench::InterleavedTimes all = svbench::TimeInterleaved(subject, ogrinfoAll);
        state.SetIterationTime(times.subject);
        state.counters["peer_s"] = times.peer;
        state.counters[x + "OgrinfoPeer"] = times.ratio;
        state.counters["spread"] = times.spread;
        state.counters["all_tables_peer_s"] = all.peer;
        state.counters[x + "OgrinfoListAllTablesPeer"] = all.ratio;
        state.counters["all_tables_spread"] = all.spread;
    }
    state.counters["configurations"] = configs;
    if (configs < kTables)
        state.SkipWithError("fewer configurations than tables");
    else if (listed.exitCode != 0 || listedAll.exitCode != 0)
        state.SkipWithError("ogrinfo failed");
}

// Timed by the clock on the wall: the peers' work is a child process's (and the subject waits on
// the server), which this process's processor time does not see.
BENCHMARK(BM_GenericConnect)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    Bench();
    const int code = svbench::RunWithRatios(argc, argv);
    Fixture& f = Bench();
    if (f.haveServer) {
        std::string sql;
        for (int i = 0; i < kTables; ++i)
            sql += "DROP TABLE IF EXISTS bench_t" + std::to_string(i) + ";";
        std::vector<std::string> args = PsqlArgs(f.server);
        args.push_back("-c");
        args.push_back(sql);
        svtest::RunProcess(args, svtest::ProcessOptions().Env({"PGPASSWORD=" + f.server.password}));
    }
    fdo::DbPool::CloseAllFreeConnections();
    f.app.reset();
    return code;
}
