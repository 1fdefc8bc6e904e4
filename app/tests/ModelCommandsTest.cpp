#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "Dialogs/AppPreferencesDialog.h"
#include "Dialogs/CityPropertiesDialog.h"
#include "Dialogs/GenerationTimeWidget.h"
#include "Dialogs/NewCityDialog.h"
#include "FeatureDocument.h"
#include "FrameworkTestApp.h"
#include "MainWindow/AtriumMainWindow.h"
#include "Vesk/Device.h"
#include "svcoreapi/Data/TellyLogger.h"
#include "svcoreapi/Data/UsageDataStore.h"
#include "svframework/OrvView.h"
#include "svframework/ProgressDialogEx.h"
#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/GraphicsContext/VeskGraphicsShare.h"
#include "ui_AtriumMainWindow.h"

namespace model_commands_test {

using apptest::App;
using orv::UiPrompt;

// The tests never open this folder in place; Commands copies it first, so a command that writes to
// the model leaves the sample as it was.
const std::string kSample = std::string(SV_BIN_DIR) + "/SampleProjects/VavuDora";

// A document that may refuse to be closed.
class Document : public fwtest::FeatureDocument {
public:
    // Tests set this to false to make the New and Open commands stop with their warning before any
    // dialog or file chooser comes up.
    bool allowClose = true;
    bool AllowClose() override { return allowClose; }
};

// A model whose generation waits until the test lets it go (at most five seconds).
class BlockingCity : public fwtest::RecordingCity {
public:
    // Starts with no permits, so generateCity blocks until a test calls release().
    QSemaphore release;

protected:
    void generateCity(const std::shared_ptr<orv::GenerationContext>& context, bool wait) override {
        // The result is ignored on purpose of the limit: after 5000 ms without a permit the
        // generation goes on anyway, so a test that never releases it ends in a failed check and
        // not in a hang.
        release.tryAcquire(1, 5000);
        RecordingCity::generateCity(context, wait);
    }
};

// A view that draws nothing: it hands out the document and graphics context a test has put into
// it, and SetSky only records its arguments. Both pointers are borrowed, so what they point to
// must live as long as the view is in use.
class DocView : public orv::OrvView {
public:
    orv::OrvDocument* document = nullptr;
    orv::OrvDocument* Document() const override { return document; }
    orv::VeskGraphicsContext* gc = nullptr;
    orv::VeskGraphicsContext* GetGC() const override { return gc; }
    QString sky;
    bool userSky = false;
    void SetSky(const QString& file, bool user) override {
        sky = file;
        userSky = user;
    }
};

// Has the signature SetDeviceCreator takes; the argument is ignored, since a null device needs no
// window.
orv::VeskGraphicsShare::DevicePtr NullDevice(void*) {
    return Vesk::Devices::Sys::CreateNullDevice();
}

// The DDS header's fields: caps2 (cube-map and face flags), width, height.
std::string DdsHeader(const std::string& path) {
    // Reads the 4 magic bytes and the 124-byte header. Height comes before width in the file
    // (offsets 12 and 16) but width is printed first; caps2 is at offset 112. A full cube map
    // gives 0xfe00: 0x200 for the cube map plus 0xfc00 for its six faces.
    const svtest::ProcessResult run =
        svtest::RunProcess({"python3", "-c",
                            "import struct,sys\n"
                            "d=open(sys.argv[1],'rb').read(128)\n"
                            "h,w=struct.unpack_from('<II',d,12)\n"
                            "print(d[:4].decode(), hex(struct.unpack_from('<I',d,112)[0]), w, h)",
                            path});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    return run.out;
}

// The program's window over a copy of the sample city, shown by a document stand-in that is
// the application's active document.
struct Commands {
    // Opens the copied model before the window is made, and keeps the application's user data path
    // so the destructor can restore it. The document is not yet the active one: a test that needs
    // that sets App().active itself.
    Commands() {
        std::filesystem::copy(kSample, dir.sub("VavuDora"),
                              std::filesystem::copy_options::recursive);
        path = dir.sub("VavuDora/VavuDora.sqlite");
        document.model = std::make_shared<BlockingCity>();
        EXPECT_TRUE(document.model->OpenAt(svtest::WidenUtf8(path)));
        document.city = document.model;
        window = std::make_unique<AtriumMainWindow>();
        view.document = &document;
        userData = App().GetUserDataPath();
    }
    ~Commands() {
        App().active = nullptr;
        App().documents = -1;
        App().SetUserDataPath(userData);
        // A Qt parent deletes its children, but the view is a member of this struct; detaching it
        // leaves its destruction to the struct alone.
        view.setParent(nullptr);
    }
    // The cast holds because the constructor always puts a BlockingCity into document.model; a
    // test that swaps the model must keep that type.
    BlockingCity& city() { return static_cast<BlockingCity&>(*document.model); }

    // Evaluated for the call to App(), the value is just true. It has to stay the first member:
    // members are initialised in order of declaration, and the application must exist before the
    // view and the window, which are widgets.
    bool withApp = (App(), true);
    // Declared ahead of the document, window and view, so it is destroyed after them, when nothing
    // has the model in this folder open through the fixture any more.
    svtest::TempDir dir{"commands"};
    std::string path;
    Document document;
    std::unique_ptr<AtriumMainWindow> window;
    DocView view;
    QString userData;
};

// Names each request in the order it was made: a dialog by its class name, anything else by its
// title. Widening the class name character by character is enough for plain ASCII names.
std::vector<std::wstring> Titles(const svtest::ScriptedPrompt& prompt) {
    std::vector<std::wstring> out;
    for (const auto& request : prompt.requests())
        out.push_back(request.kind == UiPrompt::Kind::Dialog
                          ? std::wstring(request.className.begin(), request.className.end())
                          : request.title);
    return out;
}

TEST(ModelCommands, NewModel) {
    Commands c;
    const QString before = QString::fromStdString(c.dir.sub("before"));
    // The folder must exist: canonicalPath() returns an empty string for a missing one, and the
    // comparisons below would then pass on two empty strings.
    c.dir.mkdir("before");
    App().SetUserDataPath(before);
    {
        // Cancelled: false, the user data path kept; the dialog starts on it and on the
        // default schema of the resources.
        svtest::ScopedPrompt prompt;
        QString shownFolder, shownSchema;
        prompt->answerDialog(QDialog::Rejected, [&](void* widget, const std::string&) {
            // The widget arrives as a void pointer, so it is cast to QWidget first and only then
            // to the dialog's class. Its values are copied out here because the handler is the
            // place where the dialog is known to be alive.
            auto* dialog = static_cast<orv::NewCityDialog*>(static_cast<QWidget*>(widget));
            shownFolder = dialog->GetDataURI();
            shownSchema = dialog->GetSchemaTemplateURI();
        });
        EXPECT_FALSE(c.window->ShowFileNew());
        EXPECT_EQ(Titles(*prompt), std::vector<std::wstring>{L"orv::NewCityDialog"});
        EXPECT_EQ(QDir(shownFolder).canonicalPath(), QDir(before).canonicalPath());
        EXPECT_EQ(shownSchema, App().GetResourceDataPath() + "CitySchema.svschema");
        EXPECT_EQ(QDir(App().GetUserDataPath()).canonicalPath(), QDir(before).canonicalPath());
    }
    {
        // Confirmed on a folder that is a plain file: the folder is stored all the same, the
        // creation fails and says so, and the command still reports true.
        const std::string blocked = c.dir.sub("blocked");
        // The temporary stream closes at the end of the statement, so the plain file is complete
        // before the command meets it.
        std::ofstream(blocked) << "not a folder";
        svtest::ScopedPrompt prompt;
        prompt->answerDialog(QDialog::Accepted, [&](void* widget, const std::string&) {
            auto* dialog = static_cast<orv::NewCityDialog*>(static_cast<QWidget*>(widget));
            dialog->SetDataURI(QString::fromStdString(blocked));
            dialog->SetCityName("Harbour");
        });
        prompt->answerMessage(UiPrompt::Close);
        svtest::LogCapture log;
        // A dock in a hidden window never counts as visible, so the window has to be shown for the
        // check of the log dock to mean anything.
        c.window->show();
        EXPECT_TRUE(c.window->ShowFileNew());
        // cleanPath only tidies the text, such as a trailing slash, and does not ask the file
        // system whether the path is a folder.
        EXPECT_EQ(QDir::cleanPath(App().GetUserDataPath()), QString::fromStdString(blocked));
        const auto requests = prompt->requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].icon, UiPrompt::Icon::Critical);
        EXPECT_EQ(requests[1].title, L"Error creating model");
        EXPECT_EQ(requests[1].text, L"An internal error occurred while creating the model. Please "
                                    L"see the log window for details.");
        auto* logDock = c.window->findChild<QDockWidget*>("LogViewDock");
        ASSERT_NE(logDock, nullptr);
        EXPECT_TRUE(logDock->isVisible());
        const std::string line = "Creating model failed: URI='" + blocked + "', name='Harbour'";
        const auto errors = log.errors();
        EXPECT_NE(std::find(errors.begin(), errors.end(), line), errors.end());
    }
    {
        // The open model may not be closed: a warning naming the model document, no dialog.
        App().active = &c.document;
        c.document.allowClose = false;
        svtest::ScopedPrompt prompt;
        prompt->answerMessage(UiPrompt::Close);
        EXPECT_FALSE(c.window->ShowFileNew());
        const auto requests = prompt->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].icon, UiPrompt::Icon::Warning);
        EXPECT_EQ(requests[0].title, L"New Model");
        EXPECT_EQ(requests[0].text, L"The current model document can not be closed.");
    }
}

TEST(ModelCommands, OpenModel) {
    Commands c;
    {
        // Cancelled: false and nothing said; the chooser asks for model files in the user data
        // folder.
        svtest::ScopedPrompt prompt;
        // An empty list of files stands for a cancelled chooser.
        prompt->answerFile(UiPrompt::Kind::OpenFile, {});
        EXPECT_FALSE(c.window->ShowFileOpen());
        const auto requests = prompt->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].title, L"Open Model");
        EXPECT_EQ(requests[0].filter, L"Model Files (*.sqlite)");
        EXPECT_EQ(QString::fromStdWString(requests[0].text), App().GetUserDataPath());
    }
    {
        const std::string broken = c.dir.sub("broken.sqlite");
        std::ofstream(broken) << "this is not a database";
        svtest::ScopedPrompt prompt;
        // Answers are queued in the order they are needed: request 0 is the file chooser, 1 the
        // model layer's message and 2 the command's own, which is the one checked below.
        prompt->answerFile(UiPrompt::Kind::OpenFile, {svtest::WidenUtf8(broken)});
        prompt->answerMessage(UiPrompt::Ok);
        prompt->answerMessage(UiPrompt::Close);
        EXPECT_FALSE(c.window->ShowFileOpen());
        const auto requests = prompt->requests();
        // The model layer has its say first, then the command.
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[2].icon, UiPrompt::Icon::Information);
        EXPECT_EQ(requests[2].title, L"Error opening model");
        EXPECT_EQ(requests[2].text,
                  L"There was a problem opening the model:\n" + svtest::WidenUtf8(broken));
    }
    {
        App().active = &c.document;
        c.document.allowClose = false;
        svtest::ScopedPrompt prompt;
        prompt->answerMessage(UiPrompt::Close);
        EXPECT_FALSE(c.window->ShowFileOpen());
        const auto requests = prompt->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].title, L"Open City");
        EXPECT_EQ(requests[0].text, L"The current City document can not be closed.");
    }
}

// A new generation time saved in the properties dialog regenerates the model on the pool
// under "Generating Model..."; a dialog closed without changes does not.
TEST(ModelCommands, PropertiesRegenerateWhenTheDialogAsks) {
    Commands c;
    App().active = &c.document;
    c.window->SetActiveDocumentView(&c.view);
    {
        svtest::ScopedPrompt prompt;
        // Both dialogs in this test are answered with Rejected, yet only the second regenerates
        // the model, so the decision cannot rest on the dialog's result code.
        prompt->answerDialog(QDialog::Rejected, [](void* widget, const std::string&) {
            static_cast<QWidget*>(widget)->show();
            static_cast<QWidget*>(widget)->close();
        });
        c.window->ShowCityProperties();
        EXPECT_EQ(c.city().generated, 0);
    }
    svtest::ScopedPrompt prompt;
    prompt->answerDialog(QDialog::Rejected, [](void* widget, const std::string&) {
        auto* dialog = static_cast<orv::CityPropertiesDialog*>(static_cast<QWidget*>(widget));
        dialog->findChild<orv::GenerationTimeWidget*>("m_gbGenerationTime")
            ->setState(true, QDateTime(QDate(2011, 6, 30), QTime(14, 25, 0)));
        QTest::mouseClick(dialog->findChild<QPushButton*>("m_pbSave"), Qt::LeftButton);
        dialog->show();
        dialog->close();
    });
    prompt->answerMessage(UiPrompt::Yes); // the generation time question
    QString shown;
    QTimer look;
    // Fires inside the event loop that runs while ShowCityProperties waits. The generation is let
    // go only once the progress title has been read, so it cannot finish before the dialog was
    // seen. If no progress dialog appears, nothing is released, the wait in generateCity times out
    // and the empty title fails the check.
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<orv::ProgressDialogEx*>(top))
                if (progress->isVisible())
                    shown = progress->progressTitle();
        if (!shown.isEmpty())
            c.city().release.release();
    });
    look.start(10);
    c.window->ShowCityProperties();
    look.stop();
    EXPECT_EQ(shown, "Generating Model...");
    EXPECT_EQ(c.city().generated, 1);
    EXPECT_EQ(prompt->pending(), 0u);
}

// Six face images become a cube-map DDS in the model's sky folder, overwriting a file of that
// name; the view's sky changes only when the dialog asks for it.
TEST(ModelCommands, SkyCubeMapFromSixImages) {
    fwtest::RunIsolated([] {
        Commands c;
        // Must come before gc.Initialize, so that the device is made by NullDevice; the window
        // handle passed there is null.
        orv::VeskGraphicsShare::SetDeviceCreator(&NullDevice);
        orv::VeskGraphicsContext gc;
        gc.Initialize(nullptr, L"", 1.0, false);
        ASSERT_NE(gc.Device(), nullptr);
        c.view.gc = &gc;
        App().active = &c.document;
        c.window->SetActiveDocumentView(&c.view);
        std::vector<QString> faces;
        for (int i = 0; i < 6; ++i) {
            QImage face(8, 8, QImage::Format_RGBA8888);
            // Six different hues, 0 to 300 in steps of 60, one for each face.
            face.fill(QColor::fromHsv(i * 60, 255, 255));
            faces.push_back(QString::fromStdString(c.dir.sub("face" + std::to_string(i) + ".png")));
            ASSERT_TRUE(face.save(faces.back()));
        }
        const QString skies = c.document.city->GetSkiesDataFolder();
        // Creates the folder if the sample has none; without it the older file could not be
        // written. An existing folder is left alone.
        QDir().mkpath(skies);
        const QString target = QDir(skies).filePath("Dawn.dds");
        // Plain text without a DDS header, so the header check after the first run can pass only
        // if the file was replaced.
        std::ofstream(target.toStdString()) << "an older sky";
        // Builds the dialog's handler for either state of the check box. The flag is captured by
        // value because the parameter is gone by the time the handler runs; faces outlives both
        // runs and is captured by reference.
        const auto fill = [&](bool apply) {
            return [&faces, apply](void* widget, const std::string& className) {
                EXPECT_EQ(className, "orv::CubeMapCreator");
                auto* dialog = static_cast<QWidget*>(widget);
                dialog->findChild<QLineEdit*>("tfName")->setText("Dawn");
                // In the order of faces: faces[0] goes to tfPosX and faces[5] to tfNegZ.
                const char* fields[] = {"tfPosX", "tfNegX", "tfPosY", "tfNegY", "tfPosZ", "tfNegZ"};
                for (int i = 0; i < 6; ++i)
                    dialog->findChild<QLineEdit*>(fields[i])->setText(faces[i]);
                dialog->findChild<QCheckBox*>("cbApplyAsActive")->setChecked(apply);
            };
        };
        svtest::ScopedPrompt prompt;
        prompt->answerDialog(QDialog::Accepted, fill(false));
        c.window->ShowCubeMapEditor();
        EXPECT_EQ(DdsHeader(target.toStdString()), "DDS  0xfe00 8 8\n");
        EXPECT_TRUE(c.view.sky.isEmpty());
        // Removed so that the second header check cannot pass on the file left by the first run.
        QFile::remove(target);
        prompt->answerDialog(QDialog::Accepted, fill(true));
        c.window->ShowCubeMapEditor();
        EXPECT_EQ(DdsHeader(target.toStdString()), "DDS  0xfe00 8 8\n");
        // Six faces of 8 by 8, as identify reads the file.
        EXPECT_EQ(
            svtest::RunProcess({"identify", "-format", "%m %w %h;", target.toStdString()}).out,
            "DDS 8 8;DDS 8 8;DDS 8 8;DDS 8 8;DDS 8 8;DDS 8 8;");
        EXPECT_EQ(c.view.sky, "Dawn.dds");
        EXPECT_TRUE(c.view.userSky);
        // gc is declared after c and so is destroyed first; taking the view off the window
        // beforehand leaves the window no active view that leads to it.
        c.window->SetActiveDocumentView(nullptr);
        orv::VeskGraphicsShare::SetDeviceCreator(nullptr);
    });
}

// The general page first, then one page per settings group in the order of the group names.
TEST(ModelCommands, PreferencesPages) {
    Commands c;
    svtest::ScopedPrompt prompt;
    QStringList pages;
    prompt->answerDialog(QDialog::Rejected, [&](void* widget, const std::string& className) {
        EXPECT_EQ(className, "orv::AppPreferencesDialog");
        auto* list = static_cast<QWidget*>(widget)->findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->count(); ++i)
            pages << list->item(i)->text();
    });
    c.window->ShowAppPreferences();
    // The whole list is compared, so a new settings group has to be added here. The extra
    // parentheses keep the macro from splitting the list at its comma.
    EXPECT_EQ(pages, (QStringList{"General", "Generator"}));
}

// Every action triggered through the menu bar is recorded with its object name.
TEST(ModelCommands, MenuCommandsAreRecordedForUsageData) {
    Commands c;
    svtest::TempDir usage;
    // The folder and the consent are static settings, put in place before the logger starts; the
    // consent handler agrees at once, so no question is shown.
    orv::UsageDataStore::SetFolder(usage.wpath());
    orv::UsageDataStore::SetConsentPrompt([](void*) { return true; });
    orv::TellyLogger::Initialize(L"test", nullptr, L"", L"", L"", 0, 0, 0, 0);
    {
        // The commands reach the application's window, which this test does not have: only
        // the record is made.
        c.window->Form().action_Application_Preferences->trigger();
        c.window->Form().action_Edit_Zoom_to_Selected_on_off->trigger();
    }
    // The logger is shut down before the file is read, so that the records of both actions are
    // looked for only when logging is over.
    orv::TellyLogger::UnInitialize();
    orv::UsageDataStore::SetConsentPrompt(nullptr);
    // Points the store back to the shared test environment's folder, since the setting outlasts
    // this test while its own temporary folder does not.
    orv::UsageDataStore::SetFolder(
        QString::fromStdString(svtest::WidgetEnvironment::Get().dir().sub("usage")).toStdWString());
    const std::string text = svtest::ReadText(usage.sub("usage-data.log"));
    EXPECT_NE(text.find("QTK.ActionTriggered\tQTK.ActionTriggered_State"
                        "\tt:QTK.ActionName=action_Application_Preferences"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\tt:QTK.ActionName=action_Edit_Zoom_to_Selected_on_off"),
              std::string::npos);
}

} // namespace model_commands_test
