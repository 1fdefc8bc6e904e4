// Snapshots of a view: one frame rendered at the size asked for in the format the extension
// names, checked with ImageMagick's identify and against the graphics context's own screenshot.
// The graphics context's headers keep this source out of the batched build.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "svcore/images/IImage.h"
#include "svframework/Utils/ColorConversion.h"
#include "svframework/VeskView.h"
#include "svframework/Widgets/ScreenShotDialog.h"
#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace screen_shot_image_test {

using orv::ScreenShotDialog;

// Saves pictures through SaveScreenShotNoUI and judges them by the file on disk, the questions the
// scripted prompt received and the warnings in the log. Each test builds an ImageSetUp inside
// RunIsolated and stops if its view did not get ready. The last argument of the save call is the
// silent flag: with false a problem may lead to a question or message, with true nobody is asked.
// Identify gives format, size and alpha as one string, so a single comparison covers all three.
std::string Identify(const std::string& path) {
    const svtest::ProcessResult r =
        svtest::RunProcess({"identify", "-format", "%m %w %h %A", path});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return r.out;
}

// Members are built in the order declared and the constructor body runs after them, so
// application, directory and view exist before Initialize is called. On the way out the view goes
// before the directory.
struct ImageSetUp {
    ImageSetUp() {
        view.resize(64, 48);
        // GetGC is asked only once Initialize has succeeded. The result is kept in a flag because
        // a fatal gtest assertion cannot be used in a constructor; the tests assert on the flag
        // instead.
        ready = view.Initialize(SV_BIN_DIR L"", 1.0, false) && view.GetGC();
        EXPECT_TRUE(ready);
    }
    fwtest::TestApp& app = fwtest::App(); // before the view
    svtest::TempDir dir{"svsnapimage"};
    orv::VeskView view;
    bool ready = false;
};

TEST(SnapshotImage, TheFormatFollowsTheExtensionAtTheSizeAskedFor) {
    fwtest::RunIsolated([] {
        ImageSetUp f;
        ASSERT_TRUE(f.ready);
        svtest::TempDir& dir = f.dir;
        orv::VeskView& view = f.view;

        struct Case {
            const char* name;
            int width, height;
            const char* identified;
        };
        // All sizes differ from the 64 x 48 view. 40 x 30 shares its 4:3 ratio, while 33 x 17, 20
        // x 20 and 16 x 9 do not, so neither the view's size nor its ratio may leak into the
        // picture.
        const Case cases[] = {
            {"a.jpg", 40, 30, "JPEG 40 30 False"},
            {"b.png", 33, 17, "PNG 33 17 False"},
            {"c.tif", 20, 20, "TIFF 20 20 False"},
            {"d.bmp", 16, 9, "BMP3 16 9 False"},
        };
        svtest::ScopedPrompt prompt; // nothing may be asked
        for (const Case& c : cases) {
            const std::string path = dir.sub(c.name);
            ScreenShotDialog::SaveScreenShotNoUI(&view, c.width, c.height,
                                                 QString::fromStdString(path), false);
            EXPECT_EQ(Identify(path), c.identified) << c.name;
        }
        // The saves were not silent, so an empty list shows that a known extension raises no
        // question.
        EXPECT_TRUE(prompt->requests().empty());
    });
}

// Three rounds use the same path: No, then silent, then Yes. The first two must leave no file, so
// the picture found at the end comes from the last.
TEST(SnapshotImage, AnUnknownExtensionAsksForJpegAndSilenceWritesNothing) {
    fwtest::RunIsolated([] {
        ImageSetUp f;
        ASSERT_TRUE(f.ready);
        svtest::TempDir& dir = f.dir;
        orv::VeskView& view = f.view;

        const std::string path = dir.sub("e.xyz");
        {
            svtest::ScopedPrompt prompt;
            prompt->answerMessage(orv::UiPrompt::No);
            ScreenShotDialog::SaveScreenShotNoUI(&view, 10, 10, QString::fromStdString(path),
                                                 false);
            ASSERT_EQ(prompt->requests().size(), 1u);
            EXPECT_EQ(prompt->requests()[0].title, L"Warning");
            // With No as the default button, confirming without a choice writes nothing.
            EXPECT_EQ(prompt->requests()[0].defaultButton, orv::UiPrompt::No);
            EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
        }
        {
            svtest::ScopedPrompt prompt; // silent: no question, no file
            ScreenShotDialog::SaveScreenShotNoUI(&view, 10, 10, QString::fromStdString(path), true);
            EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
        }
        svtest::ScopedPrompt prompt;
        prompt->answerMessage(orv::UiPrompt::Yes);
        ScreenShotDialog::SaveScreenShotNoUI(&view, 12, 8, QString::fromStdString(path), false);
        // The file keeps its .xyz name but holds JPEG data, at the 12 x 8 asked for.
        EXPECT_EQ(Identify(path), "JPEG 12 8 False");
    });
}

// A picture that is not written says why in the log, also where nobody is asked; a picture
// written logs nothing.
TEST(SnapshotImage, PicturesNotWrittenAreLoggedWithTheReason) {
    fwtest::RunIsolated([] {
        ImageSetUp f;
        ASSERT_TRUE(f.ready);
        // The reason has three meanings: a text must match exactly, null accepts any non-empty
        // reason, and an empty string marks the row whose picture is written. "no folder" is never
        // created, so both saves into it fail.
        const struct {
            const char* name;
            bool silent;
            const char* reason; // what the warning says after the name, null: any reason
        } cases[] = {
            {"e.xyz", true, "there is no image format for the extension \"xyz\""},
            {"no folder/t.png", true, nullptr},
            {"no folder/u.png", false, nullptr},
            {"written.png", true, ""},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string path = f.dir.sub(c.name);
            svtest::ScopedPrompt prompt;
            // Only the row that is not silent shows a message, so only that one gets an answer
            // queued.
            if (!c.silent)
                prompt->answerMessage(orv::UiPrompt::Ok); // "Image could not be saved"
            svtest::LogCapture log;
            ScreenShotDialog::SaveScreenShotNoUI(&f.view, 10, 10, QString::fromStdString(path),
                                                 c.silent);
            const std::vector<std::string> warnings = log.warnings();
            // Tests for the empty string, not for null: the row that succeeds is checked here and
            // skips the failure checks below.
            if (c.reason && !*c.reason) {
                EXPECT_TRUE(warnings.empty()) << ::testing::PrintToString(warnings);
                EXPECT_TRUE(QFile::exists(QString::fromStdString(path)));
                continue;
            }
            EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
            ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(warnings);
            const std::string head = "Snapshot \"" + path + "\" not saved: ";
            EXPECT_EQ(warnings[0].rfind(head, 0), 0u) << warnings[0];
            // The prefix check above does not stop the test, so the warning may be shorter than
            // the prefix. The min keeps the start within the string, as substr throws when it lies
            // past the end.
            if (c.reason)
                EXPECT_EQ(warnings[0].substr(std::min(head.size(), warnings[0].size())), c.reason);
            else
                EXPECT_GT(warnings[0].size(), head.size()) << warnings[0];
            // Nothing left over means the queued answer was used, so the message did appear in the
            // row that is not silent.
            EXPECT_EQ(prompt->pending(), 0u);
        }
    });
}

TEST(SnapshotImage, TheViewportSizeShowsWhatTheContextsScreenshotShows) {
    fwtest::RunIsolated([] {
        ImageSetUp f;
        ASSERT_TRUE(f.ready);
        svtest::TempDir& dir = f.dir;
        orv::VeskView& view = f.view;

        orv::VeskGraphicsContext* gc = view.GetGC();
        const std::string path = dir.sub("view.png");
        // Asking for exactly the context's own size makes the saved picture comparable with its
        // screenshot pixel by pixel, without scaling.
        ScreenShotDialog::SaveScreenShotNoUI(&view, gc->DeviceWidth(), gc->DeviceHeight(),
                                             QString::fromStdString(path), true);
        EXPECT_EQ(Identify(path), "PNG 64 48 False");
        const std::shared_ptr<orv::IImage> shot = gc->screenShot(nullptr);
        ASSERT_TRUE(shot);
        const QImage expected = orv::ColorConversion::ConvertToQImage(shot);
        const QImage saved(QString::fromStdString(path));
        // Has to be fatal: the loops run over the saved picture's size and read the other image at
        // the same coordinates.
        ASSERT_EQ(saved.size(), expected.size());
        // PNG is lossless, so not one pixel may differ. The mask drops the alpha byte of Qt's
        // 0xAARRGGBB value: 0xFF102030 and 0x00102030 count as equal.
        int differing = 0;
        for (int y = 0; y < saved.height(); ++y)
            for (int x = 0; x < saved.width(); ++x)
                if ((saved.pixel(x, y) & 0xFFFFFFu) != (expected.pixel(x, y) & 0xFFFFFFu))
                    ++differing;
        EXPECT_EQ(differing, 0);
    });
}

} // namespace screen_shot_image_test
