// styleIndex by type and reference over 11 types x 50 catalogues x 200 styles against
// QAbstractItemModel::match on the id role, recursive, for the same styles; and a million
// requests of a document for its loaded style model against copying the shared pointer alone. Each
// pair is timed interleaved.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QPixmap>
#include <QStringList>

#include <benchmark/benchmark.h>

#include "CityStandIns.h"
#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"
#include "svframework/Stylization/StyleModel.h"
#include "svframework/Stylization/StyleModelItems.h"
#include "svframework/TownweaveUIWrapper.h"
#include "svtest/TempDir.h"
#include "townweave/styles/CatalogueManager.h"
#include "townweave/styles/StyleTypes.h"

namespace {

using fwtest::CityDocument;
using fwtest::FolderCity;
using Townweave::APIStyles::CatalogueType;

constexpr int kCatalogues = 50;
constexpr int kStyles = 200;

class SilentUi : public orv::TownweaveUIWrapper {
public:
    QString ChooseMaterial(const QString&) override { return QString(); }
    QString ChooseStyleForClass(const QString&, const QString&) override { return QString(); }
    QString ChooseStyleForClassValue(const QString&, const QString&) override { return QString(); }
    const QPixmap& stylePreview(const Townweave::APIStyles::StyleBase*, bool) override {
        static const QPixmap none;
        return none;
    }
    void styleAboutToBeRemoved(const Townweave::APIStyles::StyleBase*, bool) override {}
    void stylesReset() override {}
    void catalogsChanged(const QStringList&) override {}
};

struct Scene {
    svtest::TempDir dir{"stylebench"};
    SilentUi ui;
    CityDocument document;
    std::shared_ptr<orv::StyleModel> model;
    // Looked up in turn: every type, catalogue and position, spread over the tree.
    std::vector<std::pair<CatalogueType, QString>> refs;
    std::vector<QString> styleIds;

    Scene() {
        orv::TownweaveUIWrapper::SetInstance(&ui);
        const std::string styles = dir.path() + "/styles/";
        std::string collection =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<collection version=\"1\">\n";
        std::vector<std::pair<std::string, CatalogueType>> types;
        Townweave::APIStyles::ForEachStyleType([&](auto* tag) {
            using T = std::remove_pointer_t<decltype(tag)>;
            types.emplace_back(QString::fromWCharArray(T::GetTypeName()).toStdString(),
                               T::kCatalogueType);
        });
        std::filesystem::create_directories(styles);
        for (const auto& [type, number] : types) {
            for (int c = 0; c < kCatalogues; ++c) {
                const std::string id = type + "_" + std::to_string(c);
                const std::string file = id + ".xml";
                std::ofstream out(styles + file);
                out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog version=\"1\" type=\""
                    << type << "\" id=\"" << id << "\" name=\"" << id << "\">\n";
                for (int s = 0; s < kStyles; ++s)
                    out << "  <style id=\"" << id << "_s" << s << "\" name=\"Style " << s
                        << "\"/>\n";
                out << "</catalog>\n";
                collection += "  <catalog type=\"" + type + "\" path=\"" + file + "\"/>\n";
                if ((c * 7) % 5 == 0)
                    for (int s : {3, 101, 199}) {
                        const QString styleId =
                            QString::fromStdString(id + "_s" + std::to_string(s));
                        refs.emplace_back(number, QString::fromStdString(id) + ":" + styleId);
                        styleIds.push_back(styleId);
                    }
            }
        }
        std::ofstream(styles + "CatalogCollection.xml") << collection << "</collection>\n";
        document.city = std::make_shared<FolderCity>(svtest::WidenUtf8(dir.path()));
        model = document.GetStyleModel();
    }
    ~Scene() {
        document.ResetStyleModel();
        orv::TownweaveUIWrapper::SetInstance(nullptr);
    }
};

// Made by the first benchmark that needs it, removed by main while the application lives.
std::unique_ptr<Scene> g_scene;

Scene& TheScene() {
    if (!g_scene)
        g_scene = std::make_unique<Scene>();
    return *g_scene;
}

void BM_StyleIndex(benchmark::State& state) {
    Scene& scene = TheScene();
    bool missed = false;
    std::size_t next = 0;
    svbench::Side subject{[&] {
        const auto& ref = scene.refs[next++ % scene.refs.size()];
        QModelIndex found = scene.model->styleIndex(ref.first, ref.second);
        benchmark::DoNotOptimize(found);
        missed |= !found.isValid();
    }};
    const QModelIndex first =
        scene.model->QStandardItemModel::index(0, 0, scene.model->rootIndex());
    std::size_t peerNext = 0;
    svbench::Side peer{[&] {
        const QModelIndexList found =
            scene.model->match(first, orv::AStylizationItem::kIdRole,
                               scene.styleIds[peerNext++ % scene.styleIds.size()], 1,
                               Qt::MatchExactly | Qt::MatchRecursive);
        benchmark::DoNotOptimize(found);
        missed |= found.isEmpty();
    }};
    svbench::ReportInterleaved(state, "MatchPeer", subject, peer, svbench::OnThisThread());
    if (missed)
        state.SkipWithError("style not found");
}

void BM_GetStyleModel(benchmark::State& state) {
    Scene& scene = TheScene();
    svbench::Side subject{[&] {
        for (int i = 0; i < 1000000; ++i)
            benchmark::DoNotOptimize(scene.document.GetStyleModel());
    }};
    svbench::Side peer{[&] {
        for (int i = 0; i < 1000000; ++i) {
            std::shared_ptr<orv::StyleModel> copy = scene.model;
            benchmark::DoNotOptimize(copy);
        }
    }};
    svbench::ReportInterleaved(state, "SharedPointerCopyPeer", subject, peer,
                               svbench::OnThisThread());
}

BENCHMARK(BM_StyleIndex)->Apply(svbench::Interleaved);
BENCHMARK(BM_GetStyleModel)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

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
