#pragma once

// The application dialogs' tests: an application whose active document the test chooses and
// whose document closings are recorded, models made by the city model API in the test folder,
// and look-ups of a form's children by object name.

#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include "CityStandIns.h"
#include "DocumentApp.h"
#include "FrameworkTestApp.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svframework/Model/ModelCity.h"
#include "svtest/Process.h"

namespace dialogtest {

class DialogApp : public fwtest::DocumentApp {
public:
    using DocumentApp::DocumentApp;
    std::vector<orv::OrvDocument*> closed;
    bool refuseClose = false; // as a document whose user cancels the closing
    bool CloseDocument(orv::OrvDocument* document) override {
        if (refuseClose)
            return false;
        closed.push_back(document);
        if (document == active)
            active = nullptr;
        return true;
    }
};

// In an isolated body: the dialogs' application with its settings loaded and a resource
// folder that new models can be made from.
inline DialogApp& App() {
    // A body may start in a process that already made another test application.
    if (QCoreApplication::instance() && !dynamic_cast<DialogApp*>(QCoreApplication::instance()))
        svtest::DestroyWidgetApp();
    DialogApp& app = svtest::WidgetApp<DialogApp>();
    static bool ready = false;
    if (!ready) {
        ready = true;
        fwtest::Env().writeIdentity(fwtest::kIdentity);
        EXPECT_TRUE(app.LoadSettings());
        fwtest::Env().dir().mkdir("resources/assets");
        fwtest::Env().dir().mkdir("resources/styles");
        app.SetResourceDataPath(QString::fromStdString(fwtest::Env().dir().sub("resources")));
    }
    return app;
}

// A new model made by the city model API in the folder (created when missing).
inline std::shared_ptr<orv::ModelCity> MakeModel(const std::string& folder, const std::string& name,
                                                 const std::wstring& coordSys = L"LL84",
                                                 const orv::BBox<2, double>& extent = {}) {
    fwtest::Env().dir().mkdir(folder);
    orv::api::NewCityModelConfig config;
    config.name = std::wstring(name.begin(), name.end());
    config.coordSys = coordSys;
    config.extent = extent;
    const QString path =
        QString::fromStdString(fwtest::Env().dir().sub(folder + "/" + name + ".sqlite"));
    auto model = App().NewCityModel(config, path);
    EXPECT_TRUE(model) << path.toStdString();
    return model;
}

// A model that only names its database, as the open document of a replace.
class PathModel : public orv::ModelCity {
public:
    explicit PathModel(QString path) : m_path(std::move(path)) {}
    QString GetCityUri() const override { return m_path; }

private:
    QString m_path;
};

template <class T> T* Child(const QWidget& parent, const char* name) {
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// One value of the model database's city record, as sqlite3 prints it.
inline std::string CityRecord(const std::string& database, const std::string& column) {
    const svtest::ProcessResult run =
        svtest::RunProcess({"sqlite3", database, "SELECT \"" + column + "\" FROM City;"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    std::string out = run.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

} // namespace dialogtest
