/*
 * Scene prepares one case in a fixed order: it copies the city to a temporary folder, lets the
 * case change the database, opens it as a recording model, ties a selection set to the document
 * and then builds the window. The view stays detached until attach(), so a case can look at the
 * window without a view first. Count and Exec reach the SQLite file through connections of their
 * own. The user settings outlive a scene, so its destructor removes the groups that the cases
 * write.
 */
#pragma once

// The window of the menu cases (MainWindow*Test.cpp): the main window over a copy of the sample
// city, with a view that records what it is told.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSemaphore>
#include <QSettings>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "AppFixture.h"
#include "FeatureDocument.h"
#include "MainWindow/AtriumMainWindow.h"
#include "MainWindow/ViewStrips.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/SelectionSet.h"
#include "svtest/TempDir.h"
#include "ui_AtriumMainWindow.h"

namespace main_window_menus_test {

using apptest::App;

inline QSettings* Settings() {
    return App().UserSettings();
}

// ---------------------------------------------------------------------------------------------
// A window with a view over a copy of the sample city.

inline const std::string kSample = std::string(SV_BIN_DIR) + "/SampleProjects/VavuDora";

// Gives the first column of the first row, or -1 when the file does not open, the statement does
// not compile or no row comes.
inline std::int64_t Count(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::int64_t n = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            n = sqlite3_column_int64(statement, 0);
        // Finalizing null does nothing, so a failed prepare may pass here. It has to come before
        // the close, which SQLite refuses while a statement is open.
        sqlite3_finalize(statement);
    }
    // SQLite hands out a handle even when opening fails, so the close stands outside the if.
    sqlite3_close(db);
    return n;
}

// ASSERT returns from this function only: a failed open marks the test as failed, but the caller
// goes on.
inline void Exec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// The program's view as the window sees it, recording what it is told.
class StripView : public orv::OrvView, public ViewStrips {
public:
    // Not owned; null until Scene sets it.
    orv::OrvDocument* document = nullptr;
    orv::OrvDocument* Document() const override { return document; }

    bool toolstrip = true, drawstrip = false, windowed = false, statusBar = true;
    int fpsToggles = 0, zooms = 0;
    QString sky;
    bool userSky = false;
    void ShowToolstrip(bool on) override { toolstrip = on; }
    bool IsToolstripShown() const override { return toolstrip; }
    void ShowDrawstrip(bool on) override { drawstrip = on; }
    bool IsDrawstripShown() const override { return drawstrip; }
    void ShowWindowedToggle(bool on) override { windowed = on; }
    void ShowStatusBar(bool on) override { statusBar = on; }
    void ToggleFps() override { ++fpsToggles; }
    void ZoomToSelection() override { ++zooms; }
    void SetSky(const QString& file, bool user) override {
        sky = file;
        userSky = user;
    }
};

// A model whose generation waits until the test lets it go (at most five seconds).
class BlockingCity : public fwtest::RecordingCity {
public:
    // Each permit lets one generation go, also when it is released before the generation starts.
    QSemaphore release;

protected:
    void generateCity(const std::shared_ptr<orv::GenerationContext>& context, bool wait) override {
        // The result is ignored, so generation runs after the timeout too and a release that does
        // not come cannot hang the test.
        release.tryAcquire(1, 5000);
        RecordingCity::generateCity(context, wait);
    }
};

struct Scene {
    explicit Scene(const std::function<void(const std::string&)>& prepare = {}) {
        App();
        std::filesystem::copy(kSample, dir.sub("VavuDora"),
                              std::filesystem::copy_options::recursive);
        path = dir.sub("VavuDora/VavuDora.sqlite");
        // Runs before OpenAt, so the model already opens the changed database.
        if (prepare)
            prepare(path);
        document.model = std::make_shared<fwtest::RecordingCity>();
        EXPECT_TRUE(document.model->OpenAt(svtest::WidenUtf8(path)));
        // The case can reset city to play a document without a model and put it back from
        // document.model.
        document.city = document.model;
        document.selection = std::make_shared<orv::SelectionSet>(document.model->Db());
        // Direct connections pass the signal on within the call that changes the selection,
        // without an event loop.
        QObject::connect(document.selection.get(), &orv::SelectionSet::SelectionChanged, &document,
                         &orv::OrvDocument::SelectionChanged, Qt::DirectConnection);
        QObject::connect(document.selection.get(),
                         &orv::SelectionSet::SelectableClassIDsHaveChanged, &document,
                         &orv::OrvDocument::SelectableClassIDsHaveChanged, Qt::DirectConnection);
        window = std::make_unique<AtriumMainWindow>();
        view.document = &document;
    }
    ~Scene() {
        Settings()->remove("Edit");
        Settings()->remove("View");
        Settings()->remove("MainWindow");
        // The view is a member of the scene, so it must not be left as a child for the window to
        // delete.
        view.setParent(nullptr);
    }
    void attach() { window->SetActiveDocumentView(&view); }
    const Ui_AtriumMainWindow& ui() const { return window->Form(); }
    // Every action of the menus refreshed, as opening them does.
    void refresh() {
        // Submenus are entered, but their aboutToShow is not emitted, so menus that are filled on
        // opening keep the entries they have.
        std::function<void(QMenu*)> walk = [&](QMenu* menu) {
            for (QAction* action : menu->actions()) {
                if (action->menu())
                    walk(action->menu());
                else if (!action->isSeparator())
                    window->UpdateCommandAction(action);
            }
        };
        for (QAction* top : ui().menubar->actions())
            walk(top->menu());
    }
    std::int64_t selected() const { return document.selection->queryCount(-1, -1); }
    std::vector<std::int16_t> selectable() const {
        std::vector<std::int16_t> ids;
        orv::EnumerateIntoPushBackContainer<std::int16_t, std::vector<std::int16_t>> sink(&ids);
        document.selection->getSelectableClassIDs(sink);
        return ids;
    }
    // selectable() returns a copy, so switching classes off does not disturb the loop. An empty
    // list leaves nothing selectable.
    void onlySelectable(const std::vector<const wchar_t*>& classes) {
        for (std::int16_t id : selectable())
            document.selection->setSelectableClassID(id, false);
        for (const wchar_t* name : classes)
            document.selection->setSelectableClassID(document.classId(name), true);
    }

    // The application comes before any widget member.
    bool withApp = (App(), true);
    // Stands before the document, so that the folder is removed only after the database in it is
    // let go.
    svtest::TempDir dir{"menus"};
    std::string path;
    fwtest::FeatureDocument document;
    std::unique_ptr<AtriumMainWindow> window;
    StripView view;
};

} // namespace main_window_menus_test
