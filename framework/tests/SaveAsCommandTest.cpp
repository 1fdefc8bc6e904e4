// "Command.File.SaveAs" on a real model: parameters or the dialog, the copy of the database and
// the side folder, the refusals and the partial copy left behind.

#include <filesystem>
#include <string>
#include <vector>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FrameworkTestApp.h"
#include "RecordingDialogService.h"
#include "svcore/runtime/Progress.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Data/UsageDataStore.h"
#include "svframework/Commands/CitySaveAsCommand.h"
#include "svframework/Commands/CommandFactory.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/Widgets/SaveAsCityDialog.h"
#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

namespace save_as_command_test {

namespace {

using fwtest::App;
using fwtest::Env;
using fwtest::RunIsolated;

// An open model of the given base name with a few side files, one of them a symbolic link.
QString OpenModel(fwtest::TestApp& app, svtest::ScopedPrompt& prompt, const std::string& base) {
    Env().writeIdentity(fwtest::kIdentity);
    EXPECT_TRUE(app.LoadSettings());
    orv::UsageDataStore::SetFolder(svtest::WidenUtf8(Env().dir().sub("usage")));
    prompt->answerMessage(orv::UiPrompt::No);
    EXPECT_TRUE(app.initialize());
    Env().dir().mkdir("resources/assets");
    Env().dir().mkdir("resources/styles");
    app.SetResourceDataPath(QString::fromStdString(Env().dir().sub("resources")));
    // Documents open into a main window; the isolated run ends with the process.
    if (!app.window)
        app.window = new orv::OrvMainWindow;
    orv::api::NewCityModelConfig config;
    config.name = L"Berlin";
    Env().dir().mkdir("m");
    const QString path = QString::fromStdString(Env().dir().sub("m/" + base + ".sqlite"));
    EXPECT_TRUE(app.NewCityModel(config, path));
    const std::string files = "m/" + base + ".files/";
    Env().dir().write(files + "textures/a.png", "png bytes");
    Env().dir().write(files + ".hidden", "hidden");
    EXPECT_EQ(::symlink("textures/a.png", Env().dir().sub(files + "link.png").c_str()), 0);
    EXPECT_NE(app.OpenDocument(path, QString()), nullptr);
    return path;
}

orv::CommandParameters Params(const QString& location, const QString& name,
                              const QString* description = nullptr) {
    orv::CommandParameters p;
    p.insert(orv::CitySaveAsCommand::LocationKey, location);
    p.insert(orv::CitySaveAsCommand::NameKey, name);
    if (description)
        p.insert(orv::CitySaveAsCommand::DescriptionKey, *description);
    return p;
}

std::string Dump(const std::string& path) {
    const svtest::ProcessResult r = svtest::RunProcess({"sqlite3", "-readonly", path, ".dump"});
    EXPECT_EQ(r.exitCode, 0);
    return r.out;
}

// Relative path, kind and content (a link's target) of every entry under a folder.
std::map<std::string, std::string> Tree(const QString& folder) {
    std::map<std::string, std::string> tree;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const std::string rel = QDir(folder).relativeFilePath(info.filePath()).toStdString();
        if (info.isSymLink())
            tree[rel] =
                "link:" + std::filesystem::read_symlink(info.filePath().toStdString()).string();
        else if (info.isDir())
            tree[rel] = "dir";
        else
            tree[rel] = svtest::ReadText(info.filePath().toStdString());
    }
    return tree;
}

std::shared_ptr<orv::Command> SaveAs() {
    return orv::CommandFactory::Instance()->CreateCommand("Command.File.SaveAs");
}

} // namespace

TEST(SaveAsCommandTest, CopyEqualsTheSourceWhileAWriterHoldsItInWal) {
    RunIsolated([] {
        fwtest::TestApp& app = App();
        svtest::ScopedPrompt prompt;
        const QString source = OpenModel(app, prompt, "Berlin.v2");
        const QString description = app.ActiveDocument()->City()->GetDescription();

        // A writer keeps the model open with committed pages only in its write-ahead log.
        sqlite3* writer = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(source).constData(), &writer), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(writer,
                               "PRAGMA wal_autocheckpoint=0; "
                               "UPDATE City SET _MaxTileSize = 4321;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);

        Env().dir().mkdir("copy");
        const QString location = QString::fromStdString(Env().dir().sub("copy"));
        auto command = SaveAs();
        ASSERT_TRUE(command);
        EXPECT_FALSE(command->IsUndoable());
        // Two open documents may not share a name: the copy is called "Copy".
        auto params = Params(location, "Copy", &description);
        // No dialog is asked for: the prompt would fail on one.
        ASSERT_TRUE(command->Execute(&params));
        const std::string copy = Env().dir().sub("copy/Copy.sqlite");
        // The copy's record differs in its name alone.
        std::string copied = Dump(copy);
        for (std::size_t at = copied.find("'Copy'"); at != std::string::npos;
             at = copied.find("'Copy'", at))
            copied.replace(at, 6, "'Berlin'");
        EXPECT_EQ(copied, Dump(source.toStdString()));
        EXPECT_NE(Dump(copy).find("4321"), std::string::npos);
        EXPECT_EQ(Tree(QString::fromStdString(Env().dir().sub("copy/Copy.files"))),
                  Tree(QString::fromStdString(Env().dir().sub("m/Berlin.v2.files"))));
        // The link is copied as a link, pointing where the original points.
        EXPECT_EQ(Tree(QString::fromStdString(Env().dir().sub("copy/Copy.files")))["link.png"],
                  "link:textures/a.png");
        // The folder is remembered (with its separator) and the copy is the open document.
        EXPECT_EQ(app.GetUserSaveAsPath(), location + "/");
        ASSERT_TRUE(app.ActiveDocument() && app.ActiveDocument()->City());
        EXPECT_EQ(app.ActiveDocument()->City()->GetCityUri(), QString::fromStdString(copy));
        sqlite3_close(writer);
    });
}

TEST(SaveAsCommandTest, NamesDescriptionsAndRefusals) {
    RunIsolated([] {
        fwtest::TestApp& app = App();
        svtest::ScopedPrompt prompt;
        OpenModel(app, prompt, "Berlin");
        const QString location = QString::fromStdString(Env().dir().sub("out/"));

        // Names that leave the folder or hold forbidden characters write nothing.
        for (const char* name : {"a/b", "../x", "c:d"}) {
            auto params = Params(location, name);
            EXPECT_FALSE(SaveAs()->Execute(&params)) << name;
        }
        EXPECT_FALSE(QFileInfo::exists(location));
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Env().dir().sub("x.sqlite"))));

        // A missing name with dialogs off: false, nothing copied.
        app.SetUseDialogsEnabled(false);
        auto noName = Params(location, QString());
        EXPECT_FALSE(SaveAs()->Execute(&noName));
        EXPECT_FALSE(QFileInfo::exists(location));
        app.SetUseDialogsEnabled(true);

        // The dialog opens with the remembered folder; cancelling saves nothing and is true.
        app.SetUserSaveAsPath(location);
        QString shown;
        prompt->answerDialog(0, [&](void* widget, const std::string& className) {
            EXPECT_EQ(className, "orv::SaveAsCityDialog");
            shown = static_cast<orv::SaveAsCityDialog*>(widget)->Location();
        });
        EXPECT_TRUE(SaveAs()->Execute(nullptr));
        EXPECT_EQ(shown, location);

        // Filled in the dialog without a description: the copy's description is empty.
        prompt->answerDialog(1, [&](void* widget, const std::string&) {
            auto* dialog = static_cast<orv::SaveAsCityDialog*>(widget);
            dialog->SetName("Copy");
        });
        ASSERT_TRUE(SaveAs()->Execute(nullptr));
        EXPECT_EQ(app.ActiveDocument()->City()->GetName(), "Copy");
        EXPECT_TRUE(app.ActiveDocument()->City()->GetDescription().isEmpty());
    });
}

// The command asks the dialog service, not a dialog of its own: it starts the dialog with the
// remembered folder and takes the answers as the target.
TEST(SaveAsCommandTest, TheDialogServiceIsAskedAndItsAnswersAreTheTarget) {
    RunIsolated([] {
        fwtest::TestApp& app = App();
        svtest::ScopedPrompt prompt;
        OpenModel(app, prompt, "Berlin");
        const QString remembered = QString::fromStdString(Env().dir().sub("remembered/"));
        const QString answered = QString::fromStdString(Env().dir().sub("answered/"));
        app.SetUserSaveAsPath(remembered);
        auto service = std::make_shared<fwtest::RecordingDialogService>();
        fwtest::ScopedDialogService scoped(service);

        ASSERT_TRUE(SaveAs()->Execute(nullptr)); // cancelled: nothing copied
        ASSERT_EQ(service->saveAsStarts.size(), 1u);
        EXPECT_EQ(service->saveAsStarts[0].location, remembered);
        EXPECT_TRUE(service->saveAsStarts[0].name.isEmpty());
        EXPECT_EQ(app.ActiveDocument()->City()->GetName(), "Berlin");
        EXPECT_FALSE(QFileInfo::exists(remembered + "Berlin.sqlite"));

        service->saveAs = [&](orv::DialogService::SaveAsCity& fields) {
            fields.location = answered;
            fields.name = "Answered";
            fields.description = "From the service";
            return true;
        };
        ASSERT_TRUE(SaveAs()->Execute(nullptr));
        EXPECT_EQ(service->asked, (std::vector<std::string>{"save as", "save as"}));
        EXPECT_EQ(app.ActiveDocument()->City()->GetName(), "Answered");
        EXPECT_EQ(app.ActiveDocument()->City()->GetDescription(), "From the service");
        EXPECT_TRUE(QFileInfo::exists(answered + "Answered.sqlite"));
    });
}

TEST(SaveAsCommandTest, AnExistingTargetLeavesThePartialCopy) {
    RunIsolated([] {
        fwtest::TestApp& app = App();
        svtest::ScopedPrompt prompt;
        const QString source = OpenModel(app, prompt, "Berlin");
        Env().dir().write("taken/Berlin.sqlite", "someone else's");
        const QString location = QString::fromStdString(Env().dir().sub("taken"));
        svtest::LogCapture log;
        auto params = Params(location, "Berlin");
        EXPECT_FALSE(SaveAs()->Execute(&params));
        // The progress window may also warn, when a refresh finds the progress tree busy.
        std::vector<std::string> warnings;
        for (const std::string& line : log.warnings())
            if (line.rfind("CitySaveAsCommand", 0) == 0)
                warnings.push_back(line);
        ASSERT_EQ(warnings.size(), 2u);
        EXPECT_EQ(warnings[0], "CitySaveAsCommand : Could not copy the model database to " +
                                   Env().dir().sub("taken/Berlin.sqlite"));
        EXPECT_EQ(warnings[1],
                  "CitySaveAsCommand : Failed or cancelled copy of model.  Partial copy remains.");
        EXPECT_EQ(svtest::ReadText(Env().dir().sub("taken/Berlin.sqlite")), "someone else's");
        EXPECT_TRUE(QFileInfo::exists(
            QString::fromStdString(Env().dir().sub("taken/Berlin.files/textures/a.png"))));
        EXPECT_EQ(app.ActiveDocument()->City()->GetCityUri(), source);
    });
}

// The user interrupts while a file is being copied (a pipe that delivers its bytes only once
// the interrupt is made): that file finishes, nothing after it is copied, and the command fails.
TEST(SaveAsCommandTest, InterruptedBetweenEntriesFails) {
    RunIsolated([] {
        fwtest::TestApp& app = App();
        svtest::ScopedPrompt prompt;
        const QString source = OpenModel(app, prompt, "Berlin");
        const std::string pipe = Env().dir().sub("m/Berlin.files/pipe");
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

        bool fed = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (fed || !orv::Progress::LockProgressInfo())
                return;
            bool copyingPipe = false;
            for (orv::Progress* node : orv::Progress::GetRootElements())
                if (node->description() == L"Copying file 'pipe'...") {
                    node->interrupt();
                    copyingPipe = true;
                }
            orv::Progress::UnlockProgressInfo();
            if (!copyingPipe)
                return;
            // Succeeds once the copy has the pipe open for reading.
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
                return;
            EXPECT_EQ(::write(fd, "x", 1), 1);
            ::close(fd);
            fed = true;
        });
        poll.start(5);

        svtest::LogCapture log;
        auto params = Params(QString::fromStdString(Env().dir().sub("cut")), "Cut");
        EXPECT_FALSE(SaveAs()->Execute(&params));
        EXPECT_TRUE(fed);
        const std::vector<std::string> warnings = log.warnings();
        ASSERT_FALSE(warnings.empty());
        EXPECT_EQ(warnings.back(),
                  "CitySaveAsCommand : Failed or cancelled copy of model.  Partial copy remains.");
        EXPECT_EQ(app.ActiveDocument()->City()->GetCityUri(), source);
    });
}

} // namespace save_as_command_test
