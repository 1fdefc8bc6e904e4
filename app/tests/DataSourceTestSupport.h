#pragma once

// A model made by the city model API in the test folder (or a copy of the tiled sample city),
// with its tile generation recorded instead of run (or recorded and run), shown by a document
// that is the application's active document; the data-source panel over it; shapefiles made
// by ogr2ogr.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "DataSources/DataSourceExplorer.h"
#include "DocumentApp.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Import/DataImportConfig.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"
#include "svtest/Process.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/WidgetApp.h"

namespace dstest {

using Config = std::shared_ptr<orv::api::DataImportConfig>;

class RecordingGenerationCity : public orv::ModelCity {
public:
    bool OpenAt(const std::wstring& path) { return open(path.c_str(), nullptr); }
    void Generate(const Regions* regions, bool forceUpdate, bool resetView) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_generated.push_back(regions ? *regions : Regions());
        }
        if (regenerate)
            orv::ModelCity::Generate(regions, forceUpdate, resetView);
    }
    // Whether the tiles are generated too, after the call is recorded.
    std::atomic<bool> regenerate{false};
    std::vector<Regions> generated() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_generated;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Regions> m_generated;
};

class ModelDocument : public orv::OrvDocument {
public:
    std::shared_ptr<RecordingGenerationCity> model;
    std::shared_ptr<orv::ModelCity> city;
    std::vector<int> featuresChanged;
    const std::shared_ptr<orv::ModelCity>& City() const override { return city; }
};

inline fwtest::DocumentApp& FreshApp() {
    svtest::DestroyWidgetApp();
    return svtest::WidgetApp<fwtest::DocumentApp>();
}

inline std::string Folder() {
    return svtest::WidgetEnvironment::Get().dir().path();
}

// The application's settings and an empty resource folder in the test folder.
inline void PrepareApp(fwtest::DocumentApp& app) {
    svtest::WidgetEnvironment::Get().writeIdentity(fwtest::kIdentity);
    EXPECT_TRUE(app.LoadSettings());
    const svtest::WidgetEnvironment& env = svtest::WidgetEnvironment::Get();
    env.dir().mkdir("resources/assets");
    env.dir().mkdir("resources/styles");
    app.SetResourceDataPath(QString::fromStdString(env.dir().sub("resources")));
}

// The model file at `path` opened and made the active document.
inline std::unique_ptr<ModelDocument> OpenDocument(fwtest::DocumentApp& app, const QString& path) {
    auto document = std::make_unique<ModelDocument>();
    document->model = std::make_shared<RecordingGenerationCity>();
    EXPECT_TRUE(document->model->OpenAt(path.toStdWString()));
    document->city = document->model;
    ModelDocument* shown = document.get();
    QObject::connect(shown, &orv::OrvDocument::FeaturesChanged,
                     [shown](int id) { shown->featuresChanged.push_back(id); });
    app.active = shown;
    return document;
}

// A new model "Town" in the test folder, made the active document (made once per test
// process and copied).
inline std::unique_ptr<ModelDocument> MakeDocument(fwtest::DocumentApp& app,
                                                   const std::string& name = "Town") {
    PrepareApp(app);
    const std::string path = Folder() + "/" + name + ".sqlite";
    EXPECT_TRUE(
        fwtest::NewModelOnce(fwtest::ProcessFolder() + "/datasource-models/" + name, path, [&] {
            orv::api::NewCityModelConfig config;
            config.name = QString::fromStdString(name).toStdWString();
            return app.NewCityModel(config, QString::fromStdString(path)) != nullptr;
        }));
    return OpenDocument(app, QString::fromStdString(path));
}

// A copy of the tiled sample city (UTM zone 32N, with its tile cache) as the model "Town" in
// the test folder, made the active document.
inline std::unique_ptr<ModelDocument> OpenSampleDocument(fwtest::DocumentApp& app) {
    PrepareApp(app);
    const svtest::WidgetEnvironment& env = svtest::WidgetEnvironment::Get();
    std::filesystem::copy_file(std::string(SV_TILED_SAMPLE) + "/sample.svdb",
                               env.dir().sub("Town.sqlite"));
    std::filesystem::copy(std::string(SV_TILED_SAMPLE) + "/sample.files",
                          env.dir().sub("Town.files"), std::filesystem::copy_options::recursive);
    return OpenDocument(app, QString::fromStdString(env.dir().sub("Town.sqlite")));
}

inline std::string ModelPath(const std::string& name = "Town") {
    return svtest::WidgetEnvironment::Get().dir().sub(name + ".sqlite");
}

// Runs a peer tool; its output.
inline std::string Peer(const std::vector<std::string>& argv) {
    const svtest::ProcessResult run = svtest::RunProcess(argv);
    EXPECT_EQ(run.exitCode, 0) << argv.front() << ": " << run.out;
    return run.out;
}

// A point shapefile with `count` points, made by ogr2ogr from GeoJSON.
inline std::string MakeShapefile(const std::string& path, int count, double x0 = 0) {
    std::string json = "{\"type\":\"FeatureCollection\",\"features\":[";
    for (int i = 0; i < count; ++i) {
        if (i)
            json += ",";
        json += "{\"type\":\"Feature\",\"properties\":{\"NAME\":\"p" + std::to_string(i) +
                "\"},\"geometry\":{\"type\":\"Point\",\"coordinates\":[" + std::to_string(x0 + i) +
                "," + std::to_string(i * 2) + "]}}";
    }
    json += "]}";
    const std::string source = path + ".geojson";
    svtest::WidgetEnvironment::Get().dir(); // folders exist
    FILE* f = std::fopen(source.c_str(), "w");
    std::fputs(json.c_str(), f);
    std::fclose(f);
    Peer({"ogr2ogr", "-f", "ESRI Shapefile", path, source});
    std::remove(source.c_str());
    return path;
}

// A copy of a shapefile under another name (ogr2ogr takes most of a second to start).
inline std::string CopyShapefile(const std::string& from, const std::string& to) {
    const std::string fromBase = from.substr(0, from.size() - 4);
    const std::string toBase = to.substr(0, to.size() - 4);
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj"}) {
        std::error_code error;
        std::filesystem::copy_file(fromBase + ext, toBase + ext,
                                   std::filesystem::copy_options::overwrite_existing, error);
    }
    return to;
}

// Waits (processing events) until the predicate holds or the time is up.
template <class Pred> bool WaitFor(Pred pred, int ms = 3000) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(10);
    }
    return true;
}

inline QTreeWidget* TreeOf(orv::DataSourceExplorer& panel) {
    return panel.findChild<QTreeWidget*>("treeDataSources");
}

// Every configuration item of the tree, in tree order.
inline std::vector<QTreeWidgetItem*> ConfigItems(orv::DataSourceExplorer& panel) {
    std::vector<QTreeWidgetItem*> out;
    QTreeWidget* tree = TreeOf(panel);
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        for (int c = 0; c < tree->topLevelItem(i)->childCount(); ++c)
            out.push_back(tree->topLevelItem(i)->child(c));
    return out;
}

// The panel's Add File entry of a provider.
inline QAction* ProviderAction(orv::DataSourceExplorer& panel, const QString& name) {
    for (QAction* action : panel.findChild<QToolButton*>("btnAddFileDataSource")->menu()->actions())
        if (action->text() == name)
            return action;
    ADD_FAILURE() << "no Add File entry " << name.toStdString();
    return nullptr;
}

// Answers the connection dialog through its generic page: the provider and the text typed.
inline svtest::ScriptedPrompt::FillHook ConnectGeneric(const QString& provider,
                                                       const std::string& text) {
    return [provider, text](void* widget, const std::string& className) {
        EXPECT_EQ(className, "orv::ConnectDataSourceDlg");
        auto* dialog = static_cast<QWidget*>(widget);
        auto* type = dialog->findChild<QComboBox*>("comboConnectionType");
        type->setCurrentIndex(type->findText("Generic"));
        auto* providers = dialog->findChild<QComboBox*>("comboProvider");
        providers->setCurrentIndex(providers->findData(provider));
        dialog->findChild<QLineEdit*>("leConnectionString")->setText(QString::fromStdString(text));
    };
}

inline std::vector<Config> ModelConfigs(orv::ModelCity& model) {
    std::vector<Config> out;
    orv::EnumerateIntoPushBackContainer<Config, std::vector<Config>> sink(&out);
    model.getDataImportConfigs(sink);
    return out;
}

} // namespace dstest
