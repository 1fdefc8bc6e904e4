#pragma once

// What the tests of FBX and DXF exports share: a coordinate system by its code, the pointer over
// the region tool while the pick waits, a copy of the sample city open as the active document,
// and the export dialog's children and file table.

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

namespace fbx_export_support {

namespace fs = std::filesystem;
using namespace navtown;

inline std::shared_ptr<orv::SRSCoordSys> Cs(const wchar_t* code) {
    auto cs = orv::SRSCoordSys::Create(code);
    EXPECT_TRUE(cs) << "no system";
    return cs;
}

// ---- the pointer over a region tool ----

inline void Hover(orv::NavToolBase& tool, QPoint at) {
    QMouseEvent e = Move(at, Qt::NoButton);
    tool.OnMousePosition(&e);
}
inline void ClickAt(orv::NavToolBase& tool, QPoint at) {
    Hover(tool, at);
    QMouseEvent press = navtown::Press(at, Qt::LeftButton);
    tool.OnMouseButtonDown(&press);
    QMouseEvent release = navtown::Release(at, Qt::LeftButton);
    tool.OnMouseButtonUp(&release);
}
inline void DoubleClickAt(orv::NavToolBase& tool, QPoint at) {
    ClickAt(tool, at);
    QMouseEvent twice = navtown::DoubleClick(at, Qt::LeftButton);
    tool.OnMouseButtonDoubleClick(&twice);
    QMouseEvent release = navtown::Release(at, Qt::LeftButton);
    tool.OnMouseButtonUp(&release);
}

// Runs the step once the pick waits, with the region tool it pushed.
inline void WhileWaiting(orv::ToolManager* tools, std::function<void(orv::AxisAlignedRect&)> step) {
    QTimer::singleShot(0, [tools, step] {
        auto* region = dynamic_cast<orv::AxisAlignedRect*>(tools->CurrentTool());
        ASSERT_NE(region, nullptr) << "the region tool is not current";
        step(*region);
    });
}

// ---- the dialog over the sample city ----

// A copy of the sample city (its database and side files, not its tiles) open as the active
// document. Layers: 9 Ground, 11 Trees, 12 City furniture, 14 Buildings (the schema's names).
struct Sample {
    Sample() : app(Scene::FreshApp()) {
        fwtest::Env().writeIdentity(fwtest::kIdentity);
        EXPECT_TRUE(app.LoadSettings());
        const svtest::TempDir& dir = fwtest::Env().dir();
        dir.mkdir("resources/assets");
        dir.mkdir("resources/styles");
        app.SetResourceDataPath(QString::fromStdString(dir.sub("resources")));
        dir.mkdir("s/Sample.files");
        fs::copy_file(std::string(SV_TILED_SAMPLE) + "/sample.svdb", dir.sub("s/Sample.svdb"));
        for (const fs::directory_entry& entry :
             fs::directory_iterator(std::string(SV_TILED_SAMPLE) + "/sample.files"))
            if (entry.path().filename() != "TileCache")
                fs::copy(entry.path(),
                         dir.sub("s/Sample.files/" + entry.path().filename().string()),
                         fs::copy_options::recursive);
        document = orv_view_support::OpenDocument(QString::fromStdString(dir.sub("s/Sample.svdb")));
        app.active = document.get();
        folder = QString::fromStdString(dir.sub("out"));
        dir.mkdir("out");
    }
    ~Sample() { app.active = nullptr; }

    // The record the document's export hands over: the proposed file with the layers.
    orv::FBXExportConfig record() const {
        orv::FBXExportConfig c;
        c.targetFiles[(folder + "/SV_Export.fbx").toStdWString()] = {9, 14, 12, 11};
        c.targetCRS = Cs(L"UTM84-33N");
        c.extent = orv::BBox<2, double>(orv::Vec2d(500000, 5400000), orv::Vec2d(500600, 5400500));
        return c;
    }
    svtest::ScriptedPrompt& prompt() { return *scripted; }

    ActiveApp& app;
    svtest::ScopedPrompt scripted;
    std::unique_ptr<orv::OrvDocument> document;
    QString folder;
};

template <class W> W* Child(QWidget& dialog, const char* name) {
    W* w = dialog.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

inline std::wstring W(const QString& s) {
    return s.toStdWString();
}

// The last request the prompt saw.
inline svtest::ScriptedPrompt::Request Last(svtest::ScriptedPrompt& prompt) {
    const auto all = prompt.requests();
    return all.empty() ? svtest::ScriptedPrompt::Request() : all.back();
}

// The row of the layer in the file table.
inline int RowOf(QTableWidget& table, quint64 id) {
    for (int row = 0; row < table.rowCount(); ++row)
        if (table.item(row, 1)->data(orv::FBXExportDialog::LayerIdRole).value<quint64>() == id)
            return row;
    ADD_FAILURE() << "no row for layer " << id;
    return 0;
}

} // namespace fbx_export_support
