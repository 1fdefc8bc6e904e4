#pragma once

// The document view's tests: a view whose navigation starts without a device and whose program
// tool is pushed while the graphics start, and an application with one new model whose resource
// folder holds the program's effects and pictures.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "NavRendererStub.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Data/UsageDataStore.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/Tool.h"
#include "svframework/Tools/ToolManager.h"
#include "svgenerator/CityGenerator.h"
#include "svgenerator/TileCacheUpdater.h"
#include "svnavui/Core/runtime/QtVeskRenderer.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

namespace orv_view_support {

using fwtest::App;
using fwtest::Env;

// Qt's debug lines while it lives.
class DebugLines {
public:
    DebugLines() { m_old = qInstallMessageHandler(&DebugLines::handle); }
    ~DebugLines() { qInstallMessageHandler(m_old); }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> all;
        return all;
    }
    static bool has(const std::string& line) {
        for (const std::string& l : lines())
            if (l == line)
                return true;
        return false;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text) {
        lines().push_back(text.toStdString());
    }
    QtMessageHandler m_old;
};

using fwtest::NavRenderer;

// The program's view pushes its tool while the graphics start; this one pushes the given one.
class TestView : public orv::OrvView {
public:
    bool withNavigation = false;
    orv::Tool* startTool = nullptr;
    void PostInitialize() override {
        OrvView::PostInitialize();
        if (startTool)
            GetToolManager()->PushTool(startTool, false);
    }

protected:
    Orbitra::Renderer* CreateNavigationRenderer() override {
        return withNavigation ? new NavRenderer : nullptr;
    }
};

// An application whose resource folder holds the program's effects and pictures, one new
// model in zone 32N and an updater of its own, whose thread runs only when asked for.
class ViewFixture {
public:
    explicit ViewFixture(bool generationThread = false) : app(App()) {
        Env().writeIdentity(fwtest::kIdentity);
        EXPECT_TRUE(app.LoadSettings());
        orv::UsageDataStore::SetFolder(svtest::WidenUtf8(Env().dir().sub("usage")));
        prompt->answerMessage(orv::UiPrompt::No);
        EXPECT_TRUE(app.initialize());
        for (const char* folder :
             {"resources/assets", "resources/styles", "resources/materials/Sky"})
            Env().dir().mkdir(folder);
        for (const char* built : {"shaders", "effects", "Visual_Assets"})
            if (std::filesystem::exists(std::string(SV_BIN_DIR) + "/" + built))
                std::filesystem::create_directory_symlink(std::string(SV_BIN_DIR) + "/" + built,
                                                          Env().dir().sub("resources") + "/" +
                                                              built);
        app.SetResourceDataPath(QString::fromStdString(Env().dir().sub("resources")));
        Env().dir().mkdir("m");
        path = newModel("Berlin");
        orv::TileCacheUpdater::Settings settings;
        settings.startThread = generationThread;
        settings.workers = 1;
        updater = std::make_unique<orv::TileCacheUpdater>(settings);
        orv::CityGenerator::SetUpdater(updater.get());
    }
    ~ViewFixture() { orv::CityGenerator::SetUpdater(nullptr); }

    // A new model of that name in zone 32N, made once per test program's process and copied.
    QString newModel(const char* name) {
        const std::string file = Env().dir().sub(std::string("m/") + name + ".sqlite");
        EXPECT_TRUE(
            fwtest::NewModelOnce(fwtest::ProcessFolder() + "/view-models/" + name, file, [&] {
                orv::api::NewCityModelConfig config;
                config.name = svtest::WidenUtf8(name);
                config.coordSys = L"UTM84-32N";
                return app.NewCityModel(config, QString::fromStdString(file)) != nullptr;
            }));
        return QString::fromStdString(file);
    }

    fwtest::TestApp& app;
    svtest::ScopedPrompt prompt;
    QString path;
    std::unique_ptr<orv::TileCacheUpdater> updater;
};

inline std::unique_ptr<orv::OrvDocument> OpenDocument(const QString& path) {
    auto document = std::make_unique<orv::OrvDocument>();
    document->setDeleteOnClose(false);
    EXPECT_TRUE(document->Open(path, QString()));
    return document;
}

} // namespace orv_view_support
