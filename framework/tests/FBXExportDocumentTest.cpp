// The document's FBX and DXF exports: a region drawn in the view into the files the dialog names,
// and the selection or a region sent to a peer application.

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QRegExp>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "FBXExportTestSupport.h"
#include "FrameworkTestApp.h"
#include "NavToolTown.h"
#include "PeerDirectory.h"
#include "RelaylinkTraceCapture.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svdata/CityObject.h"
#include "svdata/FgfWriter.h"
#include "svdata/Layer.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/Relaylink/RelaylinkHandler.h"
#include "svframework/Tools/SpatialSelectionManipulator.h"
#include "svframework/Widgets/CSLineEdit.h"
#include "svframework/Widgets/CityExtentWidget.h"
#include "svframework/Widgets/FBXExport/FBXExportConfig.h"
#include "svframework/Widgets/FBXExport/FBXExportDialog.h"
#include "svframework/Widgets/FBXExport/FbxExportExtent.h"
#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "svtest/ScopedEnv.h"
#include "svtest/Threads.h"

namespace fbx_export_document_test {

namespace fs = std::filesystem;
using namespace navtown;
using namespace fbx_export_support;
using orv::UiPrompt;
using Kind = orv::UiPrompt::Kind;

// ---- the document's region export ----

struct Faces {
    int exitCode = -1;
    long faces = -1;
    std::string out;
};

Faces AssimpInfo(const QString& path) {
    Faces info;
    const svtest::ProcessResult r = svtest::RunProcess({"assimp", "info", path.toStdString()},
                                                       svtest::ProcessOptions().QuietStderr());
    info.exitCode = r.exitCode;
    info.out = r.out;
    QRegExp faces(QStringLiteral("Faces:\\s+(\\d+)"));
    if (faces.indexIn(QString::fromStdString(r.out)) >= 0)
        info.faces = faces.cap(1).toLong();
    return info;
}

// Triangles (POLYGON Z of three corners) per DXF layer as GDAL's DXF driver reads them.
std::map<std::string, long> OgrTriangles(const QString& path) {
    std::map<std::string, long> perLayer;
    const svtest::ProcessResult r =
        svtest::RunProcess({"ogrinfo", "-ro", "-al", "-q", path.toStdString()},
                           svtest::ProcessOptions().QuietStderr());
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::string layer;
    for (const QString& line : QString::fromStdString(r.out).split('\n')) {
        const QString t = line.trimmed();
        if (t.startsWith(QStringLiteral("Layer (String) = ")))
            layer = t.mid(17).toStdString();
        else if (t.startsWith(QStringLiteral("POLYGON Z ((")) && t.count(',') == 3)
            ++perLayer[layer];
    }
    return perLayer;
}

// The region export's scene: two buildings with heights inside the region the pointer draws,
// the generation layers of their classes, and what the steps below leave for the next.
struct RegionExport {
    explicit RegionExport(orv::SpatialSelectionManipulator& start)
        : scene(start), prompt(*scene.town.setup.prompt), tools(scene.view.GetToolManager()),
          document(*scene.town.document), db(scene.town.db),
          out(QString::fromStdString(fwtest::Env().dir().sub("export"))) {
        fwtest::Env().dir().mkdir("export");
        scene.app.SetUserDataSourcePath(out);
    }

    // Two buildings with heights inside the region the pointer will draw.
    void addBuildingsAndLayers() {
        const orv::Vec<3, double> a = scene.db(V3f(-8, -6, 0)), b = scene.db(V3f(10, 8, 0));
        x0 = std::min(a[0], b[0]);
        y0 = std::min(a[1], b[1]);
        for (int i = 0; i < 2; ++i) {
            orv::Building building(db);
            building.clearValues();
            building.setHeight(10.0 + 5 * i);
            building.setGeometry(orv::FgfWriter::Rectangle(orv::BBox<2, double>(
                orv::Vec2d(x0 + 2 + 5 * i, y0 + 2), orv::Vec2d(x0 + 4 + 5 * i, y0 + 4))));
            ASSERT_TRUE(building.insert(nullptr));
        }
        // The generation layers of the two classes, as the generator leaves them.
        for (const wchar_t* cls : {L"Buildings", L"Markups"}) {
            orv::Layer record(db);
            record.clearValues();
            record.setNamePrefix(std::wstring(L"_") + cls);
            record.setClassNames(cls);
            ASSERT_TRUE(record.insert(nullptr));
        }
        {
            orv::Layer layers(db);
            ASSERT_TRUE(layers.querySequential());
            while (layers.readNext())
                layerOf[layers.getClassNames()] = static_cast<std::uint64_t>(layers.getID());
        }
        ASSERT_TRUE(layerOf.count(L"Buildings") && layerOf.count(L"Markups"));
        fwscene::LastTiles()->visible = [this](std::int64_t id) { return shown.count(id) > 0; };
    }

    void draw() {
        WhileWaiting(tools, [this](orv::AxisAlignedRect& region) {
            ClickAt(region, scene.at(-8, -6));
            Hover(region, scene.at(10, 8));
            DoubleClickAt(region, scene.at(10, 8));
        });
    }

    // As the hint says: one corner, the other, Return; the ground points the two clicks hit.
    void clickClickReturn() {
        WhileWaiting(tools, [this](orv::AxisAlignedRect& region) {
            ClickAt(region, scene.at(-8, -6));
            firstCorner = ground.last;
            Hover(region, scene.at(10, 8));
            ClickAt(region, scene.at(10, 8));
            secondCorner = ground.last;
            Hover(region, scene.at(0, 0));
            fwtest::Key(region, true, Qt::Key_Return);
        });
    }

    // Nothing shown: the warning, nothing written.
    void nothingShown() {
        orv::FBXExportConfig record;
        record.extent = orv::BBox<2, double>(orv::Vec2d(x0, y0), orv::Vec2d(x0 + 20, y0 + 20));
        prompt.answerMessage(UiPrompt::Ok);
        document.ExportToFBX(record, out + "/none.fbx", QString());
        const auto box = Last(prompt);
        EXPECT_EQ(box.title, L"Export to Fbx");
        EXPECT_EQ(box.text, L"The selected extent is empty.<br>Nothing will be exported.");
        EXPECT_TRUE(record.targetFiles.empty());
    }

    // One file per feature type; the markups are never offered. The dialog opens on the region
    // drawn.
    void oneFilePerFeatureType() {
        std::vector<quint64> offered;
        QString proposed;
        orv::BBox<2, double> shownExtent;
        prompt.answerDialog(QDialog::Accepted, [&](void* widget, const std::string& name) {
            EXPECT_EQ(name, "orv::FBXExportDialog");
            auto* dialog = qobject_cast<orv::FBXExportDialog*>(static_cast<QWidget*>(widget));
            ASSERT_NE(dialog, nullptr);
            shownExtent = Child<orv::CityExtentWidget>(*dialog, "gbExtent")->extent();
            proposed = Child<QLineEdit>(*dialog, "leSingleFile")->text();
            // The model's user system is projected: the export keeps it.
            EXPECT_EQ(Child<orv::CSLineEdit>(*dialog, "leTargetCRS")->text(),
                      QStringLiteral("UTM84-32N"));
            auto* table = Child<QTableWidget>(*dialog, "twMultiFile");
            for (int row = 0; row < table->rowCount(); ++row)
                offered.push_back(
                    table->item(row, 1)->data(orv::FBXExportDialog::LayerIdRole).value<quint64>());
            Child<QRadioButton>(*dialog, "rbMultiFile")->setChecked(true);
            table->item(RowOf(*table, layerOf[L"Buildings"]), 1)->setText(out + "/town");
            dialog->accept();
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
        });
        prompt.answerMessage(UiPrompt::Ok);
        clickClickReturn();
        document.ExportToFBX();
        ASSERT_TRUE(shownExtent.isValid());
        // The model's user system is its database's: the fields show the drawn box.
        const orv::Vec<3, double> p = scene.db(firstCorner), q = scene.db(secondCorner);
        EXPECT_NEAR(shownExtent.minimum()[0], std::min(p[0], q[0]), 0.01);
        EXPECT_NEAR(shownExtent.minimum()[1], std::min(p[1], q[1]), 0.01);
        EXPECT_NEAR(shownExtent.maximum()[0], std::max(p[0], q[0]), 0.01);
        EXPECT_NEAR(shownExtent.maximum()[1], std::max(p[1], q[1]), 0.01);
        EXPECT_EQ(proposed, out + "/SV_Export.fbx");
        EXPECT_EQ(offered, std::vector<quint64>{layerOf[L"Buildings"]});
        // The end of the export says where the file went.
        EXPECT_EQ(Last(prompt).title, L"Export to Fbx");
        EXPECT_EQ(Last(prompt).text, W("The scene was exported to:\n" + out + "/town.fbx"));
        fbx = AssimpInfo(out + "/town.fbx");
        EXPECT_EQ(fbx.exitCode, 0) << fbx.out;
        EXPECT_GT(fbx.faces, 0) << fbx.out;
        EXPECT_NE(fbx.out.find("Buildings"), std::string::npos) << fbx.out;
        // Per feature type the proposed folder is kept as the dialog was given it.
        EXPECT_EQ(fwtest::ReadSetting(QSettings::UserScope, "RecentlyUsedFbxExportDir").toString(),
                  out + "/");
    }

    // One file in DXF, named in capitals: GDAL and the model library read the same faces.
    void oneDxfFile() {
        prompt.answerDialog(QDialog::Accepted, [&](void* widget, const std::string&) {
            auto* dialog = qobject_cast<orv::FBXExportDialog*>(static_cast<QWidget*>(widget));
            ASSERT_NE(dialog, nullptr);
            Child<QLineEdit>(*dialog, "leSingleFile")->setText(out + "/town.DXF");
            dialog->accept();
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
        });
        prompt.answerMessage(UiPrompt::Ok);
        draw();
        document.ExportToFBX();
        EXPECT_EQ(Last(prompt).text, W("The scene was exported to:\n" + out + "/town.DXF"));
        triangles = OgrTriangles(out + "/town.DXF");
        ASSERT_EQ(triangles.size(), 1u);
        EXPECT_EQ(triangles.begin()->first, "Buildings");
        const Faces dxf = AssimpInfo(out + "/town.DXF");
        EXPECT_EQ(dxf.faces, triangles.begin()->second) << dxf.out;

        EXPECT_EQ(fwtest::ReadSetting(QSettings::UserScope, "RecentlyUsedFbxExportDir").toString(),
                  out);
    }

    // A second layer of buildings: a table of two targets, each written in the format its name
    // asks for.
    void twoTargets() {
        {
            orv::Layer record(db);
            record.clearValues();
            record.setNamePrefix(L"_MoreBuildings");
            record.setClassNames(L"Buildings");
            std::int64_t id = 0;
            ASSERT_TRUE(record.insert(&id));
            shown.insert(id);
            layerOf[L"more"] = static_cast<std::uint64_t>(id);
        }
        prompt.answerDialog(QDialog::Accepted, [&](void* widget, const std::string&) {
            auto* dialog = qobject_cast<orv::FBXExportDialog*>(static_cast<QWidget*>(widget));
            ASSERT_NE(dialog, nullptr);
            Child<QRadioButton>(*dialog, "rbMultiFile")->setChecked(true);
            auto* table = Child<QTableWidget>(*dialog, "twMultiFile");
            ASSERT_EQ(table->rowCount(), 2);
            table->item(RowOf(*table, layerOf[L"Buildings"]), 1)->setText(out + "/mixed.fbx");
            table->item(RowOf(*table, layerOf[L"more"]), 1)->setText(out + "/mixed.dxf");
            dialog->accept();
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
        });
        prompt.answerMessage(UiPrompt::Ok);
        draw();
        document.ExportToFBX();
        EXPECT_EQ(Last(prompt).text,
                  W("The scene was exported to:\n" + out + "/mixed.dxf\n" + out + "/mixed.fbx"));
        const Faces mixedFbx = AssimpInfo(out + "/mixed.fbx");
        EXPECT_EQ(mixedFbx.faces, fbx.faces) << mixedFbx.out;
        const std::map<std::string, long> mixedDxf = OgrTriangles(out + "/mixed.dxf");
        ASSERT_EQ(mixedDxf.size(), 1u);
        EXPECT_EQ(mixedDxf.begin()->second, triangles.begin()->second);
        QFile fbxFile(out + "/mixed.fbx");
        ASSERT_TRUE(fbxFile.open(QIODevice::ReadOnly));
        const QByteArray head = fbxFile.read(64);
        EXPECT_TRUE(head.contains("FBX") && !head.contains("SECTION")) << head.toStdString();
    }

    // A record that already names the path keeps its own layers for it.
    void recordKeepsItsLayers() {
        orv::FBXExportConfig record;
        record.extent = orv::BBox<2, double>(orv::Vec2d(x0, y0), orv::Vec2d(x0 + 20, y0 + 20));
        record.targetCRS = Cs(L"UTM84-32N");
        record.targetFiles[W(out + "/kept.fbx")] = {layerOf[L"more"]};
        int rows = -1;
        prompt.answerDialog(0, [&](void* widget, const std::string&) {
            auto* dialog = static_cast<QWidget*>(widget);
            rows = Child<QTableWidget>(*dialog, "twMultiFile")->rowCount();
        });
        document.ExportToFBX(record, out + "/kept.fbx", QString());
        EXPECT_EQ(rows, 1);
        const std::vector<std::uint64_t> kept = {layerOf[L"more"]};
        EXPECT_EQ(record.targetFiles[W(out + "/kept.fbx")], kept);
    }

    // Cancelled: nothing more is written.
    void cancelled() {
        const auto before = std::distance(fs::directory_iterator(out.toStdString()), {});
        prompt.answerDialog(0);
        draw();
        document.ExportToFBX();
        EXPECT_EQ(std::distance(fs::directory_iterator(out.toStdString()), {}), before);
        EXPECT_EQ(prompt.pending(), 0u);
        fwscene::LastTiles()->visible = nullptr;
        scene.view.EmptyToolManager();
    }

    Scene scene;
    Ground ground;
    svtest::ScriptedPrompt& prompt;
    orv::ToolManager* tools;
    orv::OrvDocument& document;
    const std::shared_ptr<orv::Database>& db;
    const QString out;
    double x0 = 0, y0 = 0;
    std::map<std::wstring, std::uint64_t> layerOf;
    std::set<std::int64_t> shown;
    V3f firstCorner, secondCorner;
    Faces fbx;
    std::map<std::string, long> triangles;
};

// Each step goes on from what the one before left: the files, the layers, the recent folder.
TEST(OrvDocumentExport, ARegionDrawnInTheViewGoesIntoTheFilesTheDialogNames) {
    fwtest::RunIsolated([] {
        orv::SpatialSelectionManipulator start;
        RegionExport e(start);
        ASSERT_NO_FATAL_FAILURE(e.addBuildingsAndLayers());
        e.nothingShown();
        e.shown = {static_cast<std::int64_t>(e.layerOf[L"Buildings"]),
                   static_cast<std::int64_t>(e.layerOf[L"Markups"])};
        ASSERT_NO_FATAL_FAILURE(e.oneFilePerFeatureType());
        ASSERT_NO_FATAL_FAILURE(e.oneDxfFile());
        ASSERT_NO_FATAL_FAILURE(e.twoTargets());
        e.recordKeepsItsLayers();
        e.cancelled();
    });
}

// ---- sending to a peer application ----

// The files the peer sent back as update-model commands (the hub's test peer returns every
// message unchanged, so these are the paths it received).
std::vector<std::wstring> g_peerPaths;
bool PeerSentBack(const wchar_t* path) {
    g_peerPaths.emplace_back(path);
    return true;
}

std::vector<std::string> Sent(fwtest::RelaylinkTraceCapture& trace) {
    std::vector<std::string> sent;
    for (const std::string& line : trace.lines())
        if (line.rfind("Sending pending ", 0) == 0)
            sent.push_back(line.substr(0, line.find_last_not_of('\n') + 1));
    return sent;
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// The selected buildings of the sample city, exported into a temporary file that the running
// peer "Orlith" is raised for and told to load; nothing is written or sent without a selection
// nor when the file cannot be made, and a file that could not be written is not left behind.
TEST(OrvDocumentExport, TheSelectionGoesToThePeerInATemporaryFbxFile) {
    fwtest::RunIsolated([] {
        Sample sample;
        const svtest::TempDir& dir = fwtest::Env().dir();
        dir.mkdir("tmp");
        fwtest::PeerDirectory peers("sendto");
        peers.local("2012.0.1.0.0", "x86_64");
        peers.registration("orlith.cflcfg", "Orlith", "2012.0.0.0",
                           std::string(SV_BIN_DIR) + "/cflhub_peer", "x86_64");
        // A temporary folder that holds nothing else.
        const std::string tmp = dir.sub("tmp");
        svtest::ScopedEnv tmpdir("TMPDIR", tmp);
        std::unique_ptr<orv::RelaylinkHandler> handler = orv::RelaylinkHandler::create();
        ASSERT_NE(handler, nullptr);
        handler->addUpdateModelCallback(&PeerSentBack);
        g_peerPaths.clear();
        orv::OrvMainWindow window;
        sample.app.window = &window;
        sample.app.relaylink = handler.get();
        fwtest::RelaylinkTraceCapture trace("CflRelaylinkInterAppHandler");
        orv::OrvDocument& document = *sample.document;
        const auto settle = [] {
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
        };

        // Nothing selected.
        document.SendToSelection(QStringLiteral("Orlith"));
        settle();
        EXPECT_TRUE(FilesIn(tmp).empty());
        EXPECT_TRUE(Sent(trace).empty());

        const std::shared_ptr<orv::Database> db = document.GetSelectionSet()->getDatabase();
        const std::int16_t buildings = db->GetClassID(L"Buildings");

        // A selected feature the model does not hold has no extent: the write fails, and the
        // temporary file made for it goes too.
        document.GetSelectionSet()->combineFeature(Op::Add, buildings, 999999999);
        {
            svtest::LogCapture failing;
            document.SendToSelection(QStringLiteral("Orlith"));
            settle();
            EXPECT_FALSE(failing.messages(log4cplus::ERROR_LOG_LEVEL).empty());
            EXPECT_TRUE(FilesIn(tmp).empty()) << ::testing::PrintToString(FilesIn(tmp));
            EXPECT_TRUE(Sent(trace).empty());
        }
        document.GetSelectionSet()->clear(-1);

        orv::CityObject rows(db, L"Buildings");
        ASSERT_TRUE(rows.querySequential());
        for (int i = 0; i < 3 && rows.readNext(); ++i)
            document.GetSelectionSet()->combineFeature(Op::Add, buildings, rows.getID());
        ASSERT_EQ(navtown::Selected(document).size(), 3u);

        // The temporary folder is gone: no file, so nothing goes to the peer.
        {
            svtest::ScopedEnv missing("TMPDIR", dir.sub("missing"));
            svtest::LogCapture log;
            document.SendToSelection(QStringLiteral("Orlith"));
            settle();
            EXPECT_FALSE(log.messages(log4cplus::ERROR_LOG_LEVEL).empty());
            EXPECT_TRUE(Sent(trace).empty());
            EXPECT_FALSE(window.isVisible());
        }

        svtest::LogCapture log;
        document.SendToSelection(QStringLiteral("Orlith"));
        const std::vector<std::string> written = FilesIn(tmp);
        ASSERT_EQ(written.size(), 1u);
        const std::string& name = written[0];
        EXPECT_EQ(name.rfind("SV_", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".fbx") << name;
        const std::string file = tmp + "/" + name;
        struct stat info {};
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        // The peer sends back the raise (event 0) and the message it was sent.
        ASSERT_TRUE(svtest::Eventually([&] {
            QCoreApplication::processEvents();
            return !g_peerPaths.empty() && window.isVisible();
        })) << "the peer received no model";
        EXPECT_EQ(g_peerPaths, std::vector<std::wstring>{W(QString::fromStdString(file))});
        // Then the busy and ready states around the handling of what came back.
        const std::vector<std::string> sent = Sent(trace);
        ASSERT_EQ(sent.size(), 4u) << ::testing::PrintToString(sent);
        EXPECT_EQ(sent[2].rfind("Sending pending message (", 0), 0u) << sent[2];
        EXPECT_NE(sent[2].find("<RelaylinkBusyState "), std::string::npos) << sent[2];
        EXPECT_NE(sent[3].find("<RelaylinkBusyState "), std::string::npos) << sent[3];
        EXPECT_EQ(sent[0], "Sending pending event: 0");
        const std::string message = "<RelaylinkDCCSend Version=\"1.0\" TargetScene=\"New\" "
                                    "FbxFilePath=\"" +
                                    file + "\" ObjectAction=\"Add\" DCCSenePath=\"???\"/>";
        EXPECT_EQ(sent[1], "Sending pending message (" + std::to_string(message.size() + 1) +
                               " bytes)" + message.substr(0, 60) + "...");
        const std::vector<std::string> infos = log.messages(log4cplus::INFO_LOG_LEVEL);
        EXPECT_EQ(std::count(infos.begin(), infos.end(),
                             "Relaylink: update model command received from: Orlith\n" + file +
                                 "\t1\t1\t???"),
                  1)
            << ::testing::PrintToString(infos);
        const Faces fbx = AssimpInfo(QString::fromStdString(file));
        EXPECT_EQ(fbx.exitCode, 0) << fbx.out;
        EXPECT_GT(fbx.faces, 0) << fbx.out;
        EXPECT_NE(fbx.out.find("Buildings"), std::string::npos) << fbx.out;

        sample.app.relaylink = nullptr;
        sample.app.window = nullptr;
    });
}

// The corners of every vertex ("v x y z") of the FBX as assimp reads it, written out as OBJ.
std::vector<std::array<double, 3>> AssimpVertices(const std::string& fbx) {
    std::vector<std::array<double, 3>> vertices;
    const std::string obj = fbx + ".obj";
    const svtest::ProcessResult r =
        svtest::RunProcess({"assimp", "export", fbx, obj}, svtest::ProcessOptions().QuietStderr());
    EXPECT_EQ(r.exitCode, 0) << r.out;
    QFile file(QString::fromStdString(obj));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return vertices;
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        if (fields.size() == 4 && fields[0] == "v")
            vertices.push_back({fields[1].toDouble(), fields[2].toDouble(), fields[3].toDouble()});
    }
    return vertices;
}

// A model whose tiles lie far from the origin (its first generation layer says where): the
// region drawn in the view goes to the peer offset by the region's centre, so that the peer
// gets small coordinates around it.
TEST(OrvDocumentExport, ARegionGoesToThePeerOffsetByItsCentre) {
    fwtest::RunIsolated([] {
        orv::SpatialSelectionManipulator start;
        Scene scene(start);
        Ground ground;
        const svtest::TempDir& dir = fwtest::Env().dir();
        dir.mkdir("tmp");
        svtest::ScopedEnv tmpdir("TMPDIR", dir.sub("tmp"));
        fwtest::PeerDirectory peers("sendto");
        peers.local("2012.0.1.0.0", "x86_64");
        peers.registration("orlith.cflcfg", "Orlith", "2012.0.0.0",
                           std::string(SV_BIN_DIR) + "/cflhub_peer", "x86_64");
        std::unique_ptr<orv::RelaylinkHandler> handler = orv::RelaylinkHandler::create();
        ASSERT_NE(handler, nullptr);
        handler->addUpdateModelCallback(&PeerSentBack);
        g_peerPaths.clear();
        orv::OrvMainWindow window;
        scene.app.window = &window;
        scene.app.relaylink = handler.get();
        const std::shared_ptr<orv::Database>& db = scene.town.db;

        // The view's world starts at (kX, kY) of the model's system.
        constexpr double kX = 500000.0, kY = 5400000.0;
        std::int64_t layerId = 0;
        {
            orv::Layer record(db);
            record.clearValues();
            record.setNamePrefix(L"_Buildings");
            record.setClassNames(L"Buildings");
            record.setOrigin(orv::Vec3d(kX, kY, 0.0));
            ASSERT_TRUE(record.insert(&layerId));
        }
        const orv::Vec<3, double> corner = scene.db(V3f(-8, -6, 0));
        ASSERT_NEAR(corner[0], kX - 8, 1e-6);
        ASSERT_NEAR(corner[1], kY - 6, 1e-6);
        // Two footprints 2 m wide, 10 and 15 m high, at (kX - 6, kY - 4) and (kX - 1, kY - 4).
        for (int i = 0; i < 2; ++i) {
            orv::Building building(db);
            building.clearValues();
            building.setHeight(10.0 + 5 * i);
            building.setGeometry(orv::FgfWriter::Rectangle(orv::BBox<2, double>(
                orv::Vec2d(kX - 6 + 5 * i, kY - 4), orv::Vec2d(kX - 4 + 5 * i, kY - 2))));
            ASSERT_TRUE(building.insert(nullptr));
        }
        fwscene::LastTiles()->visible = [layerId](std::int64_t id) { return id == layerId; };

        V3f first, second;
        WhileWaiting(scene.view.GetToolManager(), [&](orv::AxisAlignedRect& region) {
            ClickAt(region, scene.at(-8, -6));
            first = ground.last;
            Hover(region, scene.at(10, 8));
            second = ground.last;
            DoubleClickAt(region, scene.at(10, 8));
        });
        scene.town.document->SendToRegion(QStringLiteral("Orlith"));
        ASSERT_TRUE(svtest::Eventually([&] {
            QCoreApplication::processEvents();
            return !g_peerPaths.empty();
        })) << "the peer received no model";
        const std::string sent = QString::fromStdWString(g_peerPaths[0]).toStdString();
        EXPECT_EQ(fs::path(sent).filename().string().rfind("SV_", 0), 0u) << sent;

        // The region is the box of the two points the pointer hit; its centre comes off.
        const orv::Vec<3, double> a = scene.db(first), b = scene.db(second);
        const double cx = (a[0] + b[0]) / 2, cy = (a[1] + b[1]) / 2;
        ASSERT_NEAR(cx, kX + 1, 1.0);
        ASSERT_NEAR(cy, kY + 1, 1.0);
        const std::vector<std::array<double, 3>> vertices = AssimpVertices(sent);
        ASSERT_FALSE(vertices.empty());
        // Read back, x and y of every corner are the footprints' less the centre, z its height.
        std::set<long> xs, ys, heights;
        for (const auto& v : vertices) {
            const double x = v[0] + cx - kX, y = v[1] + cy - kY;
            EXPECT_TRUE(std::abs(x - std::round(x)) < 1e-3 && std::abs(y - std::round(y)) < 1e-3 &&
                        std::abs(v[2] - std::round(v[2])) < 1e-3)
                << v[0] << " " << v[1] << " " << v[2];
            xs.insert(std::lround(x));
            ys.insert(std::lround(y));
            heights.insert(std::lround(v[2]));
        }
        EXPECT_EQ(xs, (std::set<long>{-6, -4, -1, 1}));
        EXPECT_EQ(ys, (std::set<long>{-4, -2}));
        EXPECT_EQ(heights, (std::set<long>{0, 10, 15}));

        fwscene::LastTiles()->visible = nullptr;
        scene.app.relaylink = nullptr;
        scene.app.window = nullptr;
        scene.view.EmptyToolManager();
    });
}

} // namespace fbx_export_document_test
