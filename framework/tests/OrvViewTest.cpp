// The document view: binding to a document, the model's sky, the storyboard file under the
// model's coordinate systems, the busy indicator and the tools a load may touch. Each case runs
// in a process of its own (one application, one model, graphics on llvmpipe).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QResizeEvent>
#include <QString>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "OrvViewSupport.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/runtime/Log.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Data/UsageDataStore.h"
#include "svdata/Database.h"
#include "svdata/Layer.h"
#include "svframework/ADragDropEventHandler.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/NavToolBase.h"
#include "svframework/Tools/Tool.h"
#include "svframework/Tools/ToolManager.h"
#include "svframework/TownweaveUIWrapper.h"
#include "svgenerator/CityGenerator.h"
#include "svgenerator/TileCacheUpdater.h"
#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/animation/StoryboardData.h"
#include "svnavui/Core/runtime/QtVeskRenderer.h"
#include "svnavui/OrvOrbitraManager.h"
#include "svtest/LogCapture.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"
#include "svvisual/GraphicsContext/CanvasButtonGizmo.h"

namespace orv_view_test {

using fwtest::App;
using fwtest::Env;
using fwtest::RunIsolated;
using orv_view_support::DebugLines;
using orv_view_support::OpenDocument;
using orv_view_support::TestView;
using orv_view_support::ViewFixture;

// Notes what a load does to it.
class PlainTool : public orv::Tool {
public:
    std::vector<std::string> log;
    void setSuspended(bool s) override {
        Tool::setSuspended(s);
        log.push_back(s ? "suspend" : "resume");
    }
};

class NavTool : public orv::NavToolBase {
public:
    std::vector<std::string> log;
    void setSuspended(bool s) override {
        NavToolBase::setSuspended(s);
        log.push_back(s ? "suspend" : "resume");
    }
    void ResetViewPoint() override { log.push_back("reset"); }
};

// One ground tile set of the model, in zone 32N with the given origin.
std::int64_t AddLayer(const std::shared_ptr<orv::Database>& db, const orv::Vec<3, double>& origin) {
    orv::Layer layer(db);
    layer.clearValues();
    layer.setNamePrefix(L"Ground");
    layer.setClassIDs({0});
    layer.setExtent(orv::BBox<2, double>(orv::Vec2d(500000, 5400000), orv::Vec2d(500400, 5400400)));
    layer.setTile0Size(400.0);
    layer.setSrsWkt(orv::SRSCoordSys::Create(L"UTM84-32N")->GetWkt());
    layer.setOrigin(origin);
    std::int64_t id = 0;
    EXPECT_TRUE(layer.insert(&id));
    return id;
}

// ---- documents ----

TEST(OrvViewDocument, OneDocumentAtATimeAndNullUnloadsIt) {
    RunIsolated([] {
        ViewFixture setup;
        auto first = OpenDocument(setup.path);
        auto second = OpenDocument(setup.newModel("Paris"));
        AddLayer(first->City()->Db(), orv::Vec<3, double>(500000, 5400000, 0));
        DebugLines debug;
        TestView view;
        view.winId();
        // Links off and tooltips on until the main window applies its settings.
        EXPECT_FALSE(view.linksEnabled());
        EXPECT_TRUE(view.toolTipsEnabled());

        ASSERT_TRUE(first->AddView(&view));
        EXPECT_EQ(view.Document(), first.get());
        EXPECT_NE(view.GetGC(), nullptr);
        EXPECT_EQ(setup.updater->tileSets().size(), 1u) << "the tile cache is registered";
        auto* gc = view.GetGC();
        view.SetDocument(first.get());
        EXPECT_EQ(view.GetGC(), gc) << "the same document changes nothing";

        view.SetDocument(second.get());
        EXPECT_TRUE(DebugLines::has("Error: Document being set on a view that already has a "
                                    "document."));
        EXPECT_EQ(view.Document(), first.get());
        EXPECT_EQ(view.GetGC(), gc);

        view.showModelessProgress();
        ASSERT_NE(view.progressIndicator(), nullptr);
        first->RemoveView(&view);
        EXPECT_EQ(view.Document(), nullptr);
        EXPECT_EQ(view.GetGC(), nullptr);
        EXPECT_EQ(view.progressIndicator(), nullptr);
        EXPECT_TRUE(setup.updater->tileSets().empty()) << "the tile cache is unregistered";
        orv::Vec<3, double> point;
        EXPECT_FALSE(view.lastCursorCoordinate(point));

        // A later document loads again.
        ASSERT_TRUE(first->AddView(&view));
        EXPECT_NE(view.GetGC(), nullptr);
        EXPECT_EQ(setup.updater->tileSets().size(), 1u);
        first->RemoveView(&view);
    });
}

// A view that leaves its document leaves the model's thumbnail behind, once: an existing one
// is kept.
TEST(OrvViewDocument, ALeavingViewWritesTheModelsThumbnailWhenThereIsNone) {
    RunIsolated([] {
        ViewFixture setup;
        auto document = OpenDocument(setup.path);
        const QString thumbnail =
            QDir(document->City()->GetCityDataFolder()).filePath("Thumbnail.png");
        TestView view;
        view.resize(160, 120);
        view.winId();
        ASSERT_TRUE(document->AddView(&view));
        EXPECT_FALSE(QFileInfo::exists(thumbnail));
        document->RemoveView(&view);
        EXPECT_EQ(QImage(thumbnail).size(), QSize(100, 100));

        QFile kept(thumbnail);
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly | QIODevice::Truncate));
        kept.write("kept");
        kept.close();
        ASSERT_TRUE(document->AddView(&view));
        document->RemoveView(&view);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("kept"));
    });
}

TEST(OrvViewDocument, ADocumentWithoutModelEndsTheLoadAfterItsMessage) {
    RunIsolated([] {
        ViewFixture setup;
        orv::OrvDocument empty;
        empty.setDeleteOnClose(false);
        ASSERT_EQ(empty.City(), nullptr);
        DebugLines debug;
        TestView view;
        view.winId();
        view.SetDocument(&empty);
        EXPECT_TRUE(DebugLines::has("Error: Document returned a NULL ModelCity instance."));
        EXPECT_EQ(view.Document(), &empty);
        EXPECT_EQ(view.GetGC(), nullptr) << "no graphics for a missing model";
        view.SetDocument(nullptr);
    });
}

// Only a navigation tool is suspended, reset to the new tiles and resumed by a load.
TEST(OrvViewDocument, OnlyANavigationToolIsResetByALoad) {
    RunIsolated([] {
        ViewFixture setup;
        auto document = OpenDocument(setup.path);
        {
            PlainTool plain;
            TestView view;
            view.startTool = &plain;
            view.winId();
            ASSERT_TRUE(document->AddView(&view));
            EXPECT_EQ(view.GetToolManager()->CurrentTool(), &plain);
            // Resumed once by the push alone.
            EXPECT_EQ(plain.log, std::vector<std::string>{"resume"});
            document->RemoveView(&view);
        }
        NavTool navigation;
        TestView view;
        view.startTool = &navigation;
        view.winId();
        ASSERT_TRUE(document->AddView(&view));
        EXPECT_EQ(navigation.log,
                  (std::vector<std::string>{"resume", "suspend", "reset", "resume"}));
        EXPECT_FALSE(navigation.isSuspended());
        document->RemoveView(&view);
    });
}

// ---- drag and drop ----

// Takes every drag and notes what reaches it.
class DropRecorder : public orv::ADragDropEventHandler {
public:
    std::vector<std::string> log;
    bool dragEnterEvent(QWidget* widget, QDragEnterEvent* event) override {
        log.push_back(std::string("enter ") + (widget ? "widget" : "none"));
        event->acceptProposedAction();
        return true;
    }
    void dropEvent(QWidget*, QDropEvent* event) override {
        log.push_back("drop " + event->mimeData()->text().toStdString());
    }
};

// The city-object UI wrapper of the program, as far as the view asks it: a handler per view.
class HandlerUi : public orv::TownweaveUIWrapper {
public:
    // The view takes over the handler; it lives as long as the view.
    DropRecorder* handler = nullptr;
    orv::ADragDropEventHandler* CreateDropHandler() override {
        handler = new DropRecorder;
        return handler;
    }
    QString ChooseMaterial(const QString&) override { return {}; }
    QString ChooseStyleForClass(const QString&, const QString&) override { return {}; }
    QString ChooseStyleForClassValue(const QString&, const QString&) override { return {}; }
    const QPixmap& stylePreview(const Townweave::APIStyles::StyleBase*, bool) override {
        return pixmap;
    }
    void styleAboutToBeRemoved(const Townweave::APIStyles::StyleBase*, bool) override {}
    void stylesReset() override {}
    void catalogsChanged(const QStringList&) override {}
    QPixmap pixmap;
};

// The view accepts drops and hands them, with itself as the widget, to the handler the
// registered wrapper made for it; a view built without a wrapper has an empty chain.
TEST(OrvViewDrops, TheWrappersHandlerTakesTheViewsDrags) {
    App();
    {
        TestView bare;
        EXPECT_TRUE(bare.acceptDrops());
        EXPECT_TRUE(bare.dragDropEventHandlers().isEmpty());
    }
    HandlerUi ui;
    orv::TownweaveUIWrapper::SetInstance(&ui);
    {
        TestView view;
        orv::TownweaveUIWrapper::SetInstance(nullptr);
        ASSERT_EQ(view.dragDropEventHandlers().count(), 1);
        ASSERT_NE(ui.handler, nullptr);
        EXPECT_EQ(view.dragDropEventHandlers().parentWidget(), &view);
        QMimeData data;
        data.setText("model.fbx");
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &drop);
        EXPECT_EQ(ui.handler->log, (std::vector<std::string>{"enter widget", "drop model.fbx"}));
    }
}

// ---- sky ----

// A 4 x 4 RGBA cube map of one level, written from the file layout's own numbers.
void WriteCubeMap(const std::string& file) {
    std::uint32_t header[32] = {};
    std::memcpy(&header[0], "DDS ", 4);
    header[1] = 124;
    header[2] = 0x1 | 0x2 | 0x4 | 0x1000; // caps, height, width, pixel format
    header[3] = 4;                        // height
    header[4] = 4;                        // width
    header[5] = 16;                       // pitch
    header[7] = 1;                        // levels
    header[19] = 32;                      // pixel format size
    header[20] = 0x41;                    // RGB with alpha
    header[22] = 32;
    header[23] = 0x00FF0000;
    header[24] = 0x0000FF00;
    header[25] = 0x000000FF;
    header[26] = 0xFF000000;
    header[27] = 0x1000 | 0x8;   // texture, complex
    header[28] = 0x200 | 0xFC00; // cube map, all six faces
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof(header));
    const std::vector<char> pixels(6 * 4 * 4 * 4, char(0x7F));
    out.write(pixels.data(), std::streamsize(pixels.size()));
}

// A missing sky is switched off and stored off at load; a set sky stores its kind and its name
// in its folder.
TEST(OrvViewSky, AMissingSkyIsStoredOffAndASetSkyStoresItsKindAndName) {
    RunIsolated([] {
        ViewFixture setup;
        auto document = OpenDocument(setup.path);
        const std::shared_ptr<orv::ModelCity> city = document->City();
        city->setSkyType(orv::SkyType(1));
        city->SetSkyTex(":/User/missing.png");
        const QString skies = city->GetSkiesDataFolder();
        ASSERT_FALSE(skies.isEmpty());
        ASSERT_TRUE(QDir().mkpath(skies));
        WriteCubeMap(QDir(skies).filePath("cube.dds").toStdString());
        QImage plain(8, 8, QImage::Format_RGB32);
        plain.fill(Qt::blue);
        ASSERT_TRUE(plain.save(QDir(skies).filePath("plain.png"), "PNG"));

        svtest::LogCapture log;
        TestView view;
        view.winId();
        ASSERT_TRUE(document->AddView(&view));
        auto warned = [&log](const char* text) {
            for (const std::string& m : log.messages(log4cplus::WARN_LOG_LEVEL))
                if (m.find(text) != std::string::npos)
                    return true;
            return false;
        };
        EXPECT_TRUE(warned("Texture file for sky doesn't exist. The sky will be removed"));
        EXPECT_EQ(int(city->getSkyType()), 0);
        EXPECT_TRUE(city->GetSkyTex().isEmpty());
        EXPECT_FALSE(city->GetSkyTex().isNull()) << "stored as an empty name";

        const struct {
            const char* file;
            int kind;
            const char* stored;
        } cases[] = {
            {"cube.dds", 2, ":/User/cube.dds"},
            {"plain.png", 1, ":/User/plain.png"},
            {"", 0, ""},
            {"plain.png", 1, ":/User/plain.png"},
            {"absent.png", 0, ""},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.file);
            view.SetSky(c.file, true);
            EXPECT_EQ(int(city->getSkyType()), c.kind);
            EXPECT_EQ(city->GetSkyTex().toStdString(), c.stored);
        }
        EXPECT_TRUE(warned("Sky is not available. Sky will be disabled. File: "));
        document->RemoveView(&view);
    });
}

// ---- storyboard ----

// Nothing is written before the model's tiling gives the storyboard a valid mapping; a new
// tiling that moves the tile-cache origin keeps the storyboard where it was in the model: saved
// under the old mapping, read back under the new one.
TEST(OrvViewStoryboard, WrittenOnlyUnderAValidMappingAndRemappedByANewTiling) {
    RunIsolated([] {
        ViewFixture setup;
        auto document = OpenDocument(setup.path);
        const std::shared_ptr<orv::Database> db = document->City()->Db();
        TestView view;
        view.withNavigation = true;
        view.winId();
        ASSERT_TRUE(document->AddView(&view));
        orv::OrvOrbitraManager* navigation = view.orbitraManager();
        ASSERT_TRUE(navigation && navigation->isStarted());
        const QString file = QDir(document->City()->GetCityDataFolder()).filePath("Flythread.xml");
        // A model never tiled has no tile-cache system.
        EXPECT_FALSE(view.readFlythreadState());
        EXPECT_FALSE(view.writeFlythreadState());
        EXPECT_FALSE(QFileInfo::exists(file));

        const std::int64_t layerId = AddLayer(db, orv::Vec<3, double>(500000, 5400000, 0));
        ASSERT_TRUE(view.readFlythreadState());
        ASSERT_TRUE(navigation->isCoordinateSystemValid());
        auto* sequence = new Orbitra::Sequence;
        sequence->name = L"Tour";
        Orbitra::CameraParameters camera;
        camera.eye = Orbitra::Vector3(1, -10, 5);
        camera.center = Orbitra::Vector3(1, 0, 0);
        camera.up = Orbitra::Vector3(0, 0, 1);
        camera.pivot = camera.center;
        camera.leftAngle = camera.rightAngle = 30.0;
        camera.topAngle = camera.bottomAngle = 22.5;
        camera.orthoWidth = 4.0;
        camera.orthoHeight = 3.0;
        auto* shot = new Orbitra::ShotData(camera);
        shot->name = L"Shot 1";
        sequence->AddShot(shot);
        navigation->storyboard()->AddSequence(sequence);

        {
            orv::Layer layer(db);
            ASSERT_TRUE(layer.queryAndRead(layerId));
            layer.endQuery();
            layer.setOrigin(orv::Vec<3, double>(500100, 5400200, 0));
            ASSERT_EQ(layer.update(layerId), 1);
        }
        emit document->City()->CityGenerateStarted();

        QFile written(file);
        EXPECT_TRUE(written.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(written.readAll());
        // The model's coordinates: the old origin plus the render position.
        EXPECT_TRUE(text.contains(
            R"(<eye x="500001.000000000000" y="5399990.000000000000" z="5.000000000000"/>)"))
            << text.toStdString();
        EXPECT_TRUE(navigation->isCoordinateSystemValid());
        Orbitra::Story* story = navigation->storyboard()->FirstStory();
        EXPECT_EQ(story->SequenceCount(), 1u);
        if (story->SequenceCount() == 1u && story->SequenceAt(0)->ShotCount() == 1u) {
            const Orbitra::Vector3 eye = story->SequenceAt(0)->ShotAt(0)->camera.eye;
            // The same place, now seen from the new origin.
            EXPECT_NEAR(eye.x, -99.0, 1e-3);
            EXPECT_NEAR(eye.y, -210.0, 1e-3);
            EXPECT_NEAR(eye.z, 5.0, 1e-3);
        } else {
            ADD_FAILURE() << "the storyboard was not read back";
        }
        document->RemoveView(&view);
    });
}

// The storyboard strip's import: one file question in the sequence folder, whose answer's
// folder becomes the next start; "xml" files are added to the storyboard, a broken one gives
// the warning, any other file goes to the registered bookmark import, or nowhere without one.
TEST(OrvViewStoryboard, TheImportAsksForAFileAndHandsItToTheStoryboardOrTheBookmarkImport) {
    RunIsolated([] {
        ViewFixture setup;
        auto document = OpenDocument(setup.path);
        TestView view;
        view.withNavigation = true;
        view.winId();
        ASSERT_TRUE(document->AddView(&view));
        orv::OrvOrbitraManager* navigation = view.orbitraManager();
        ASSERT_TRUE(navigation && navigation->isStarted());
        AddLayer(document->City()->Db(), orv::Vec<3, double>(500000, 5400000, 0));
        ASSERT_TRUE(view.readFlythreadState());
        ASSERT_TRUE(navigation->isCoordinateSystemValid());

        // A storyboard file of one sequence.
        auto* sequence = new Orbitra::Sequence;
        sequence->name = L"Tour";
        Orbitra::CameraParameters camera;
        camera.eye = Orbitra::Vector3(1, -10, 5);
        camera.center = Orbitra::Vector3(1, 0, 0);
        camera.up = Orbitra::Vector3(0, 0, 1);
        camera.pivot = camera.center;
        camera.leftAngle = camera.rightAngle = 30.0;
        camera.topAngle = camera.bottomAngle = 22.5;
        auto* shot = new Orbitra::ShotData(camera);
        shot->name = L"Shot 1";
        sequence->AddShot(shot);
        navigation->storyboard()->AddSequence(sequence);
        for (const char* folder : {"seq", "a", "b", "c", "d", "e"})
            Env().dir().mkdir(folder);
        const QString story = QString::fromStdString(Env().dir().sub("a/story.xml"));
        ASSERT_TRUE(navigation->writeFlythreadState(story, -1));
        Env().dir().write("b/broken.xml", "not a storyboard");
        const Orbitra::Story* first = navigation->storyboard()->FirstStory();
        ASSERT_EQ(first->SequenceCount(), 1u);

        std::vector<std::string> imported;
        orv::VeskView::SetBookmarkImportEntry(
            [&](orv::VeskView* v, orv::OrvDocument* d, const QString& path) {
                EXPECT_EQ(v, &view);
                EXPECT_EQ(d, document.get());
                imported.push_back(path.toStdString());
            },
            orv::FileExtensionRegistry::SHP);
        orv::OrvOrbitraManager::SetSequenceStorageFolder(
            QString::fromStdString(Env().dir().sub("seq")));
        svtest::LogCapture log;
        const auto importFile = [&](const std::string& name, bool warned = false) {
            std::vector<std::wstring> chosen;
            if (!name.empty())
                chosen.push_back(svtest::WidenUtf8(Env().dir().sub(name)));
            setup.prompt->answerFile(orv::UiPrompt::Kind::OpenFile, chosen);
            if (warned)
                setup.prompt->answerMessage(orv::UiPrompt::Ok);
            view.doBookmarkImport();
            QCoreApplication::processEvents();
        };

        // Cancelled: nothing changes.
        importFile("");
        ASSERT_FALSE(setup.prompt->requests().empty());
        const svtest::ScriptedPrompt::Request asked = setup.prompt->requests().back();
        EXPECT_EQ(asked.kind, orv::UiPrompt::Kind::OpenFile);
        EXPECT_EQ(asked.title, L"Select File");
        EXPECT_EQ(asked.text, svtest::WidenUtf8(Env().dir().sub("seq")));
        EXPECT_EQ(asked.filter, L"All supported files (*.shp *.xml);;Sequence files (*.xml);;"
                                L"Supported geometry files (*.shp)");
        EXPECT_EQ(orv::OrvOrbitraManager::GetSequenceStorageFolder().toStdString(),
                  Env().dir().sub("seq"));

        // A storyboard file is added to what the storyboard holds.
        importFile("a/story.xml");
        EXPECT_EQ(first->SequenceCount(), 2u);
        EXPECT_EQ(orv::OrvOrbitraManager::GetSequenceStorageFolder().toStdString(),
                  Env().dir().sub("a"));

        // A broken one gives the warning and adds nothing.
        importFile("b/broken.xml", true);
        EXPECT_EQ(setup.prompt->requests().back().kind, orv::UiPrompt::Kind::Message);
        EXPECT_EQ(setup.prompt->requests().back().title, L"Error Reading File");
        EXPECT_EQ(setup.prompt->requests().back().text,
                  L"Chosen file is not a valid sequence file.");
        EXPECT_EQ(first->SequenceCount(), 2u);
        EXPECT_EQ(orv::OrvOrbitraManager::GetSequenceStorageFolder().toStdString(),
                  Env().dir().sub("b"));

        // Only "xml" itself names a storyboard file; the rest is the bookmark import's.
        Env().dir().write("c/points.XML", "");
        importFile("c/points.XML");
        importFile("d/points.shp");
        EXPECT_EQ(imported, (std::vector<std::string>{Env().dir().sub("c/points.XML"),
                                                      Env().dir().sub("d/points.shp")}));
        EXPECT_EQ(first->SequenceCount(), 2u);

        // Without an import the dialog offers storyboard files, and a shapefile goes nowhere.
        orv::VeskView::SetBookmarkImportEntry(nullptr, orv::FileExtensionRegistry::SHP);
        importFile("e/points.shp");
        EXPECT_EQ(setup.prompt->requests().back().filter,
                  L"All supported files (*.xml);;Sequence files (*.xml)");
        EXPECT_EQ(imported.size(), 2u);
        const std::vector<std::string> debug = log.messages(log4cplus::DEBUG_LOG_LEVEL);
        EXPECT_NE(
            std::find(debug.begin(), debug.end(), "VeskView: no bookmark import is available"),
            debug.end());
        document->RemoveView(&view);
    });
}

// ---- progress indicator ----

TEST(OrvViewProgress, OneIndicatorFortyPixelsInFromTheCorner) {
    RunIsolated([] {
        ViewFixture setup;
        auto document = OpenDocument(setup.path);
        TestView view;
        view.winId();
        ASSERT_TRUE(document->AddView(&view));
        view.hideModelessProgress(); // nothing to hide
        EXPECT_EQ(view.progressIndicator(), nullptr);
        view.showModelessProgress();
        orv::AnimatedImageGizmo* indicator = view.progressIndicator();
        ASSERT_NE(indicator, nullptr);
        EXPECT_EQ(indicator->FrameCount(), 12);
        view.showModelessProgress();
        EXPECT_EQ(view.progressIndicator(), indicator) << "one indicator";

        const QSize before = view.size();
        view.resize(800, 600);
        QResizeEvent resized(QSize(800, 600), before);
        QApplication::sendEvent(&view, &resized);
        EXPECT_EQ(indicator->Position(), (orv::Vec<3, float>(760.0f, 560.0f, 0.0f)));

        view.hideModelessProgress();
        EXPECT_EQ(view.progressIndicator(), nullptr);
        view.showModelessProgress();
        EXPECT_NE(view.progressIndicator(), nullptr);
        EXPECT_EQ(view.progressIndicator()->Position(), (orv::Vec<3, float>(760.0f, 560.0f, 0.0f)));
        document->RemoveView(&view);
    });
}

} // namespace orv_view_test
