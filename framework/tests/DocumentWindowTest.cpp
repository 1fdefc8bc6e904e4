#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtConcurrent/QtConcurrent>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "FrameworkTestApp.h"
#include "svcore/runtime/Progress.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Data/UsageDataStore.h"
#include "svframework/Commands/CommandActionMediator.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/OrvView.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"
#include "svtest/Threads.h"

namespace document_window_test {

namespace {

using fwtest::App;
using fwtest::Env;
using fwtest::RunIsolated;

std::string Narrow(const std::wstring& text) {
    return QString::fromStdWString(text).toStdString();
}

// An initialised application (the usage-data question answered) with resources, and a
// stored model "Berlin" in folder "m".
QString Prepare(fwtest::TestApp& app, svtest::ScopedPrompt& prompt) {
    Env().writeIdentity(fwtest::kIdentity);
    EXPECT_TRUE(app.LoadSettings());
    orv::UsageDataStore::SetFolder(svtest::WidenUtf8(Env().dir().sub("usage")));
    prompt->answerMessage(orv::UiPrompt::No);
    EXPECT_TRUE(app.initialize());
    Env().dir().mkdir("resources/assets");
    Env().dir().mkdir("resources/styles");
    app.SetResourceDataPath(QString::fromStdString(Env().dir().sub("resources")));
    orv::api::NewCityModelConfig config;
    config.name = L"Berlin";
    Env().dir().mkdir("m");
    const QString path = QString::fromStdString(Env().dir().sub("m/Berlin.sqlite"));
    EXPECT_TRUE(app.NewCityModel(config, path));
    return path;
}

// Counts the indicator requests a view receives.
class ProgressView : public orv::OrvView {
public:
    void showModelessProgress() override { ++shown; }
    void hideModelessProgress() override { ++hidden; }
    int shown = 0;
    int hidden = 0;
};

} // namespace

TEST(DocumentTest, RefusalsGoThroughThePromptService) {
    RunIsolated([] {
        fwtest::TestApp& app = App();
        svtest::ScopedPrompt prompt;
        const QString path = Prepare(app, prompt);
        const struct {
            const char* name;
            std::function<bool(orv::OrvDocument&)> act;
            const char* title;
            std::string text;
        } cases[] = {
            {"Share", [](orv::OrvDocument& d) { return d.Open("//server/x", QString()); },
             "Error Opening Document",
             "Cannot open a model using UNC path: //server/x.\n Use local path or mapped drive "
             "instead."},
            {"Missing",
             [](orv::OrvDocument& d) { return d.Open("/nonexistent/x.sqlite", QString()); },
             "Error Opening Document",
             "Model file /nonexistent/x.sqlite must exist and allow both read and write access."},
            {"BadName",
             [](orv::OrvDocument& d) {
                 orv::api::NewCityModelConfig config;
                 config.name = L"a:b";
                 return d.New(config, QString::fromStdString(Env().dir().sub("n")), QString());
             },
             "Error Creating Document", "Invalid model URI:<br>"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            prompt->answerMessage(orv::UiPrompt::Close);
            orv::OrvDocument* document = new orv::OrvDocument;
            EXPECT_FALSE(c.act(*document));
            delete document;
            ASSERT_FALSE(prompt->requests().empty());
            const auto request = prompt->requests().back();
            EXPECT_EQ(Narrow(request.title), c.title);
            EXPECT_EQ(Narrow(request.text), c.text);
            EXPECT_EQ(request.icon, orv::UiPrompt::Icon::Critical);
            EXPECT_EQ(request.buttons, orv::UiPrompt::Close);
        }

        // A read-only model, then a read-only side folder that keeps no probe file.
        ASSERT_EQ(chmod(path.toLocal8Bit().constData(), 0444), 0);
        prompt->answerMessage(orv::UiPrompt::Close);
        {
            orv::OrvDocument document;
            document.setDeleteOnClose(false);
            EXPECT_FALSE(document.Open(path, QString()));
        }
        EXPECT_EQ(Narrow(prompt->requests().back().text),
                  "Model file " + path.toStdString() +
                      " must exist and allow both read and write access.");
        ASSERT_EQ(chmod(path.toLocal8Bit().constData(), 0644), 0);
        const QString files = QString::fromStdString(Env().dir().sub("m/Berlin.files"));
        ASSERT_EQ(chmod(files.toLocal8Bit().constData(), 0555), 0);
        prompt->answerMessage(orv::UiPrompt::Close);
        {
            orv::OrvDocument document;
            document.setDeleteOnClose(false);
            EXPECT_FALSE(document.Open(path, QString()));
        }
        EXPECT_EQ(Narrow(prompt->requests().back().text),
                  "Model files directory " + files.toStdString() +
                      " must allow both read and write access.");
        EXPECT_TRUE(QDir(files).entryList(QStringList{"WriteTest_*"}).isEmpty());
        ASSERT_EQ(chmod(files.toLocal8Bit().constData(), 0755), 0);

        // A good model opens without a question; the empty history's action reads "Undo".
        const auto asked = prompt->requests().size();
        orv::OrvDocument document;
        document.setDeleteOnClose(false);
        EXPECT_TRUE(document.Open(path, QString()));
        EXPECT_EQ(prompt->requests().size(), asked);
        EXPECT_EQ(document.Name(), "Berlin");
        EXPECT_TRUE(document.AllowClose());
        EXPECT_TRUE(document.SaveModified());
        QAction undo(nullptr);
        undo.setText("x");
        orv::CommandActionMediator::Instance()->RegisterAction(&undo, "Command.Edit.Undo", false,
                                                               1);
        EXPECT_FALSE(document.UpdateCommandAction(&undo));
        EXPECT_EQ(undo.text(), "Undo");
        orv::CommandActionMediator::Instance()->UnregisterAction(&undo);
        EXPECT_EQ(document.HighlightingColor4B(orv::OrvDocument::HighlightSelection),
                  orv::Color4B(255, 255, 16, 112));
    });
}

TEST(MainWindowTest, TitleActiveViewProgressAndClosing) {
    RunIsolated([] {
        fwtest::TestApp& app = App();
        svtest::ScopedPrompt prompt;
        const QString path = Prepare(app, prompt);
        auto* window = new orv::OrvMainWindow;
        app.window = window;
        QSignalSpy changed(window, &orv::OrvMainWindow::ActiveDocumentViewChanged);
        QSignalSpy activated(&app, &orv::OrvApplication::DocumentActivated);

        orv::OrvDocument* document = app.OpenDocument(path, QString());
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(app.DocumentCount(), 1);
        ASSERT_NE(window->ActiveDocumentView(), nullptr);
        EXPECT_EQ(window->ActiveDocumentView()->Document(), document);
        EXPECT_TRUE(window->GenerateWindowTitle().endsWith(" - Berlin.sqlite"));
        EXPECT_EQ(window->GenerateWindowTitle(),
                  "Stratavo Stratavo Test: Build 7 (32-bit) - Berlin.sqlite");
        EXPECT_EQ(changed.count(), 1);
        window->SetActiveDocumentView(window->ActiveDocumentView());
        EXPECT_EQ(changed.count(), 1);
        EXPECT_TRUE(app.GetMRUStringList("Mru.Cities").contains(path));

        // The progress check: often while a node runs, rarely otherwise.
        ProgressView view;
        window->SetActiveDocumentView(&view);
        {
            orv::Progress running(L"work", 10, orv::Progress::AllowNone, false);
            window->OnModelessProgressUpdate();
            EXPECT_EQ(view.shown, 1);
            EXPECT_EQ(window->progressTimer()->interval(), 250);
            EXPECT_TRUE(window->progressTimer()->isActive());
        }
        window->OnModelessProgressUpdate();
        EXPECT_EQ(view.hidden, 1);
        EXPECT_EQ(window->progressTimer()->interval(), 2000);

        // Closing while a pool task runs is refused with a warning; the window stays.
        window->show();
        svtest::Gate gate;
        QFuture<void> task = QtConcurrent::run([&gate] { gate.pass(); });
        ASSERT_TRUE(svtest::Eventually(
            [] { return QThreadPool::globalInstance()->activeThreadCount() > 0; }));
        prompt->answerMessage(orv::UiPrompt::Ok);
        EXPECT_FALSE(window->AllowWindowClose());
        gate.open();
        task.waitForFinished();
        EXPECT_EQ(Narrow(prompt->requests().back().text),
                  "The application couldn't be closed due to running tasks!");
        EXPECT_TRUE(window->isVisible());
        window->SetActiveDocumentView(nullptr);
        EXPECT_EQ(window->GenerateWindowTitle(), "Stratavo Stratavo Test: Build 7 (32-bit)");

        // A full-screen close stores the normal geometry and leaves the window full screen.
        window->ShowFullScreen(true);
        window->WriteSettings();
        EXPECT_TRUE(window->IsFullScreen());
        app.UserSettings()->sync();
        EXPECT_FALSE(fwtest::ReadSetting(QSettings::UserScope, "MainWindow/geometry").isNull());

        EXPECT_TRUE(app.CloseAllDocuments());
        EXPECT_EQ(app.DocumentCount(), 0);
        EXPECT_GE(activated.count(), 0);
        app.window = nullptr;
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        delete window;
    });
}

TEST(DocumentManagementTest, FailuresLeaveNothingListed) {
    RunIsolated([] {
        fwtest::TestApp& app = App();
        svtest::ScopedPrompt prompt;
        const QString path = Prepare(app, prompt);
        QSignalSpy removed(&app, &orv::OrvApplication::DocumentWillBeRemoved);

        // No main window takes the view: the listed document is unlisted before it goes.
        EXPECT_EQ(app.OpenDocument(path, QString()), nullptr);
        EXPECT_EQ(app.DocumentCount(), 0);
        EXPECT_EQ(removed.count(), 1);
        EXPECT_FALSE(app.GetMRUStringList("Mru.Cities").contains(path));

        // A file that is no model: null and the path leaves the recent list.
        const QString bogus = QString::fromStdString(Env().dir().sub("m/notes.sqlite"));
        Env().dir().write("m/notes.sqlite", "no model");
        Env().dir().mkdir("m/notes.files");
        app.UpdateMRUList("Mru.Cities", bogus, 5, false);
        EXPECT_EQ(app.OpenDocument(bogus, QString()), nullptr);
        EXPECT_FALSE(app.GetMRUStringList("Mru.Cities").contains(bogus));
        EXPECT_EQ(app.DocumentAt(-1), nullptr);
        EXPECT_EQ(app.DocumentAt(0), nullptr);
        EXPECT_TRUE(app.CloseDocument(nullptr));
    });
}

// A document that refuses to close after the window was hidden brings the window back.
class RefusingDocument : public orv::OrvDocument {
public:
    bool AllowClose() override { return !refuse; }
    bool refuse = true;
};

TEST(MainWindowTest, RefusedCloseShowsTheWindowAgain) {
    RunIsolated([] {
        fwtest::TestApp& app = App();
        svtest::ScopedPrompt prompt;
        const QString path = Prepare(app, prompt);
        auto* window = new orv::OrvMainWindow;
        app.window = window;
        window->show();
        auto* document = new RefusingDocument;
        ASSERT_TRUE(document->Open(path, QString()));
        app.AddDocument(document);
        EXPECT_FALSE(window->AllowWindowClose());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(app.DocumentCount(), 1);
        document->refuse = false;
        EXPECT_TRUE(app.CloseAllDocuments());
        EXPECT_EQ(app.DocumentCount(), 0);
        app.window = nullptr;
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        delete window;
    });
}

// In single-document mode a second model asks the first to close; a refusal keeps the first
// document and the recent list as they were.
TEST(DocumentManagementTest, SecondModelAsksTheFirstToClose) {
    RunIsolated([] {
        fwtest::TestApp& app = App();
        svtest::ScopedPrompt prompt;
        const QString path = Prepare(app, prompt);
        orv::api::NewCityModelConfig config;
        config.name = L"Paris";
        const QString second = QString::fromStdString(Env().dir().sub("m/Paris.sqlite"));
        ASSERT_TRUE(app.NewCityModel(config, second));
        auto* window = new orv::OrvMainWindow;
        app.window = window;
        app.singleDocument = true;
        RefusingDocument* first = nullptr;
        app.makeDocument = [&first] { return first = new RefusingDocument; };
        ASSERT_NE(app.OpenDocument(path, QString()), nullptr);
        ASSERT_NE(first, nullptr);
        const QStringList recent = app.GetMRUStringList("Mru.Cities");

        app.makeDocument = nullptr;
        EXPECT_EQ(app.OpenDocument(second, QString()), nullptr);
        EXPECT_EQ(app.DocumentCount(), 1);
        EXPECT_EQ(app.DocumentAt(0), first);
        EXPECT_EQ(app.GetMRUStringList("Mru.Cities"), recent);

        first->refuse = false;
        orv::OrvDocument* opened = app.OpenDocument(second, QString());
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(app.DocumentCount(), 1);
        EXPECT_EQ(app.DocumentAt(0), opened);
        EXPECT_EQ(app.GetMRUStringList("Mru.Cities").first(), second);
        EXPECT_TRUE(app.CloseAllDocuments());
        app.window = nullptr;
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        delete window;
    });
}

} // namespace document_window_test
