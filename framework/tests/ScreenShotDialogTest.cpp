// The snapshot dialog (default names, the size controls and their ratio, the presets kept from
// the last accepted dialog, the typed name's default suffix and overwrite question) and the
// model thumbnail, written once unless forced.

#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <filesystem>

#include "FrameworkTestApp.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/OrvView.h"
#include "svframework/VeskView.h"
#include "svframework/Widgets/ScreenShotDialog.h"
#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

namespace screen_shot_dialog_test {

using orv::ScreenShotDialog;

// Drives the dialog through child widgets found by object name, then reads the outcome from its
// getters, its static presets, the scripted prompt and the disk. The presets are statics that
// outlive a dialog, so each test resets them first and runs inside RunIsolated. The thumbnail
// tests put small subclasses in place of model, document, view and main window.
// UpdateProjectThumbnail then gets from the view to its document, the document's model and that
// model's folder, which lies in a temporary directory.
template <class T> T* Child(const QWidget& parent, const char* name) {
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// App() comes first because Qt widgets need an application object. The 800 x 600 set here is the
// 4:3 ratio from which the sizes expected below are worked out.
void SnapshotSetUp() {
    fwtest::App();
    ScreenShotDialog::s_Width = 800;
    ScreenShotDialog::s_Heigth = 600;
    ScreenShotDialog::s_SetResolution = true;
    ScreenShotDialog::s_KeepAspect = true;
}

TEST(Snapshot, TheDefaultNameCountsOnFromTheFolder) {
    fwtest::RunIsolated([] {
        SnapshotSetUp();
        svtest::TempDir dir{"svsnapshot"};
        (void)dir;

        struct Case {
            std::vector<std::string> files;
            const char* expected;
        };
        // The number follows the highest one present, not the first gap: 7 and 2 give 8. Case is
        // ignored, so SNAPSHOT.JPG takes the plain name. In the last row "(x)" is no number and
        // the .png has another extension, so only snapshot.jpg counts and the result is 1.
        const Case cases[] = {
            {{}, "snapshot.jpg"},
            {{"SNAPSHOT.JPG"}, "snapshot (1).jpg"},
            {{"snapshot (7).jpg", "snapshot (2).jpg", "notes.txt"}, "snapshot (8).jpg"},
            {{"snapshot.jpg", "snapshot (x).jpg", "snapshot (3).png"}, "snapshot (1).jpg"},
        };
        // Gives each case a folder of its own, f0 to f3, so that the files of one case cannot
        // raise the number of the next.
        int n = 0;
        for (const Case& c : cases) {
            const std::string folder = "f" + std::to_string(n++);
            dir.mkdir(folder);
            for (const std::string& file : c.files)
                dir.write(folder + "/" + file, "x");
            // If it did count, every case would get "snapshot (21).jpg".
            dir.mkdir(folder + "/snapshot (20).jpg"); // a folder does not count
            EXPECT_EQ(ScreenShotDialog::DefaultFileName(QString::fromStdString(dir.sub(folder))),
                      QString(c.expected))
                << folder;
        }
    });
}

TEST(Snapshot, TheSizeKeepsItsRatioWhileTheBoxIsTicked) {
    fwtest::RunIsolated([] {
        SnapshotSetUp();
        svtest::TempDir dir{"svsnapshot"};
        (void)dir;

        ScreenShotDialog dialog(nullptr);
        QSpinBox* width = Child<QSpinBox>(dialog, "spinBoxWidth");
        QSpinBox* height = Child<QSpinBox>(dialog, "spinBoxHeight");
        EXPECT_EQ(width->value(), 800);
        EXPECT_EQ(height->value(), 600);
        // With 800:600 kept, 1000 * 600 / 800 gives 750, and 4096 below gives 3072. Both values
        // must lie within the spin boxes' ranges, as QSpinBox clamps what it is given.
        width->setValue(1000);
        EXPECT_EQ(height->value(), 750);
        width->setValue(4096);
        EXPECT_EQ(height->value(), 3072);
        // Unticked, the two boxes are independent: the height goes to 100 while the width stays
        // 4096, then the width goes to 200 while the height stays 100.
        Child<QCheckBox>(dialog, "checkBoxAspectRatio")->setChecked(false);
        height->setValue(100);
        EXPECT_EQ(width->value(), 4096);
        width->setValue(200);
        EXPECT_EQ(height->value(), 100);
        // The ratio is now 200:100, so a height of 50 gives a width of 100. The old 4:3 would have
        // given about 67.
        Child<QCheckBox>(dialog, "checkBoxAspectRatio")->setChecked(true);
        height->setValue(50);
        EXPECT_EQ(width->value(), 100) << "the ratio followed the unchecked edits";

        Child<QRadioButton>(dialog, "radioButtonWindowResolution")->setChecked(true);
        EXPECT_FALSE(width->isEnabled());
        EXPECT_FALSE(height->isEnabled());
        EXPECT_FALSE(Child<QCheckBox>(dialog, "checkBoxAspectRatio")->isEnabled());
        // A disabled button ignores click(), which is why the tests that save call setFileName
        // before they click okButton.
        EXPECT_FALSE(Child<QPushButton>(dialog, "okButton")->isEnabled()) << "no file name";
    });
}

// Three dialogs follow one another, linked only by the static presets: the first is cancelled, the
// second checks that nothing stuck and then saves, the third shows what was saved.
TEST(Snapshot, CancelKeepsThePresetsAndSaveStoresThem) {
    fwtest::RunIsolated([] {
        SnapshotSetUp();
        svtest::TempDir dir{"svsnapshot"};
        (void)dir;

        {
            ScreenShotDialog dialog(nullptr);
            Child<QSpinBox>(dialog, "spinBoxWidth")->setValue(1000);
            Child<QRadioButton>(dialog, "radioButtonWindowResolution")->setChecked(true);
            Child<QPushButton>(dialog, "cancelButton")->click();
        }
        {
            ScreenShotDialog dialog(nullptr);
            // The cancelled dialog had 1000 and window resolution selected. Neither may show up
            // here.
            EXPECT_EQ(dialog.getWidth(), 800u);
            EXPECT_EQ(dialog.getHeight(), 600u);
            EXPECT_TRUE(dialog.isSetResolution());
            // The order matters: the width changes while the ratio is still kept, so the height
            // follows to 750. Unticking first would leave it at 600 and break the last check.
            Child<QSpinBox>(dialog, "spinBoxWidth")->setValue(1000);
            Child<QCheckBox>(dialog, "checkBoxAspectRatio")->setChecked(false);
            // The directory is new and holds no shot.jpg, so no overwrite question comes up and no
            // prompt has to be scripted.
            dialog.setFileName(QString::fromStdString(dir.sub("shot")));
            Child<QPushButton>(dialog, "okButton")->click();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            // A typed name without extension gets ".jpg".
            EXPECT_EQ(dialog.getFileName(), QString::fromStdString(dir.sub("shot.jpg")));
        }
        ScreenShotDialog dialog(nullptr);
        EXPECT_EQ(dialog.getWidth(), 1000u);
        EXPECT_EQ(dialog.getHeight(), 750u);
        EXPECT_FALSE(Child<QCheckBox>(dialog, "checkBoxAspectRatio")->isChecked());
    });
}

TEST(Snapshot, ATypedExistingNameAsksBeforeItIsReplaced) {
    fwtest::RunIsolated([] {
        SnapshotSetUp();
        svtest::TempDir dir{"svsnapshot"};
        (void)dir;

        dir.write("old.png", "x");
        dir.write("dot.", "x");
        ScreenShotDialog dialog(nullptr);
        svtest::ScopedPrompt prompt;
        // The answer is queued before the click because the question is asked while the click is
        // being handled.
        prompt->answerMessage(orv::UiPrompt::No);
        dialog.setFileName(QString::fromStdString(dir.sub("old.png")));
        Child<QPushButton>(dialog, "okButton")->click();
        // Rejected is also the result of a QDialog that has not been closed yet, so this shows
        // only that No did not accept. The same dialog is used again below.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        ASSERT_EQ(prompt->requests().size(), 1u);
        EXPECT_EQ(prompt->requests()[0].title, L"Confirm Save As");
        EXPECT_EQ(prompt->requests()[0].text, svtest::WidenUtf8(dir.sub("old.png")) +
                                                  L" already exists.\nDo you want to replace it?");
        EXPECT_EQ(prompt->requests()[0].defaultButton, orv::UiPrompt::No);
        // A name ending with a dot keeps it.
        prompt->answerMessage(orv::UiPrompt::Yes);
        // The file "dot." exists as well, so this save is answered with Yes. The trailing dot
        // counts as a typed extension and no ".jpg" is added.
        dialog.setFileName(QString::fromStdString(dir.sub("dot.")));
        Child<QPushButton>(dialog, "okButton")->click();
        EXPECT_EQ(dialog.getFileName(), QString::fromStdString(dir.sub("dot.")));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    });
}

// Returns format, width, height and whether there is an alpha channel, as in "PNG 100 100 False".
// A failing exit code is reported, but the output still goes back to the caller's comparison.
std::string Identify(const std::string& path) {
    const svtest::ProcessResult r =
        svtest::RunProcess({"identify", "-format", "%m %w %h %A", path});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return r.out;
}

// ---- the model thumbnail ----

class FolderModel : public orv::ModelCity {
public:
    QString folder;
    QString GetCityDataFolder() const override { return folder; }
};

class ModelDocument : public orv::OrvDocument {
public:
    // City() returns a reference to this pointer, so it has to be a member that lives as long as
    // the document.
    std::shared_ptr<orv::ModelCity> model;
    const std::shared_ptr<orv::ModelCity>& City() const override { return model; }
};

class DocumentView : public orv::OrvView {
public:
    // Not owned. The tests set it back to null before their local document goes away.
    orv::OrvDocument* document = nullptr;
    orv::OrvDocument* Document() const override { return document; }
};

// Takes the place of the application's main window, so that a start page refresh can be counted.
class CountingWindow : public orv::OrvMainWindow {
public:
    void RefreshStartPage() override { ++refreshed; }
    int refreshed = 0;
};

TEST(Snapshot, TheThumbnailIsWrittenOnceUnlessForced) {
    fwtest::RunIsolated([] {
        SnapshotSetUp();
        svtest::TempDir dir{"svsnapshot"};
        (void)dir;

        auto model = std::make_shared<FolderModel>();
        dir.mkdir("m.files");
        model->folder = QString::fromStdString(dir.sub("m.files/"));
        ModelDocument document;
        document.model = model;
        DocumentView view;
        view.document = &document;
        // The view is 64 x 48 but the thumbnail is expected at 100 x 100: its size does not come
        // from the view.
        view.resize(64, 48);
        ASSERT_TRUE(view.Initialize(SV_BIN_DIR L"", 1.0, false));
        CountingWindow window;
        fwtest::TestApp& app = fwtest::App();
        orv::OrvMainWindow* previous = app.window;
        // Swapped in only after the ASSERT above, which leaves the lambda on failure, so that exit
        // has nothing to restore.
        app.window = &window;
        svtest::ScopedPrompt prompt; // the thumbnail never asks
        const std::string path = dir.sub("m.files/Thumbnail.png");

        // Not forced, but there is no thumbnail yet, so it is written and the start page refreshed
        // once.
        ScreenShotDialog::UpdateProjectThumbnail(&view, false);
        EXPECT_EQ(Identify(path), "PNG 100 100 False");
        EXPECT_EQ(window.refreshed, 1);

        // Plain text instead of a picture, so that any write would show. The unforced call must
        // leave both the file and the refresh count alone.
        dir.write("m.files/Thumbnail.png", "kept");
        ScreenShotDialog::UpdateProjectThumbnail(&view, false);
        EXPECT_EQ(svtest::ReadText(path), "kept");
        EXPECT_EQ(window.refreshed, 1);

        ScreenShotDialog::UpdateProjectThumbnail(&view, true);
        EXPECT_EQ(Identify(path), "PNG 100 100 False");
        EXPECT_EQ(window.refreshed, 2);

        // A received model folder with a link in the picture's place, to a file not yet there:
        // nothing is written through it.
        std::filesystem::remove(path);
        std::filesystem::create_symlink(dir.sub("outside.png"), path);
        {
            svtest::LogCapture log;
            // Forced, so an existing thumbnail is not what holds the write back. The refusal is
            // logged as an error, whereas a missing folder gives a warning in the next test.
            ScreenShotDialog::UpdateProjectThumbnail(&view, true);
            EXPECT_EQ(log.errors().size(), 1u);
        }
        EXPECT_FALSE(std::filesystem::exists(dir.sub("outside.png")));
        // is_symlink looks at the link itself, while exists follows it: the link was neither
        // followed nor replaced by a picture.
        EXPECT_TRUE(std::filesystem::is_symlink(path));
        // The window is a local of this lambda, so the application must not keep pointing to it.
        app.window = previous;
        view.document = nullptr;
    });
}

// A thumbnail that cannot be written (the model's folder is gone) says why in the log.
TEST(Snapshot, AThumbnailNotWrittenIsLoggedWithTheReason) {
    fwtest::RunIsolated([] {
        SnapshotSetUp();
        svtest::TempDir dir{"svsnapshot"};
        auto model = std::make_shared<FolderModel>();
        // This folder is never created, which is what makes the write fail.
        model->folder = QString::fromStdString(dir.sub("gone.files/"));
        ModelDocument document;
        document.model = model;
        DocumentView view;
        view.document = &document;
        view.resize(64, 48);
        ASSERT_TRUE(view.Initialize(SV_BIN_DIR L"", 1.0, false));
        svtest::ScopedPrompt prompt; // the thumbnail never asks
        svtest::LogCapture log;
        ScreenShotDialog::UpdateProjectThumbnail(&view, true);
        const std::vector<std::string> warnings = log.warnings();
        ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(warnings);
        // The folder already ends with a slash and another is put before the file name, so the
        // logged path has two.
        const std::string head =
            "Snapshot \"" + dir.sub("gone.files//Thumbnail.png") + "\" not saved: ";
        // rfind with position 0 matches only at the start, so this is a prefix test. The next
        // check wants some reason after the prefix without fixing its wording.
        EXPECT_EQ(warnings[0].rfind(head, 0), 0u) << warnings[0];
        EXPECT_GT(warnings[0].size(), head.size());
        view.document = nullptr;
    });
}

} // namespace screen_shot_dialog_test
