// "Command.File.SaveAs" of an open model with 100 000 side files (100 folders of 1000 files of
// 256 bytes to 4 KiB) and 20 000 buildings in its database, against `cp -a` of the side folder
// plus `sqlite3 .backup` of the database. The command's time includes its progress window and
// the opening of the copy as the active document, which the user waits for too; the peer's
// copy is removed between runs, and written pages are synced, outside the timing. The two are
// timed interleaved.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include "FrameworkBenchApp.h"
#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Data/UsageDataStore.h"
#include "svdata/CityObject.h"
#include "svdata/DatabaseObject.h"
#include "svdata/FgfWriter.h"
#include "svframework/Commands/CitySaveAsCommand.h"
#include "svframework/Commands/CommandFactory.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvMainWindow.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 1000;
constexpr int kBuildings = 20000;

svtest::TempDir& Dir() {
    static svtest::TempDir dir("svsaveasbench");
    return dir;
}

class BenchApp : public svbench::FrameworkBenchApp {
public:
    BenchApp(int& argc, char** argv)
        : FrameworkBenchApp(argc, argv, QString::fromStdString(Dir().sub("program"))) {}
    // Documents open into a main window; the application is never started.
    orv::OrvMainWindow* window = nullptr;
    orv::OrvMainWindow* MainWindow() const override { return window; }
};

// Every question is answered "No" and every dialog cancelled: nothing here waits for a user.
using svbench::NoPrompt;

struct Model {
    QString database;
    std::string files;
};

Model* g_model = nullptr;

Model& TheModel(BenchApp& app) {
    if (g_model)
        return *g_model;
    static Model model;
    g_model = &model;
    svtest::TempDir& dir = Dir();
    dir.write("program/identity.ini", "ProductRegistryRootKey\\Stratavo\\Bench\n");
    if (!app.LoadSettings())
        std::abort();
    orv::UsageDataStore::SetFolder(svtest::WidenUtf8(dir.sub("usage")));
    if (!app.initialize())
        std::abort();
    dir.mkdir("resources/assets");
    dir.mkdir("resources/styles");
    app.SetResourceDataPath(QString::fromStdString(dir.sub("resources")));
    app.window = new orv::OrvMainWindow;
    dir.mkdir("m");
    model.database = QString::fromStdString(dir.sub("m/Berlin.sqlite"));
    orv::api::NewCityModelConfig config;
    config.name = L"Berlin";
    if (!app.NewCityModel(config, model.database))
        std::abort();
    model.files = dir.sub("m/Berlin.files");
    std::mt19937 random(92);
    std::uniform_int_distribution<int> size(256, 4096);
    const std::string bytes(4096, 'x');
    for (int f = 0; f < kFolders; ++f) {
        const std::string folder = model.files + "/tiles/" + std::to_string(f);
        std::filesystem::create_directories(folder);
        for (int i = 0; i < kFilesPerFolder; ++i)
            std::ofstream(folder + "/" + std::to_string(i) + ".bin", std::ios::binary)
                .write(bytes.data(), size(random));
    }
    if (!app.OpenDocument(model.database, QString()))
        std::abort();
    const std::shared_ptr<orv::Database>& db = orv::ModelCity::GetActiveCityDb();
    orv::CityObject building(db, L"Buildings");
    building.beginBulk();
    for (int i = 0; i < kBuildings; ++i) {
        building.clearValues();
        building.setValue(orv::DatabaseObject::_Name, L"B" + std::to_wstring(i));
        building.setGeometry(orv::FgfWriter::Rectangle(
            orv::BBox2d(orv::Vec2d(i * 0.001, 0.0), orv::Vec2d(i * 0.001 + 0.0005, 0.0005))));
        building.insert(nullptr);
    }
    building.endBulk();
    return model;
}

BenchApp* g_app = nullptr;

// Each run saves the open document, which is the previous run's copy from the second run on:
// the same database and side files under another name. Two open documents may not share a
// name, so every copy has its own.
int g_saves = 0;

void BM_SaveAs(benchmark::State& state) {
    BenchApp& app = *g_app;
    Model& model = TheModel(app);

    // What the last run left: the command's copy is checked, the peer's removed, and written
    // pages go to disk before the next run of either, so that no run pays for another's.
    bool saved = false, notOpen = false, failed = false, peerFailed = false;
    std::string folder, peerFolder;
    QString name;
    const auto settle = [&] {
        if (saved) {
            saved = false;
            orv::OrvDocument* copy = app.ActiveDocument();
            notOpen |= !copy || !copy->City() ||
                       copy->City()->GetCityUri() !=
                           QString::fromStdString(folder + "/") + name + ".sqlite";
        }
        if (!peerFolder.empty()) {
            std::filesystem::remove_all(peerFolder);
            peerFolder.clear();
        }
        ::sync();
    };

    svbench::Side subject{
        [&] {
            orv::CommandParameters params;
            params.insert(orv::CitySaveAsCommand::LocationKey, QString::fromStdString(folder));
            params.insert(orv::CitySaveAsCommand::NameKey, name);
            std::shared_ptr<orv::Command> command =
                orv::CommandFactory::Instance()->CreateCommand("Command.File.SaveAs");
            if (!command || !command->Execute(&params))
                failed = true;
            else
                saved = true;
        },
        [&] {
            settle();
            folder = Dir().sub("out" + std::to_string(g_saves));
            name = QStringLiteral("Copy%1").arg(g_saves++);
        }};
    int run = 0;
    svbench::Side peer{[&] {
                           std::filesystem::create_directories(peerFolder);
                           const svtest::ProcessResult copied = svtest::RunProcess(
                               {"cp", "-a", model.files, peerFolder + "/Copy.files"});
                           const svtest::ProcessResult backup =
                               svtest::RunProcess({"sqlite3", model.database.toStdString(),
                                                   ".backup '" + peerFolder + "/Copy.sqlite'"});
                           peerFailed |= copied.exitCode != 0 || backup.exitCode != 0;
                       },
                       [&] {
                           settle();
                           peerFolder = Dir().sub("peer" + std::to_string(run++));
                       }};
    // A run lasts seconds: few repetitions, one run each.
    svbench::InterleavedOptions options;
    options.repetitions = 5;
    options.minRepetitionSeconds = 0;
    svbench::ReportInterleaved(state, "CpBackupPeer", subject, peer, options);
    settle();
    if (failed)
        state.SkipWithError("save-as failed");
    else if (notOpen)
        state.SkipWithError("the copy is not the open document");
    else if (peerFailed)
        state.SkipWithError("cp or sqlite3 failed");
}

BENCHMARK(BM_SaveAs)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The application object writes nothing of the user's: its settings go to a folder of
    // its own.
    svtest::TempDir& dir = Dir();
    svbench::UseOwnHomeAndHeadlessDisplay(dir);
    orv::UiPrompt::Install(std::make_shared<NoPrompt>());
    int qtArgc = 1;
    BenchApp app(qtArgc, argv);
    g_app = &app;
    return svbench::RunWithRatios(argc, argv);
}
