// The content browser's model over a content library of 20,000 contents in 200 libraries
// against a QStandardItemModel filled from the same listing; and copying a library of 2,000
// contents through the model against the same copies made directly through the library.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QApplication>
#include <QStandardItemModel>

#include <benchmark/benchmark.h>

#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svframework/Content/ContentModel.h"
#include "svtest/TempDir.h"
#include "townweave/content/ContentManager.h"
#include "townweave/content/ContentTypes.h"

namespace {

using orv::Content;
using orv::ContentManager;
using orv::ContentModel;
using orv::IContentManager;

constexpr int kLibraries = 200;
constexpr int kContentsPerLibrary = 100;
constexpr int kCopied = 2000;

// The content files are written straight into the folder: 22,000 single writes through the
// library would take longer than the benchmarks.
void WriteContent(const std::string& path, int type, const std::string& name) {
    std::ofstream(path)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<content version=\"1\" type=\"" << type
        << "\" name=\"" << name << "\"/>\n";
}

struct Scene {
    svtest::TempDir dir{"contentbench"};
    std::unique_ptr<ContentManager> manager;

    Scene() {
        const std::string root = dir.sub("lib/");
        for (int l = 0; l < kLibraries; ++l) {
            const std::string library = root + "Library " + std::to_string(l) + "/";
            std::filesystem::create_directories(library);
            for (int c = 0; c < kContentsPerLibrary; ++c)
                WriteContent(library + "c" + std::to_string(c) + ".content", c % 11,
                             "Content " + std::to_string(c));
        }
        const std::string source = root + "Source/";
        std::filesystem::create_directories(source);
        for (int c = 0; c < kCopied; ++c)
            WriteContent(source + "s" + std::to_string(c) + ".content", Content::RoadType,
                         "Road " + std::to_string(c));
        manager = std::make_unique<ContentManager>(dir.wsub("lib"));
    }
};

std::unique_ptr<Scene> g_scene;

Scene& TheScene() {
    if (!g_scene)
        g_scene = std::make_unique<Scene>();
    return *g_scene;
}

void BM_ContentModelBuild(benchmark::State& state) {
    Scene& scene = TheScene();
    svbench::Side subject{[&] {
        ContentModel model(scene.manager.get());
        benchmark::DoNotOptimize(model.rowCount());
    }};
    // The same tree, names from the ids, in Qt's own item model.
    svbench::Side peer{[&] {
        QStandardItemModel model;
        IContentManager::IdSet libraries, contents;
        scene.manager->enumerateLibraries(libraries, L"");
        for (const std::wstring& library : libraries) {
            auto* item = new QStandardItem(QString::fromStdWString(library));
            scene.manager->enumerateContent(contents, library, false);
            for (const std::wstring& content : contents)
                item->appendRow(new QStandardItem(QString::fromStdWString(content)));
            model.appendRow(item);
        }
        benchmark::DoNotOptimize(model.rowCount());
    }};
    svbench::ReportInterleaved(state, "StandardItemModelPeer", subject, peer);
}

void RemoveTarget(Scene& scene) {
    scene.manager->removeLibrary(L"Target");
    scene.manager->createLibrary(L"Target");
}

void BM_ContentCopy(benchmark::State& state) {
    Scene& scene = TheScene();
    ContentModel model(scene.manager.get());
    QModelIndex target;
    QModelIndexList rows;
    bool copied = true, peerCopied = true;
    svbench::Side subject{[&] { copied = model.copyItems(rows, target); },
                          [&] {
                              RemoveTarget(scene);
                              target = model.index(QStringLiteral("Target"));
                              const QModelIndex source = model.index(QStringLiteral("Source"));
                              rows.clear();
                              for (int row = 0; row < model.rowCount(source); ++row)
                                  rows.push_back(model.index(row, 0, source));
                          }};
    svbench::Side peer{[&] {
                           IContentManager::IdSet ids;
                           scene.manager->enumerateContent(ids, L"Source", false);
                           peerCopied = true;
                           for (const std::wstring& id : ids) {
                               std::unique_ptr<Content> copy(scene.manager->modifyContent(id));
                               copy->id = L"Target:" + id.substr(7);
                               if (!scene.manager->saveContent(*copy))
                                   peerCopied = false;
                           }
                       },
                       [&] { RemoveTarget(scene); }};
    // A copy of either side takes more than a second.
    svbench::InterleavedOptions options;
    options.repetitions = 5;
    options.minRepetitionSeconds = 0;
    svbench::ReportInterleaved(state, "DirectPeer", subject, peer, options);
    if (!copied || !peerCopied)
        state.SkipWithError("copy failed");
}

BENCHMARK(BM_ContentModelBuild)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContentCopy)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    int qtArgc = 1;
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(qtArgc, argv);
    const int code = svbench::RunWithRatios(argc, argv);
    g_scene.reset();
    return code;
}
