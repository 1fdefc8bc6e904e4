// Painting a style tree of 2,000 style rows (20 street catalogues of 100 styles), page by page
// offscreen, over the style model with the library's preview cache warm, against a
// QStandardItemModel of the same tree whose items store their icons, timed interleaved in the
// same benchmark.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include "CityStandIns.h"
#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"
#include "svframework/Stylization/StyleModel.h"
#include "svtest/TempDir.h"
#include "townweave/styles/CatalogueManager.h"
#include "townweaveui/TownweaveUIWrapperImpl.h"

namespace {

using fwtest::CityDocument;
using fwtest::FolderCity;
constexpr int kCatalogues = 20;
constexpr int kStyles = 100;

// A tree view of a fixed size whose every page is painted into one image.
class PagedTree {
public:
    explicit PagedTree(QAbstractItemModel* model, const QModelIndex& root = QModelIndex()) {
        m_view.setModel(model);
        if (root.isValid())
            m_view.setRootIndex(root);
        m_view.setUniformRowHeights(true);
        m_view.setIconSize(QSize(32, 32));
        m_view.resize(320, 640);
        m_view.expandAll();
        m_view.setAttribute(Qt::WA_DontShowOnScreen);
        m_view.show();
    }
    // Paints every page; returns the number of pages.
    int paint() {
        QScrollBar* bar = m_view.verticalScrollBar();
        int pages = 0;
        for (int value = 0;; value += bar->pageStep()) {
            bar->setValue(value);
            m_image.fill(Qt::white);
            m_view.viewport()->render(&m_image);
            ++pages;
            if (value >= bar->maximum())
                break;
        }
        return pages;
    }

private:
    QTreeView m_view;
    QImage m_image{320, 640, QImage::Format_ARGB32_Premultiplied};
};

struct Scene {
    svtest::TempDir dir{"townweaveui-bench"};
    CityDocument document;
    std::shared_ptr<orv::StyleModel> model;
    QStandardItemModel peer;

    Scene() {
        orv::TownweaveUIWrapperImpl::Instance();
        const std::string styles = dir.path() + "/styles/";
        std::filesystem::create_directories(styles);
        std::string collection =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<collection version=\"1\">\n";
        for (int c = 0; c < kCatalogues; ++c) {
            const std::string id = "Streets" + std::to_string(c);
            std::ofstream out(styles + id + ".xml");
            out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog version=\"1\" "
                   "type=\"Road\" id=\""
                << id << "\" name=\"" << id << "\">\n";
            for (int s = 0; s < kStyles; ++s)
                out << "  <style id=\"S" << s << "\" name=\"Street " << s << "\"/>\n";
            out << "</catalog>\n";
            collection += "  <catalog type=\"Road\" path=\"" + id + ".xml\"/>\n";
        }
        std::ofstream(styles + "CatalogCollection.xml") << collection << "</collection>\n";
        document.city = std::make_shared<FolderCity>(svtest::WidenUtf8(dir.path()));
        model = document.GetStyleModel();

        // The same rows with their icons stored.
        const QModelIndex streets = model->catalogTypeIndex(Townweave::APIStyles::Catalogue_Street);
        for (int c = 0; c < model->rowCount(streets); ++c) {
            const QModelIndex catalogue = model->QStandardItemModel::index(c, 0, streets);
            auto* item = new QStandardItem(catalogue.data().toString());
            for (int s = 0; s < model->rowCount(catalogue); ++s) {
                const QModelIndex style = model->QStandardItemModel::index(s, 0, catalogue);
                item->appendRow(new QStandardItem(style.data(Qt::DecorationRole).value<QIcon>(),
                                                  style.data().toString()));
            }
            peer.appendRow(item);
        }
    }
    ~Scene() {
        document.ResetStyleModel();
        Townweave::CatalogueManager::GetInstance()->clearCatalogs();
    }
};

std::unique_ptr<Scene> g_scene;

Scene& TheScene() {
    if (!g_scene)
        g_scene = std::make_unique<Scene>();
    return *g_scene;
}

// By the wall clock: Qt may hand parts of the painting to threads of its own.
void BM_PaintStyleTree(benchmark::State& state) {
    Scene& scene = TheScene();
    PagedTree tree(scene.model.get(),
                   scene.model->catalogTypeIndex(Townweave::APIStyles::Catalogue_Street));
    PagedTree peerTree(&scene.peer);
    tree.paint(); // the previews drawn once: the cache is warm
    peerTree.paint();
    int pages = 0, peerPages = 0;
    const svbench::Side subject{[&] { pages = tree.paint(); }};
    const svbench::Side peer{[&] { peerPages = peerTree.paint(); }};
    svbench::ReportInterleaved(state, "StoredIconsPeer", subject, peer);
    state.counters["pages"] = pages;
    state.counters["peer_pages"] = peerPages;
}
BENCHMARK(BM_PaintStyleTree)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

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
