/*
 * Gives the explorer tests a real city model, with view, document and application classes that
 * hand out whatever a test puts into their public members. Sample's constructor wires them in
 * order: settings and resource folders, the file copy, the opened city, then the selection set,
 * theme list and highlighting manager, and last the themes model. Its destructor detaches the
 * application again. Expected ids are read by running sqlite3 on the same copy, so they do not
 * depend on the model being tested.
 */
#pragma once

// The explorer tests' model: a copy of the sample city (its database and side files, not its
// tiles) opened by an application whose active view has a highlighting manager and a theme list
// of the test's, and whose active document has a selection set and a themes model.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "CityStandIns.h"
#include "DocumentApp.h"
#include "FrameworkTestApp.h"
#include "svcoreapi/Theming/HighlightingManager.h"
#include "svcoreapi/Theming/Themings.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svframework/Widgets/Theming/ThemingModel.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"
#include "svtest/WidgetApp.h"

namespace explorer_sample {

class SampleCity : public orv::ModelCity {
public:
    bool OpenAt(const std::wstring& path) { return open(path.c_str(), nullptr); }
};

class SampleView : public orv::OrvView {
public:
    std::shared_ptr<orv::api::HighlightingManager> manager;
    std::shared_ptr<orv::Themings> themings;
    std::shared_ptr<orv::api::HighlightingManager> getHighlightingManager() const override {
        return manager;
    }
    std::shared_ptr<orv::Themings> getThemings() const override { return themings; }
};

class SampleDocument : public fwtest::CityDocument {
public:
    std::shared_ptr<orv::SelectionSet> selection;
    std::shared_ptr<orv::ThemingModel> themes;
    // Set by a test that wants the document to hand out an explorer model of its own.
    std::shared_ptr<orv::ModelExplorerModel> explorer;
    std::shared_ptr<orv::SelectionSet> GetSelectionSet() const override { return selection; }
    std::shared_ptr<orv::ThemingModel> GetThemingModel() const override { return themes; }
    std::shared_ptr<orv::ModelExplorerModel> GetModelExplorerModel() const override {
        // Without a model set by the test, the call falls back to the base document's.
        return explorer ? explorer : CityDocument::GetModelExplorerModel();
    }
};

class SampleApp : public fwtest::DocumentApp {
public:
    using DocumentApp::DocumentApp;
    // Not owned. Both overloads below return it, so const and non-const callers see the same view.
    orv::OrvView* view = nullptr;
    orv::OrvView* ActiveDocumentView() const override { return view; }
    orv::OrvView* ActiveDocumentView() override { return view; }
};

// Everything a body needs; made inside a fresh application (fwtest::RunIsolated bodies).
struct Sample {
    SampleApp& app;
    // Declared before the city, the view and the document, so it is destroyed after them and the
    // opened files keep their directory until then.
    svtest::TempDir dir;
    std::shared_ptr<SampleCity> city;
    SampleView view;
    SampleDocument document;

    // The comma operator fixes the order: the previous application is destroyed before the new one
    // is made. Sample keeps only a reference, so the application outlives it.
    explicit Sample(const char* name)
        : app((svtest::DestroyWidgetApp(), svtest::WidgetApp<SampleApp>())), dir(name) {
        namespace fs = std::filesystem;
        fwtest::Env().writeIdentity(fwtest::kIdentity);
        EXPECT_TRUE(app.LoadSettings());
        fwtest::Env().dir().mkdir("resources/assets");
        fwtest::Env().dir().mkdir("resources/styles");
        app.SetResourceDataPath(QString::fromStdString(fwtest::Env().dir().sub("resources")));
        dir.mkdir("m/Sample.files");
        fs::copy_file(std::string(SV_TILED_SAMPLE) + "/sample.svdb", dbPath());
        const fs::path files = std::string(SV_TILED_SAMPLE) + "/sample.files";
        // TileCache and ModelExplorer.xml are left out, so the copy starts without tiles and
        // without that file; the rest is copied with its subfolders.
        for (const fs::directory_entry& entry : fs::directory_iterator(files))
            if (entry.path().filename() != "TileCache" &&
                entry.path().filename() != "ModelExplorer.xml")
                fs::copy(entry.path(),
                         dir.sub("m/Sample.files/" + entry.path().filename().string()),
                         fs::copy_options::recursive);
        city = std::make_shared<SampleCity>();
        EXPECT_TRUE(city->OpenAt(svtest::WidenUtf8(dbPath())));
        document.city = city;
        document.selection = std::make_shared<orv::SelectionSet>(city->Db());
        view.themings = std::make_shared<orv::Themings>();
        view.manager = std::make_shared<orv::api::HighlightingManager>(
            nullptr, city->Db(), nullptr, orv::Color4B(255, 0, 0, 127), view.themings);
        app.active = &document;
        app.view = &view;
        // Made last, when the application already knows its active document and view.
        document.themes = std::make_shared<orv::ThemingModel>(city);
    }
    // Runs before the members are destroyed. The themes model goes first, while the application
    // still has its document and view; then the raw pointers are cleared, because the application
    // lives on after both objects are gone.
    ~Sample() {
        document.themes.reset();
        app.view = nullptr;
        app.active = nullptr;
        app.window = nullptr;
    }
    std::string dbPath() const { return dir.sub("m/Sample.svdb"); }
    std::int16_t classId(const wchar_t* name) const { return city->Db()->GetClassID(name); }

    // The ids sqlite3 finds in the copy.
    std::set<std::int64_t> ids(const std::string& table, const std::string& where) const {
        // Both arguments become part of the SQL text, so the condition is written as SQL.
        const svtest::ProcessResult r = svtest::RunProcess(
            {"sqlite3", dbPath(), "SELECT _ID FROM " + table + " WHERE " + where});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        std::set<std::int64_t> out;
        // Skipping empty parts drops the one after the last newline: "3\n7\n" gives {3, 7}, and no
        // output gives an empty set. A line that is not a number would count as 0.
        for (const QString& line : QString::fromStdString(r.out).split('\n', Qt::SkipEmptyParts))
            out.insert(line.toLongLong());
        return out;
    }
};

} // namespace explorer_sample
