// A script engine carrying the whole object model (conversions, global functions and objects,
// the constructors on "velm", the relay of "app") against a bare QtScript engine, both made and
// destroyed on the GUI thread of an application object, timed interleaved in the same
// benchmark.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include <QScriptEngine>

#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvMainWindow.h"
#include "svscript/Engine.h"
#include "svtest/TempDir.h"

namespace {

class BenchApp : public orv::OrvApplication {
public:
    using OrvApplication::OrvApplication;

    QString GetName() const override { return QStringLiteral("Stratavo Bench"); }
    QString GetVersion() const override { return QStringLiteral("0.1"); }
    int GetReleaseYear() const override { return 2012; }
    int GetBuildNumber() const override { return 1; }
    int GetBuildBits() const override { return 64; }
    QString GetOrganizationName() const override { return QStringLiteral("Stratavo"); }
    QString GetOrganizationDomain() const override { return QStringLiteral("stratavo.test"); }
    QWidget* ToolTipFactory(const QString&, int, QWidget*) override { return nullptr; }

protected:
    orv::OrvMainWindow* MainWindowFactory() override { return nullptr; }
};

// By the wall clock: the script engines may do part of their work on threads of their own.
void BM_MakeEngine(benchmark::State& state) {
    const svbench::Side subject{[] {
        velm::js::Engine engine(false, nullptr);
        benchmark::DoNotOptimize(&engine);
    }};
    const svbench::Side peer{[] {
        QScriptEngine engine;
        benchmark::DoNotOptimize(&engine);
    }};
    svbench::ReportInterleaved(state, "QScriptEnginePeer", subject, peer);
}
BENCHMARK(BM_MakeEngine)->Apply(svbench::Interleaved)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // The application object writes nothing of the user's: its settings go to a folder of
    // its own.
    svtest::TempDir dir("svscript_bench");
    dir.mkdir("config");
    setenv("HOME", dir.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.sub("config").c_str(), 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    BenchApp app(qtArgc, argv);
    return svbench::RunWithRatios(argc, argv);
}
