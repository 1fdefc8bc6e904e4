#pragma once

// The test program's application: the program's own AtriumApp, made once per process in the
// shared sandbox (home, settings and data folders redirected), with its settings loaded from
// the identity file beside the program and initialised once, since a framework initialisation
// costs about a second. Tests stand in for documents through the two members.

#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <gtest/gtest.h>

#include "Application/AtriumApp.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Data/UsageDataStore.h"
#include "svframework/OrvDocument.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/WidgetApp.h"

namespace apptest {

class TestAtriumApp : public AtriumApp {
public:
    using AtriumApp::AtriumApp;

    // The number of open documents and the active one, when set.
    int documents = -1;
    orv::OrvDocument* active = nullptr;

    // Stands in for opening a model, when set: records the path and opens nothing.
    std::function<void(const QString&)> onOpen;
    orv::OrvDocument* OpenDocument(const QString& uri, const QString& credentials) override {
        if (onOpen) {
            onOpen(uri);
            return nullptr;
        }
        return AtriumApp::OpenDocument(uri, credentials);
    }

    // Stands in for creating a model as a document, when set: its answer is the result.
    std::function<orv::OrvDocument*(const orv::api::NewCityModelConfig&, const QString&,
                                    const QString&)>
        onNew;
    orv::OrvDocument* NewDocument(const orv::api::NewCityModelConfig& config,
                                  const QString& dataUri, const QString& credentials) override {
        return onNew ? onNew(config, dataUri, credentials)
                     : AtriumApp::NewDocument(config, dataUri, credentials);
    }

    // Sees every change of the script window's debugger switch, when set.
    std::function<void(bool)> onEvaluateWithDebugger;
    void EvaluateWithDebugger(bool enabled) override {
        if (onEvaluateWithDebugger)
            onEvaluateWithDebugger(enabled);
        AtriumApp::EvaluateWithDebugger(enabled);
    }

    // Stands in for closing a document, when set: its answer is the result.
    std::function<bool(orv::OrvDocument*)> onClose;
    bool CloseDocument(orv::OrvDocument* document) override {
        return onClose ? onClose(document) : AtriumApp::CloseDocument(document);
    }

    int DocumentCount() const override {
        return documents >= 0 ? documents : AtriumApp::DocumentCount();
    }
    orv::OrvDocument* ActiveDocument() const override {
        return active ? active : AtriumApp::ActiveDocument();
    }
    orv::OrvDocument* ActiveDocument() override {
        return active ? active : AtriumApp::ActiveDocument();
    }
};

// Destroys the application when the tests end, before the sandbox goes.
class AppTearDown : public ::testing::Environment {
public:
    void TearDown() override {
        if (QThreadPool* pool = QThreadPool::globalInstance())
            pool->waitForDone();
        svtest::DestroyWidgetApp();
    }
};

// The application, loaded and initialised on first use, and again after an isolated test body
// destroyed the one an earlier test made.
inline TestAtriumApp& App() {
    static const bool tornDownAtTheEnd =
        (::testing::AddGlobalTestEnvironment(new AppTearDown), true);
    (void)tornDownAtTheEnd;
    static QPointer<QCoreApplication> initialised;
    TestAtriumApp& app = svtest::WidgetApp<TestAtriumApp>();
    if (initialised != &app) {
        initialised = &app;
        orv::UsageDataStore::SetFolder(
            QString::fromStdString(svtest::WidgetEnvironment::Get().dir().sub("usage"))
                .toStdWString());
        svtest::ScopedPrompt prompt;
        prompt->answerMessage(orv::UiPrompt::No); // the usage-data question
        EXPECT_TRUE(app.LoadSettings());
        EXPECT_TRUE(app.Initialize());
    }
    return app;
}

} // namespace apptest
