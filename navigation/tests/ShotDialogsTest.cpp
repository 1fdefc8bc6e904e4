/*
 * Drives the shot dialog and the path duration dialog through their widgets and checks what
 * reaches the shots, and the reverse. The fixture links a storyboard and an editor to each other
 * and to a fake camera source and renderer; Add() builds a sequence and Edit() opens one of its
 * shots. Values go from the shot to the controls on opening, and back on Apply(), Accept(), the
 * Close button or, for some controls, the edit itself. Where the program would stop to ask the
 * user, a scoped prompt supplies the answer and keeps the request for checking. The last test uses
 * the duration dialog alone.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

#include "StoryboardSupport.h"
#include "svcore/coordsys/UnitConverter.h"
#include "svnavui/ChangePathDurationDialog.h"
#include "svnavui/ChangePathDurationDialogForm.h"
#include "svnavui/OrvShotEditor.h"
#include "svnavui/ShotPropertiesDialog.h"
#include "svtest/ScriptedPrompt.h"

namespace shot_dialogs_test {

using namespace Orbitra;

namespace {

// A storyboard whose shots are edited in the application's dialog, on an offscreen screen.
class ShotDialogs : public ::testing::Test {
protected:
    // The editor is handed the renderer while the members are being built, so renderer has to stay
    // declared before editor.
    ShotDialogs() : editor(nullptr, &renderer) {
        navtest::App();
        ApplicationParameters& p = ops.GetApplicationParameters();
        p.worldUp = p.localUp = Vector3(0, 0, 1);
        p.worldFront = p.localFront = Vector3(0, 1, 0);
        // The camera stands on the -y side and looks along +y, in agreement with the front vectors
        // above.
        ops.appCamera = navtest::MakeCamera(Vector3(0, -10, 0), Vector3(0, 0, 0), Vector3(0, 0, 1));
        storyboard.SetCameraOperations(&ops);
        storyboard.SetRenderer(&renderer);
        storyboard.SetShotEditor(&editor);
        // Storyboard and editor refer to each other; both links are in place before Initialize()
        // runs.
        editor.SetStoryboard(&storyboard);
        storyboard.Resize(800, 600);
        storyboard.Initialize();
    }
    ~ShotDialogs() override {
        // Shutting down and unlinking happen here, while both objects still exist. The members are
        // destroyed after this body, storyboard first because it is declared last.
        storyboard.Shutdown();
        storyboard.SetShotEditor(nullptr);
    }

    // A sequence of n still shots (of the given type when set) added to the story.
    Sequence* Add(int n, int type = -1, int sequenceType = 0) {
        // The sequence and its shots are handed on as raw pointers, to the storyboard and the
        // sequence, and nothing in these tests deletes them.
        auto* sequence = new Sequence;
        sequence->name = L"Walk-through";
        sequence->type = sequenceType;
        for (int i = 0; i < n; ++i) {
            ShotData* shot = navtest::StillShot(i, 3.0, FadeFromBlack);
            shot->name = L"shot " + std::to_wstring(i + 1);
            // The default of -1 keeps the type that StillShot() gave the shot.
            if (type >= 0)
                shot->type = type;
            sequence->AddShot(shot);
        }
        // The path is computed from the shots, so it is rebuilt after the last one is added. Tests
        // that change durations or speed controls directly and rely on the path's timing call it
        // again.
        if (sequenceType == 1)
            sequence->RebuildCameraPath();
        storyboard.AddSequence(sequence);
        return sequence;
    }
    // Edits the shot in the shown dialog.
    ShotPropertiesDialog* Edit(Sequence* sequence, ShotData* shot) {
        // The shot is set before the dialog is shown, so it opens on that shot's values. The
        // returned dialog is the editor's; callers do not delete it.
        editor.SetShot(sequence, shot, false, false);
        editor.Show(true);
        return editor.Dialog();
    }

    navtest::FakeCameraOperations ops;
    navtest::FakeRenderer renderer;
    OrvShotEditor editor;
    Storyboard storyboard;
};

} // namespace

TEST_F(ShotDialogs, TrackRightStoresKindAndDistanceAndLoadsBack) {
    Sequence* sequence = Add(1);
    ShotData* shot = sequence->FirstShot();
    ShotPropertiesDialog* d = Edit(sequence, shot);
    ASSERT_NE(d, nullptr);
    d->shotKindCombo()->setCurrentIndex(0);
    d->motionCombo()->setCurrentIndex(3); // "Track right"
    d->distanceBox()->setValue(25.0);
    // Close keeps the edits: the shot is expected to hold them once the dialog is hidden.
    d->buttonBox()->buttons().front()->click(); // Close
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(shot->type, ShotTrackRight);
    EXPECT_EQ(shot->leftRightDistance, 25.0);
    EXPECT_EQ(shot->inOutDistance, 0.0);

    // Puts wrong values into the controls, with the combo box kept from announcing its change.
    // TransferData(false) then loads from the shot to the dialog, so index 3 and 25.0 can only
    // have come back from the shot.
    d->motionCombo()->blockSignals(true);
    d->motionCombo()->setCurrentIndex(0);
    d->distanceBox()->setValue(1.0);
    d->motionCombo()->blockSignals(false);
    ASSERT_TRUE(editor.TransferData(false));
    EXPECT_EQ(d->motionCombo()->currentIndex(), 3);
    EXPECT_EQ(d->distanceBox()->value(), 25.0);
    EXPECT_EQ(d->motionCombo()->currentText(), "Track right");
}

TEST_F(ShotDialogs, CraneSideDistanceLoadsAsDirectionAndBox) {
    struct Case {
        double side;
        double shown;
        int direction;
        bool checked;
    };
    // The sign of the stored distance becomes the direction and the box shows the size: -4.0 gives
    // 4.0 with direction 0, and 4.0 gives 4.0 with direction 1. Zero clears the check mark and
    // disables the box.
    for (const Case c :
         {Case{-4.0, 4.0, 0, true}, Case{4.0, 4.0, 1, true}, Case{0.0, 0.0, 0, false}}) {
        Sequence* sequence = Add(1, ShotCraneUp);
        ShotData* shot = sequence->FirstShot();
        shot->upDownDistance = 6.0;
        shot->inOutDistance = 3.0;
        shot->leftRightDistance = c.side;
        ShotPropertiesDialog* d = Edit(sequence, shot);
        EXPECT_EQ(d->distance3Box()->value(), c.shown) << c.side;
        EXPECT_EQ(d->distance3Direction(), c.direction) << c.side;
        EXPECT_EQ(d->wantDistance3(), c.checked) << c.side;
        EXPECT_EQ(d->distance3Box()->isEnabled(), c.checked) << c.side;
        // And back unchanged.
        editor.Apply();
        // The sign has to be put back from the direction here, since the box holds 4.0 for both
        // -4.0 and 4.0.
        EXPECT_EQ(shot->leftRightDistance, c.side);
        EXPECT_EQ(shot->upDownDistance, 6.0);
        EXPECT_EQ(shot->inOutDistance, 3.0);
    }
}

TEST_F(ShotDialogs, PanZoomPercentageIsNotALength) {
    Sequence* sequence = Add(1, ShotPanZoom);
    ShotData* shot = sequence->FirstShot();
    shot->inOutDistance = 0.25;
    shot->leftRightDistance = -3.048; // 10 ft
    editor.SetUnits(orv::Feet, orv::Undefined);
    ShotPropertiesDialog* d = Edit(sequence, shot);
    // The stored fraction 0.25 is shown as 25 percent whatever the length unit is, while -3.048 m
    // / 0.3048 gives 10 ft. A negative value means direction 1 in this control, unlike the crane's
    // third distance, where it means 0.
    EXPECT_EQ(d->distance3Box()->value(), 25.0);
    EXPECT_EQ(d->distance3Box()->suffix(), " %");
    EXPECT_EQ(d->distanceBox()->value(), 10.0);
    EXPECT_EQ(d->distanceDirection(), 1);
    editor.Apply();
    // Compared with a tolerance of a few last bits, because the length has been converted to feet
    // and back.
    EXPECT_DOUBLE_EQ(shot->inOutDistance, 0.25);
    EXPECT_DOUBLE_EQ(shot->leftRightDistance, -3.048);
    editor.SetUnits(orv::Undefined, orv::Undefined);
    // Switching the unit refreshes the open dialog: the percentage stays, and the length is shown
    // in metres.
    EXPECT_EQ(d->distance3Box()->value(), 25.0);
    EXPECT_EQ(d->distanceBox()->value(), 3.0); // 3.048 m with one decimal
}

TEST_F(ShotDialogs, SecondKeyframeOfAPathBecomesACutAndThePathKeepsItsTransition) {
    Sequence* path = Add(3, ShotPathKeyframe, 1);
    ShotData* first = path->ShotAt(0);
    ShotData* second = path->ShotAt(1);
    // Start from a fade, so that the Cut expected below is a real change.
    second->transitionType = FadeFromBlack;
    ShotPropertiesDialog* d = Edit(path, second);
    EXPECT_EQ(d->sequenceType(), 1);
    EXPECT_TRUE(d->motionGroup()->isHidden());
    EXPECT_FALSE(d->keyframeGroup()->isHidden());
    EXPECT_EQ(d->transitionCombo()->itemText(2), "Cut to path");
    // The enum value serves as the combo box index. The chosen fade is stored on the path's first
    // key frame, and the edited key frame gets Cut, because the transition belongs to the path as
    // a whole.
    d->transitionCombo()->setCurrentIndex(FadeFromWhite);
    editor.Accept();
    EXPECT_EQ(second->transitionType, Cut);
    EXPECT_EQ(first->transitionType, FadeFromWhite);
    EXPECT_EQ(path->ShotAt(2)->transitionType, FadeFromBlack); // untouched
}

// Opening a key frame of a camera path, laying the dialog out for a preview and cancelling
// leave the path as it was (no time or speed rounded to the boxes' tenths); an edit of the
// user's is applied at once.
TEST_F(ShotDialogs, OpeningAKeyframeChangesNothingUntilTheUserEdits) {
    Sequence* path = Add(3, ShotPathKeyframe, 1);
    for (unsigned i = 0; i < 3; ++i) {
        path->ShotAt(i)->speedControl = 1; // times given
        path->ShotAt(i)->duration = 3.0;
    }
    ShotData* second = path->ShotAt(1);
    // Not a multiple of a tenth, so a value written back from a box with one decimal would show up
    // as 3.1.
    second->duration = 3.14159;
    path->RebuildCameraPath();
    ShotData* last = path->ShotAt(2);
    // Copies the timing fields of the three key frames, so that one exact comparison also catches
    // a change to a key frame other than the opened one.
    const auto state = [&] {
        std::vector<std::tuple<double, double, double, int>> shots;
        for (unsigned i = 0; i < 3; ++i) {
            const ShotData* shot = path->ShotAt(i);
            shots.emplace_back(shot->duration, shot->speed, shot->waitingTime, shot->speedControl);
        }
        return shots;
    };
    const auto before = state();
    // Makes sure that rebuilding the path has not altered the duration, without which the
    // comparisons below would prove little.
    ASSERT_EQ(std::get<0>(before[1]), 3.14159);

    for (ShotData* shot : {second, last}) {
        ShotPropertiesDialog* d = Edit(path, shot);
        EXPECT_EQ(state(), before) << "opened";
        // The first key frame's 3.0 does not count towards the total: 3.14159 + 3.0 = 6.14159,
        // shown as 6.1.
        EXPECT_EQ(d->totalDurationLabel()->text(), "6.1 seconds");
        editor.SetPreviewing(true);
        editor.SetPreviewing(false);
        EXPECT_EQ(state(), before) << "after a preview's layout";
        d->reject();
        EXPECT_EQ(state(), before) << "cancelled";
    }

    // An edit of the user's goes to the path at once.
    ShotPropertiesDialog* d = Edit(path, second);
    d->keyframeTimeBox()->setValue(4.5);
    EXPECT_EQ(second->duration, 4.5);
    // 4.5 + 3.0 = 7.5, again without the first key frame.
    EXPECT_NEAR(editor.TotalDuration(), 7.5, 1e-9);
    EXPECT_EQ(d->totalDurationLabel()->text(), "7.5 seconds");
}

TEST_F(ShotDialogs, CutToShotHidesTheTransitionDuration) {
    Sequence* sequence = Add(1);
    ShotPropertiesDialog* d = Edit(sequence, sequence->FirstShot());
    // Add() creates its shots with FadeFromBlack, so the duration is shown at first. isHidden()
    // reports the widget's own hidden state, whereas isVisible() would also depend on its parents.
    EXPECT_FALSE(d->transitionDurationBox()->isHidden());
    EXPECT_EQ(d->transitionCombo()->itemText(2), "Cut to shot");
    d->transitionCombo()->setCurrentIndex(2);
    EXPECT_TRUE(d->transitionDurationBox()->isHidden());
    d->transitionCombo()->setCurrentIndex(1);
    EXPECT_FALSE(d->transitionDurationBox()->isHidden());
}

TEST_F(ShotDialogs, PanZoomToCraneUpRestoresTheLengthSuffix) {
    editor.SetUnits(orv::Feet, orv::KilometersPerHour);
    Sequence* sequence = Add(1, ShotPanZoom);
    ShotPropertiesDialog* d = Edit(sequence, sequence->FirstShot());
    const QString feet = QString(" ") + orv::UnitConverter::UnitToEnglishAbbr(orv::Feet);
    // The third distance box serves both motions: as a percentage for pan and zoom, as a length
    // for a crane. The suffix and the direction names therefore have to be replaced when the
    // motion changes.
    EXPECT_EQ(d->distance3Box()->suffix(), " %");
    EXPECT_EQ(d->distance3DirectionCombo()->itemText(0), "Percentage In");
    d->motionCombo()->setCurrentIndex(4); // "Crane up"
    EXPECT_EQ(d->distance3Box()->suffix(), feet);
    EXPECT_EQ(d->distanceBox()->suffix(), feet);
    EXPECT_EQ(d->distance3DirectionCombo()->itemText(0), "Left");
    EXPECT_EQ(d->speedBox()->suffix(),
              QString(" ") + orv::UnitConverter::UnitToEnglishAbbr(orv::KilometersPerHour));
}

TEST_F(ShotDialogs, RecordedWalkRecordButtonFollowsTheRecording) {
    Sequence* sequence = Add(1, ShotRecordedWalk);
    ShotPropertiesDialog* d = Edit(sequence, sequence->FirstShot());
    EXPECT_EQ(d->recordButton()->text(), "Start Recording");
    EXPECT_FALSE(d->recordButton()->isHidden());
    EXPECT_TRUE(d->resetButton()->isHidden());
    d->recordButton()->click();
    ASSERT_TRUE(storyboard.IsRecording());
    EXPECT_EQ(d->recordButton()->text(), "Cancel Recording");
    EXPECT_FALSE(d->isVisible()); // out of the way of the walk
    // The dialog is hidden during the recording, so it is stopped through the editor instead of
    // the button. Stopping brings the dialog and the button's first text back.
    editor.ToggleRecording();
    EXPECT_FALSE(storyboard.IsRecording());
    EXPECT_EQ(d->recordButton()->text(), "Start Recording");
    EXPECT_TRUE(d->isVisible());
}

TEST_F(ShotDialogs, RecordingRefusedIsToldThroughThePrompt) {
    ops.appCamera.projection = 1; // orthographic, and projection changes are off
    // The fixture has already initialized the storyboard, so the current camera is set as well as
    // the application's.
    ops.GetCurrentCamera().projection = 1;
    ops.GetApplicationParameters().allowProjectionChange = false;
    Sequence* sequence = Add(1, ShotRecordedWalk);
    ShotPropertiesDialog* d = Edit(sequence, sequence->FirstShot());
    // The prompt has to be in place before the click, since the refusal is reported during it.
    svtest::ScopedPrompt prompt;
    prompt->answerMessage(orv::UiPrompt::Ok);
    d->recordButton()->click();
    EXPECT_FALSE(storyboard.IsRecording());
    ASSERT_EQ(prompt->requests().size(), 1u);
    EXPECT_EQ(prompt->requests()[0].text, L"text 37"); // string 37 of the renderer
}

TEST_F(ShotDialogs, PreviewModeReturnsTheDialogToItsPlace) {
    Sequence* sequence = Add(1);
    ShotPropertiesDialog* d = Edit(sequence, sequence->FirstShot());
    d->move(200, 150);
    // The position is read back instead of assuming 200, 150, and is compared with the one after
    // the preview.
    const QPoint place = d->pos();
    const QRect before = d->frameGeometry();
    editor.SetPreviewing(true);
    EXPECT_TRUE(d->generalGroup()->isHidden());
    EXPECT_EQ(d->previewButton()->text(), "Stop Preview");
    const QRect compact = d->frameGeometry();
    EXPECT_LT(compact.height(), before.height());
    // The smaller window keeps its bottom edge, so its top moves down; ending the preview
    // therefore has to restore the position as well as the size.
    EXPECT_EQ(compact.bottom(), before.bottom()); // bottom edge kept
    editor.SetPreviewing(false);
    EXPECT_EQ(d->pos(), place);
    EXPECT_EQ(d->previewButton()->text(), "Preview");
}

TEST_F(ShotDialogs, KeepSpeedKeyframeMovedToTheFrontAsksFirst) {
    Sequence* path = Add(3, ShotPathKeyframe, 1);
    path->ShotAt(0)->speedControl = 2;
    path->ShotAt(1)->speedControl = 2;
    // Here 0 is "Keep speed" and 2 is "Set speed". A first key frame has no earlier speed to keep,
    // which is why moving this one to the front raises the question.
    path->ShotAt(2)->speedControl = 0;
    // The pointers are saved because ShotAt() gives different shots for the same index once a move
    // succeeds.
    const std::vector<ShotData*> order = {path->ShotAt(0), path->ShotAt(1), path->ShotAt(2)};
    svtest::ScopedPrompt prompt;
    prompt->answerMessage(orv::UiPrompt::Cancel);
    storyboard.MoveShot(order[2], order[0]);
    // Cancel leaves the order as it was.
    EXPECT_EQ(path->ShotAt(0), order[0]);
    EXPECT_EQ(path->ShotAt(2), order[2]);
    ASSERT_EQ(prompt->requests().size(), 1u);
    const svtest::ScriptedPrompt::Request question = prompt->requests()[0];
    EXPECT_EQ(question.title, L"Question");
    EXPECT_EQ(question.text, L"The first key frame in a camera cannot use \"Keep speed\" speed "
                             L"control. Please select a different speed control.");
    EXPECT_EQ(question.buttons, orv::UiPrompt::Ok | orv::UiPrompt::Cancel);
    EXPECT_EQ(question.defaultButton, orv::UiPrompt::Cancel);

    // OK: the key frame is opened with "Set speed" chosen, and the move goes ahead.
    prompt->answerMessage(orv::UiPrompt::Ok);
    storyboard.MoveShot(order[2], order[0]);
    EXPECT_EQ(path->ShotAt(0), order[2]);
    EXPECT_EQ(editor.GetShot(), order[2]);
    // The accepted answer changes the moved key frame from 0 to 2, so the new first key frame no
    // longer keeps a speed.
    EXPECT_EQ(order[2]->speedControl, 2);
}

TEST_F(ShotDialogs, ChangeButtonRescalesThePathThroughTheDurationDialog) {
    Sequence* path = Add(3, ShotPathKeyframe, 1);
    for (unsigned i = 0; i < 3; ++i) {
        path->ShotAt(i)->speedControl = 1; // times given
        path->ShotAt(i)->duration = 3.0;
    }
    path->RebuildCameraPath();
    ShotPropertiesDialog* d = Edit(path, path->ShotAt(1));
    // Two of the three durations count: 3.0 + 3.0 = 6.0.
    ASSERT_NEAR(editor.TotalDuration(), 6.0, 1e-9);
    EXPECT_TRUE(d->changeButton()->isEnabled());
    svtest::ScopedPrompt prompt;
    // Both places show the current total.
    prompt->answerDialog(1, [](void* widget, const std::string& className) {
        EXPECT_EQ(className, "orv::ChangePathDurationDialog");
        auto* dialog = static_cast<orv::ChangePathDurationDialog*>(static_cast<QWidget*>(widget));
        EXPECT_EQ(dialog->duration(), 6.0);
        EXPECT_EQ(dialog->form().labelCurrentDuration->text(), "6.0 seconds");
    });
    d->changeButton()->click();
    // Accepting the dialog without an edit leaves the total alone.
    EXPECT_NEAR(editor.TotalDuration(), 6.0, 1e-9);
    prompt->answerDialog(1, [](void* widget, const std::string&) {
        static_cast<orv::ChangePathDurationDialog*>(static_cast<QWidget*>(widget))->setDuration(12);
    });
    d->changeButton()->click();
    // Doubling the total from 6 to 12 rescales the path's times.
    EXPECT_NEAR(editor.TotalDuration(), 12.0, 1e-9);
    prompt->answerDialog(0, [](void* widget, const std::string&) {
        static_cast<orv::ChangePathDurationDialog*>(static_cast<QWidget*>(widget))->setDuration(99);
    });
    d->changeButton()->click();
    // Rejected, so the 99 entered in the dialog is dropped.
    EXPECT_NEAR(editor.TotalDuration(), 12.0, 1e-9);
}

TEST(ChangePathDurationDialog, CurrentDurationFollowsTheLocale) {
    navtest::App();
    // Holds the default locale as it was at the start. The default applies to the whole process,
    // so it is restored after the loop to keep later tests from seeing the German one. An ASSERT
    // in the loop could return before that; EXPECT carries on.
    const QLocale previous;
    for (const auto& [language, country, shown] :
         {std::make_tuple(QLocale::English, QLocale::UnitedStates, "12.3 seconds"),
          std::make_tuple(QLocale::German, QLocale::Germany, "12,3 seconds")}) {
        QLocale::setDefault(QLocale(language, country));
        // A new dialog is built after each change of the default locale. 12.34 is cut to one
        // decimal, giving "12.3" or "12,3".
        orv::ChangePathDurationDialog dialog;
        dialog.setCurrentDuration(12.34);
        EXPECT_EQ(dialog.form().labelCurrentDuration->text(), shown);
    }
    QLocale::setDefault(previous);
    orv::ChangePathDurationDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Change Camera Path Duration");
    dialog.setDuration(0.2); // below the minimum of 1
    // The value is raised to the minimum instead of being refused, so OK stays enabled and accepts
    // the dialog.
    EXPECT_EQ(dialog.duration(), 1.0);
    EXPECT_TRUE(dialog.form().okButton->isEnabled());
    dialog.form().okButton->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

} // namespace shot_dialogs_test
