// The video export dialog, the Windows Media properties dialog and entry, and the proposed file
// names, driven through their widgets and the scripted prompt.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "Vesk/Textures.h"
#include "svframework/Widgets/Video/VideoExportController.h"
#include "svframework/Widgets/Video/VideoExportDialog.h"
#include "svframework/Widgets/Video/VideoExporter.h"
#include "svframework/Widgets/Video/WMVDetails.h"
#include "svframework/Widgets/Video/WMVPropertiesDialog.h"
#include "svtest/Process.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

namespace video_export_dialog_test {

using orv::VideoExportDialog;
using orv::VideoExporter;
using orv::WMVDetails;
using orv::WMVPropertiesDialog;
using Encoders = std::vector<VideoExporter::Encoder>;

// The order matters: uncompressed AVI is index 0 and Windows Media is index 1, and the cases below
// choose entries by those numbers. Each call creates new details objects, so settings changed on
// one list do not show in another.
Encoders TwoEncoders() {
    return {VideoExporter::Encoder(L"uncompressed video", L"avi",
                                   std::make_shared<VideoExporter::Encoder::EncoderDetails>()),
            VideoExporter::Encoder(L"Windows Media Video", L"wmv", std::make_shared<WMVDetails>())};
}

// Finds a widget by type and object name, so renaming a widget in a form breaks the cases that use
// it. A miss is recorded with EXPECT, because ASSERT cannot be used in a function that returns a
// value; the caller then gets null and will crash if it uses it.
template <class T> T* Child(QObject* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Every case starts from the values of a new process.
class ExportDialog : public ::testing::Test {
protected:
    // Accepted values are kept in static members that outlive the dialog and the test, so they
    // must be reset here or one case would seed the next. The application has to exist before a
    // case builds its first widget.
    void SetUp() override {
        fwtest::App();
        VideoExportDialog::s_SelectedEncoder = 0;
        VideoExportDialog::s_FrameRate = 25.0;
        VideoExportDialog::s_VideoWidth = 800;
        VideoExportDialog::s_VideoHeigth = 600;
        VideoExportDialog::s_SetResolution = true;
        VideoExportDialog::s_KeepAspect = true;
        // This static is in kilobits, while getBitRate and WMVDetails::bitRate count bits: 1500
        // here matches 1500000 there.
        WMVPropertiesDialog::s_BitRate = 1500;
        WMVPropertiesDialog::s_SelectedEncoder = 0;
    }
    static QSpinBox* Width(QDialog& d) { return Child<QSpinBox>(&d, "spinBoxWidth"); }
    static QSpinBox* Height(QDialog& d) { return Child<QSpinBox>(&d, "spinBoxHeight"); }
    // Both dialogs name their accepting button okButton and their list comboBoxEncoder, so these
    // helpers take a plain QDialog and also serve the Windows Media cases.
    static QPushButton* Record(QDialog& d) { return Child<QPushButton>(&d, "okButton"); }
    static QComboBox* Combo(QDialog& d) { return Child<QComboBox>(&d, "comboBoxEncoder"); }
    static QCheckBox* Lock(QDialog& d) { return Child<QCheckBox>(&d, "checkBoxAspectRatio"); }

    svtest::TempDir dir{"video-dialog"};
    Encoders encoders = TwoEncoders();
};

TEST_F(ExportDialog, FirstUseShowsTheDefaultsAndTheForm) {
    VideoExportDialog dialog(encoders, nullptr);
    EXPECT_EQ(dialog.objectName(), "VideoExportDialogClass");
    EXPECT_EQ(dialog.windowTitle(), "Export Flythread sequences");
    EXPECT_EQ(dialog.getSelectedEncoder(), 0u);
    EXPECT_EQ(dialog.getFrameRate(), 25.0);
    EXPECT_EQ(dialog.getVideoWidth(), 800u);
    EXPECT_EQ(dialog.getVideoHeight(), 600u);
    EXPECT_TRUE(dialog.isSetResolution());
    EXPECT_FALSE(Child<QRadioButton>(&dialog, "radioButtonWindowResolution")->isChecked());
    EXPECT_TRUE(Lock(dialog)->isChecked());
    EXPECT_EQ(Combo(dialog)->count(), 2);
    EXPECT_EQ(Combo(dialog)->itemText(1), "Windows Media Video");
    // The ampersand is Qt's mark for the keyboard mnemonic and is part of the text.
    EXPECT_EQ(Record(dialog)->text(), "&Record");
    // The viewport's size leaves the own size greyed.
    Child<QRadioButton>(&dialog, "radioButtonWindowResolution")->setChecked(true);
    EXPECT_FALSE(Width(dialog)->isEnabled());
    EXPECT_FALSE(Lock(dialog)->isEnabled());
    // The dialog is never shown, so isVisible would be false for every child. isHidden tells
    // whether this label itself is hidden.
    EXPECT_TRUE(Child<QWidget>(&dialog, "labelWarning_FileName")->isHidden());
}

// Three dialogs in a row: the first is accepted with 1280 x 720 at 30, the second starts from
// those values, changes the width and is cancelled, and the third must still show 1280.
TEST_F(ExportDialog, AcceptedValuesOpenTheNextDialogAndCancelledOnesDoNot) {
    {
        VideoExportDialog dialog(encoders, nullptr);
        dialog.setFileName(QString::fromStdString(dir.sub("a.avi")));
        // The lock has to go first. With it on, a width of 1280 would pull the height to 960, and
        // a height of 720 would then pull the width back to 960.
        Lock(dialog)->setChecked(false);
        Width(dialog)->setValue(1280);
        Height(dialog)->setValue(720);
        Child<QDoubleSpinBox>(&dialog, "doubleSpinBoxFrameRate")->setValue(30.0);
        // The button is clicked without running the dialog's event loop; accept and reject set
        // result() all the same. The named file does not exist, so no overwrite question comes up.
        Record(dialog)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    {
        VideoExportDialog dialog(encoders, nullptr);
        EXPECT_EQ(dialog.getVideoWidth(), 1280u);
        EXPECT_EQ(dialog.getVideoHeight(), 720u);
        EXPECT_EQ(dialog.getFrameRate(), 30.0);
        EXPECT_FALSE(Lock(dialog)->isChecked());
        Width(dialog)->setValue(640);
        Child<QPushButton>(&dialog, "cancelButton")->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    VideoExportDialog dialog(encoders, nullptr);
    EXPECT_EQ(dialog.getVideoWidth(), 1280u);
}

// Index 5 with two entries stands for a stored choice that the current list no longer offers.
TEST_F(ExportDialog, AStoredIndexBeyondTheListSelectsTheFirst) {
    VideoExportDialog::s_SelectedEncoder = 5;
    VideoExportDialog dialog(encoders, nullptr);
    EXPECT_EQ(dialog.getSelectedEncoder(), 0u);
}

TEST_F(ExportDialog, TheLockKeepsTheRatioOfTheLastUnlockedSize) {
    {
        VideoExportDialog dialog(encoders, nullptr);
        // 800 x 600 is the size the ratio comes from, so a width of 1000 gives 1000 * 600 / 800 =
        // 750.
        Width(dialog)->setValue(1000);
        EXPECT_EQ(dialog.getVideoHeight(), 750u);
        // The lock works in both directions: 601 * 800 / 600 is 801.33, which becomes 801.
        Height(dialog)->setValue(601);
        EXPECT_EQ(dialog.getVideoWidth(), 801u);
    }
    // The dialog before was destroyed without Record, so nothing was stored and this one starts
    // again at 800 x 600.
    VideoExportDialog dialog(encoders, nullptr);
    Lock(dialog)->setChecked(false);
    Width(dialog)->setValue(1024);
    Height(dialog)->setValue(512);
    // With the lock off, the new height must leave the width alone.
    EXPECT_EQ(dialog.getVideoWidth(), 1024u);
    // Locking again takes 1024 x 512 as the new ratio of 2 to 1, so a width of 800 gives 400
    // rather than the 600 of the first size.
    Lock(dialog)->setChecked(true);
    Width(dialog)->setValue(800);
    EXPECT_EQ(dialog.getVideoHeight(), 400u);
}

// The four names cover an extension that is replaced, one that is added, one that differs only in
// case and is rewritten in lower case, and one that already fits.
TEST_F(ExportDialog, ChoosingAnEncoderGivesTheNameItsExtension) {
    const struct {
        const char* before;
        const char* after;
    } cases[] = {{"movie.avi", "movie.wmv"},
                 {"movie", "movie.wmv"},
                 {"movie.WMV", "movie.wmv"},
                 {"movie.wmv", "movie.wmv"}};
    for (const auto& c : cases) {
        // Each name needs a new dialog at index 0: a combo box signals only a change of index, so
        // choosing 1 a second time would do nothing.
        VideoExportDialog dialog(encoders, nullptr);
        dialog.setFileName(QString::fromLatin1(c.before));
        Combo(dialog)->setCurrentIndex(1);
        EXPECT_EQ(dialog.getFileName().toStdString(), c.after) << c.before;
    }
}

// Only a name without a dot gets the extension of the selected encoder, here avi. "movie." already
// has its dot and is accepted as typed.
TEST_F(ExportDialog, RecordCompletesATypedNameWithoutADot) {
    const struct {
        std::string typed;
        std::string accepted;
    } cases[] = {{dir.sub("movie"), dir.sub("movie.avi")},
                 {dir.sub("movie."), dir.sub("movie.")},
                 {dir.sub("clip.avi"), dir.sub("clip.avi")}};
    for (const auto& c : cases) {
        VideoExportDialog dialog(encoders, nullptr);
        dialog.setFileName(QString::fromStdString(c.typed));
        Record(dialog)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.typed;
        EXPECT_EQ(dialog.getFileName().toStdString(), c.accepted);
    }
}

TEST_F(ExportDialog, TypedExistingNamesAreAskedAboutAndChosenOnesAreNot) {
    const std::string existing = dir.sub("old.avi");
    ASSERT_TRUE(svtest::WriteText(existing, "x"));
    const QString name = QString::fromStdString(existing);
    {
        svtest::ScopedPrompt prompt;
        // Answers are queued before the click that uses them, because the question is asked and
        // answered inside click().
        prompt->answerMessage(orv::UiPrompt::No);
        VideoExportDialog dialog(encoders, nullptr);
        dialog.setFileName(name);
        Width(dialog)->setValue(400);
        Record(dialog)->click();
        // Rejected is also what result() holds while a dialog has not been closed, so this shows
        // only that the click did not accept.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(VideoExportDialog::s_VideoWidth, 800u) << "nothing stored";
        const auto requests = prompt->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].title, L"Confirm Save As");
        EXPECT_EQ(requests[0].text, name.toStdWString() + L" already exists.\nDo you want to "
                                                          L"replace it?");
        EXPECT_EQ(requests[0].buttons, orv::UiPrompt::Yes | orv::UiPrompt::No);
        EXPECT_EQ(requests[0].defaultButton, orv::UiPrompt::No);
        // The same dialog is used again: after No it keeps its values, and a second click asks the
        // question anew. Only with Yes does the width of 400 reach the static.
        prompt->answerMessage(orv::UiPrompt::Yes);
        Record(dialog)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(VideoExportDialog::s_VideoWidth, 400u);
    }
    svtest::ScopedPrompt prompt;
    // The scripted file dialog returns the existing file. A name picked there is not asked about
    // again on Record, so the file dialog stays the only request.
    prompt->answerFile(orv::UiPrompt::Kind::SaveFile, {svtest::WidenUtf8(existing)});
    VideoExportDialog dialog(encoders, nullptr);
    dialog.setFileName(QString::fromStdString(dir.sub("start.avi")));
    Child<QToolButton>(&dialog, "toolButtonFileName")->click();
    EXPECT_EQ(dialog.getFileName(), name);
    Record(dialog)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const auto requests = prompt->requests();
    ASSERT_EQ(requests.size(), 1u) << "only the file dialog";
    EXPECT_EQ(requests[0].title, L"Select video file");
    EXPECT_EQ(requests[0].filter, L"Video files (*.avi);;All files (*.*)");
    // The file dialog is opened with the name that was in the field before the choice.
    EXPECT_EQ(requests[0].text, QString::fromStdString(dir.sub("start.avi")).toStdWString());
}

TEST_F(ExportDialog, AnEmptyNameOrListLeavesNothingToRecord) {
    {
        VideoExportDialog dialog(encoders, nullptr);
        EXPECT_FALSE(Record(dialog)->isEnabled());
        dialog.setFileName("a.avi");
        EXPECT_TRUE(Record(dialog)->isEnabled());
        dialog.setFileName("");
        EXPECT_FALSE(Record(dialog)->isEnabled());
    }
    const Encoders none;
    VideoExportDialog dialog(none, nullptr);
    dialog.setFileName("a.avi");
    EXPECT_EQ(Combo(dialog)->count(), 0);
    EXPECT_FALSE(Record(dialog)->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(&dialog, "pushButtonProperties")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(&dialog, "cancelButton")->isEnabled());
    // click() does nothing on a disabled button, so the dialog cannot be accepted this way either.
    Record(dialog)->click();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

// The button follows the selected entry: the plain EncoderDetails at index 0 leaves it disabled,
// and WMVDetails at index 1 enables it.
TEST_F(ExportDialog, OnlyTheWindowsMediaEntryHasProperties) {
    VideoExportDialog dialog(encoders, nullptr);
    QPushButton* properties = Child<QPushButton>(&dialog, "pushButtonProperties");
    EXPECT_FALSE(properties->isEnabled());
    Combo(dialog)->setCurrentIndex(1);
    EXPECT_TRUE(properties->isEnabled());
    // The button opens the entry's own dialog.
    svtest::ScopedPrompt prompt;
    prompt->answerDialog(QDialog::Rejected);
    properties->click();
    ASSERT_EQ(prompt->requests().size(), 1u);
    EXPECT_EQ(prompt->requests()[0].className, "orv::WMVPropertiesDialog");
}

// ---- the Windows Media properties ----

class PropertiesDialog : public ExportDialog {
protected:
    // The box holds kilobits per second; the dialog's getters and setters convert to and from
    // bits.
    static QSpinBox* Rate(QDialog& d) { return Child<QSpinBox>(&d, "spinBoxBitRate"); }
};

TEST_F(PropertiesDialog, TheStoredCodecIsPreselectedWhileAddingAndTheCallersChoiceFollows) {
    // The stored codec must be set before the entries are added, since addEncoder selects an entry
    // when its index matches. A later setSelectedEncoder overrides that choice.
    WMVPropertiesDialog::s_SelectedEncoder = 1;
    WMVPropertiesDialog dialog(nullptr);
    EXPECT_EQ(dialog.objectName(), "WMVPropertiesDialogClass");
    EXPECT_EQ(dialog.windowTitle(), "WMV Video Properties");
    EXPECT_FALSE(Record(dialog)->isEnabled()) << "no entry yet";
    dialog.addEncoder("first", 0);
    dialog.addEncoder("second", 1);
    EXPECT_EQ(Combo(dialog)->currentIndex(), 1);
    EXPECT_EQ(dialog.getSelectedEncoder(), 1u);
    dialog.setSelectedEncoder(0);
    EXPECT_EQ(Combo(dialog)->currentIndex(), 0);
    EXPECT_TRUE(Record(dialog)->isEnabled());
}

TEST_F(PropertiesDialog, TheOnlyEntryIsTheFallbackAndAcceptingStoresItsIndex) {
    WMVPropertiesDialog dialog(nullptr);
    dialog.addEncoder("second", 1);
    // Codec 0 is not in the list, so the request leaves the only row selected. The row is 0 but
    // getSelectedEncoder gives the codec index 1, and that index, not the row, is what Record
    // stores. The two differ whenever a codec is left out of the list.
    dialog.setSelectedEncoder(0);
    EXPECT_EQ(Combo(dialog)->currentIndex(), 0);
    EXPECT_EQ(dialog.getSelectedEncoder(), 1u);
    Record(dialog)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(WMVPropertiesDialog::s_SelectedEncoder, 1u);
}

TEST_F(PropertiesDialog, TheFieldShowsKilobitsAndTheInterfaceBits) {
    WMVPropertiesDialog dialog(nullptr);
    EXPECT_EQ(Rate(dialog)->value(), 1500);
    EXPECT_EQ(Rate(dialog)->suffix(), " kBit/sec");
    dialog.setBitRate(1500000);
    EXPECT_EQ(Rate(dialog)->value(), 1500);
    Rate(dialog)->setValue(2500);
    EXPECT_EQ(dialog.getBitRate(), 2500000);
    // 999 bits are less than one kilobit, yet the field shows 1 and not 0.
    dialog.setBitRate(999);
    EXPECT_EQ(Rate(dialog)->value(), 1);
    // Record stays disabled while the list is empty, so one entry is needed before the click below
    // can accept.
    dialog.addEncoder("first", 0);
    Rate(dialog)->setValue(3000);
    Record(dialog)->click();
    EXPECT_EQ(WMVPropertiesDialog::s_BitRate, 3000);
    WMVPropertiesDialog next(nullptr);
    EXPECT_EQ(Rate(next)->value(), 3000);
}

TEST_F(PropertiesDialog, TheEntryListsItsCodecsAndKeepsItsValuesWhenCancelled) {
    WMVDetails details;
    // The expected list of names holds only if both codecs can be used here, so a lack of either
    // stops the case at once.
    ASSERT_TRUE(WMVDetails::IsCodecAvailable(0));
    ASSERT_TRUE(WMVDetails::IsCodecAvailable(1));
    EXPECT_TRUE(details.hasPropertyPage());
    EXPECT_EQ(details.codecName(), "wmv2");
    EXPECT_EQ(std::string(details.muxer()), "asf");
    svtest::ScopedPrompt prompt;
    QStringList names;
    int shownRate = 0;
    // The callback works on the open dialog before the scripted result closes it. It types 900 and
    // the dialog is then rejected, so the entry must still hold 1500000 afterwards.
    prompt->answerDialog(QDialog::Rejected, [&](void* widget, const std::string&) {
        auto* d = static_cast<WMVPropertiesDialog*>(widget);
        for (int i = 0; i < Combo(*d)->count(); ++i)
            names << Combo(*d)->itemText(i);
        shownRate = Rate(*d)->value();
        Rate(*d)->setValue(900);
    });
    details.doPropertyPage(nullptr);
    EXPECT_EQ(names, QStringList({"Windows Media Video 8", "Windows Media Video 7"}));
    EXPECT_EQ(shownRate, 1500);
    EXPECT_EQ(details.bitRate, 1500000);
    EXPECT_EQ(details.selectedEncoder, 0u);

    // The same edit, now accepted: 900 kilobits become 900000 bits, and row 1 becomes codec 1,
    // which codecName follows.
    prompt->answerDialog(QDialog::Accepted, [&](void* widget, const std::string&) {
        auto* d = static_cast<WMVPropertiesDialog*>(widget);
        Combo(*d)->setCurrentIndex(1);
        Rate(*d)->setValue(900);
    });
    details.doPropertyPage(nullptr);
    EXPECT_EQ(details.bitRate, 900000);
    EXPECT_EQ(details.selectedEncoder, 1u);
    EXPECT_EQ(details.codecName(), "wmv1");
    EXPECT_EQ(prompt->requests().size(), 2u);
}

TEST_F(PropertiesDialog, TheCodecsAreSurveyedOncePerProcess) {
    WMVDetails first;
    WMVDetails second;
    // The count stays at 1 although the fixture's own encoder list has already created another
    // WMVDetails besides these two.
    EXPECT_EQ(WMVDetails::SurveyCount(), 1);
    EXPECT_EQ(second.sizeAlignment, 4);
    EXPECT_FALSE(second.probeSizes);
    EXPECT_EQ(second.bitRate, 1500000);
    // The index is the one selectedEncoder uses, so 0 is WMV2 here and "wmv2" in codecName.
    EXPECT_STREQ(WMVDetails::CodecFourCC(0), "WMV2");
    EXPECT_STREQ(WMVDetails::CodecFourCC(1), "WMV1");
}

TEST_F(PropertiesDialog, ConfigureOpensTheCodecAtTheFittedSize) {
    WMVDetails details;
    EXPECT_TRUE(details.configure(320, 240, 40));
    EXPECT_TRUE(details.configure(1000, 560, 33));
    // A width of zero is refused, and so is codec 2 below, as the entries go by index 0 and 1.
    EXPECT_FALSE(details.configure(0, 240, 40));
    details.selectedEncoder = 2;
    EXPECT_FALSE(details.configure(320, 240, 40));
}

TEST_F(PropertiesDialog, TheFullListHasWindowsMediaSecond) {
    VideoExporter full;
    // The size is asserted first because [1] on a shorter list would be out of range. More entries
    // may follow; only the second place is fixed.
    ASSERT_GE(full.getAvailableEncoders().size(), 2u);
    EXPECT_EQ(full.getAvailableEncoders()[1].getName(), L"Windows Media Video");
    EXPECT_EQ(full.getAvailableEncoders()[1].getDefaultExtension(), L"wmv");
}

// A Windows Media recording through the entry: an ASF file of WMV2 packets 33 ms apart at 30
// frames per second, a key frame at least every five seconds and about the chosen bit rate.
TEST(VideoWindowsMediaRecording, PacketsKeyFramesAndBitRateFollowTheSettings) {
    svtest::TempDir dir("video-wmv");
    VideoExporter exporter(std::vector<std::string>{}, VideoExporter::Timing(), true);
    ASSERT_EQ(exporter.getAvailableEncoders().size(), 2u);
    const VideoExporter::Encoder& wmv = exporter.getAvailableEncoders()[1];
    // The cast relies on entry 1 being Windows Media. The rate is set on the details object the
    // entry itself holds, before the recording starts, so the recording uses it.
    auto* details = static_cast<WMVDetails*>(wmv.getDetails().get());
    details->bitRate = 400000;
    // 200 frames of 33 ms last 6.6 seconds, longer than the five-second limit between key frames,
    // so at least a second key frame must appear.
    constexpr int kW = 160, kH = 120, kFrames = 200;
    // Pictures with detail that moves, so that every frame costs bits.
    std::mt19937 random(7);
    // Two frames' worth of noise, 38400 bytes, from a fixed seed, so each run encodes the same
    // pictures.
    std::vector<std::uint8_t> noise(std::size_t(kW) * kH * 2);
    for (auto& v : noise)
        v = std::uint8_t(random());
    ASSERT_TRUE(exporter.startOfflineRecording(kW, kH, &wmv, dir.wsub("clip.wmv"), 30.0));
    for (int i = 0; i < kFrames; ++i) {
        std::vector<std::uint8_t> rgba(std::size_t(kW) * kH * 4);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                std::uint8_t* p = &rgba[(std::size_t(y) * kW + x) * 4];
                // The noise moves by 3 bytes per frame. The highest index is 19199 + 199 * 3 =
                // 19796, so the window stays within the buffer.
                const std::uint8_t n =
                    noise[(std::size_t(y) * kW + x + std::size_t(i) * 3) % noise.size()];
                // Gradient and noise are halved so that their sum fits a byte: at most 126 + 127 =
                // 253.
                p[0] = std::uint8_t(x * 255 / kW / 2 + n / 2);
                // Green rises by 4 per frame and wraps in the cast, so it repeats after 64 frames.
                p[1] = std::uint8_t(y * 255 / kH / 2 + (i * 4));
                p[2] = n;
                p[3] = 255;
            }
        Vesk::Objects::AutoPtr<Vesk::Devices::ASimpleTexture> texture(
            new Vesk::Devices::ASimpleTexture(unsigned(kW), unsigned(kH), 1, 46, 1,
                                              Vesk::Devices::eTexture2D, rgba.data(), 1));
        Vesk::Objects::AutoPtr<Vesk::Devices::IMappableRaster> raster = texture->SubRaster(0, 0);
        ASSERT_TRUE(exporter.sendRaster(raster.Get())) << i;
    }
    // Recording has to be stopped before ffprobe reads the file, so that the file is complete.
    ASSERT_TRUE(exporter.stopRecording());
    const std::string file = dir.sub("clip.wmv");
    EXPECT_EQ(svtest::RunProcess({"ffprobe", "-v", "error", "-show_entries",
                                  "format=format_name:stream=codec_name,codec_tag_string", "-of",
                                  "default=noprint_wrappers=1", file})
                  .out,
              "codec_name=wmv2\ncodec_tag_string=WMV2\nformat_name=asf\n");
    std::istringstream packets(
        svtest::RunProcess({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "packet=pts,size,flags", "-of", "csv=p=0", file})
            .out);
    std::vector<long> pts, keys;
    long bytes = 0;
    for (std::string line; std::getline(packets, line);) {
        long t = 0, size = 0;
        char flags[8] = {};
        // %7s leaves room for the terminator in the 8 characters. Lines without all three fields
        // are skipped, and the packet count below shows whether one was lost.
        if (std::sscanf(line.c_str(), "%ld,%ld,%7s", &t, &size, flags) != 3)
            continue;
        pts.push_back(t);
        bytes += size;
        // ffprobe puts K first in the flags of a key frame.
        if (flags[0] == 'K')
            keys.push_back(t);
    }
    ASSERT_EQ(pts.size(), std::size_t(kFrames));
    for (std::size_t i = 1; i < pts.size(); ++i)
        EXPECT_EQ(pts[i] - pts[i - 1], 33) << i;
    ASSERT_GE(keys.size(), 2u);
    EXPECT_EQ(keys.front(), pts.front());
    for (std::size_t i = 1; i < keys.size(); ++i)
        EXPECT_LE(keys[i] - keys[i - 1], 5000);
    // The loop compares neighbouring key frames only; this covers the stretch from the last one to
    // the end, including the 33 ms of the last frame.
    EXPECT_LE(pts.back() + 33 - keys.back(), 5000);
    const double seconds = double(kFrames) * 0.033;
    const double bitsPerSecond = double(bytes) * 8.0 / seconds;
    // The rate control is only approximate: with 35 percent either way, 260000 to 540000 bits per
    // second pass. The exact rate would be 330000 bytes over 6.6 seconds.
    EXPECT_NEAR(bitsPerSecond, 400000.0, 400000.0 * 0.35);
}

// ---- proposed names ----

TEST(VideoFileProposal, NumbersFollowTheHighestFoundIgnoringCase) {
    fwtest::App();
    // A plain "video" counts as number 0, so the next is (1). Gaps are not filled: (7) alone leads
    // to (8). A suffix that is not a number is ignored, and so are files with another extension,
    // which is why "video (5).avi" has no effect on the wmv name.
    const struct {
        std::vector<std::string> files;
        const char* ext;
        const char* proposed;
    } cases[] = {
        {{}, "avi", "video.avi"},
        {{"video.avi"}, "avi", "video (1).avi"},
        {{"video (7).avi"}, "avi", "video (8).avi"},
        {{"video.avi", "video (7).avi"}, "avi", "video (8).avi"},
        {{"video.wmv", "video (3).wmv"}, "wmv", "video (4).wmv"},
        {{"Video (2).WMV"}, "wmv", "video (3).wmv"},
        {{"video (x).avi"}, "avi", "video.avi"},
        {{"video.wmv", "video (5).avi"}, "wmv", "video (1).wmv"},
    };
    for (const auto& c : cases) {
        // A folder of its own for each case keeps the files of earlier cases out of the numbering.
        svtest::TempDir dir("video-names");
        for (const std::string& f : c.files)
            ASSERT_TRUE(svtest::WriteText(dir.sub(f), "x"));
        // The result is the bare file name without the folder.
        EXPECT_EQ(orv::VideoExportController::ProposedFileName(QString::fromStdString(dir.path()),
                                                               QString::fromLatin1(c.ext))
                      .toStdString(),
                  c.proposed)
            << (c.files.empty() ? "" : c.files.back());
    }
}

TEST(VideoErrorTexts, EveryCodeHasItsMessage) {
    fwtest::App();
    using C = orv::VideoExportController;
    EXPECT_EQ(C::DecodeVideoExporterErrorCode(0), "No error");
    EXPECT_EQ(C::DecodeVideoExporterErrorCode(2), "Cannot open video file for writing.");
    EXPECT_EQ(C::DecodeVideoExporterErrorCode(6),
              "Internal error: timeout while receiving video frame for encoding");
    // Codes 2 and 8 share one text, so the message alone does not tell them apart.
    EXPECT_EQ(C::DecodeVideoExporterErrorCode(8), "Cannot open video file for writing.");
    EXPECT_EQ(C::DecodeVideoExporterErrorCode(11),
              "Internal error during stopping video encoding.");
    // Numbers outside the known codes, above or below, give an empty string.
    EXPECT_EQ(C::DecodeVideoExporterErrorCode(12), "");
    EXPECT_EQ(C::DecodeVideoExporterErrorCode(-1), "");
}

} // namespace video_export_dialog_test
