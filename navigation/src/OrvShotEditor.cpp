/*
 * Puts a Qt dialog on top of the shot editing done by the ShotEditor base class. The dialog is
 * created on first need, and TransferData moves values between it and the current shot and
 * sequence: LoadFromShot fills the dialog, ApplyToShot writes it back. While the editor itself
 * fills or resizes the dialog, the m_filling count is above zero and RefreshDurations does not
 * write to the shot. The remaining methods adapt the dialog to previewing, recording and playback.
 */
#include "svnavui/OrvShotEditor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <cmath>

#include "svcore/runtime/UiPrompt.h"
#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/animation/StoryboardData.h"
#include "svnavui/Core/runtime/Renderer.h"
#include "svnavui/Core/wheel/Gyrodial.h"
#include "svnavui/ShotPropertiesDialog.h"

namespace Orbitra {

namespace {

// Camera motions of the dialog, in its order, and the shot kinds they make.
constexpr int kMotionKinds[9] = {ShotZoomIn,     ShotZoomOut, ShotTrackLeft,
                                 ShotTrackRight, ShotCraneUp, ShotCraneDown,
                                 ShotLookAround, ShotOrbit,   ShotPanZoom};
// Id of the string that ToggleRecording asks the renderer for when recording is not possible.
constexpr int kWalkNeedsPerspective = 37;
// Wheel index that ToggleRecording switches to once recording runs.
constexpr int kClosedWheel = 8;
constexpr int kKeyControl = 1;

// Inverse of kMotionKinds. A kind that is not in the table gives 0, the entry of ShotZoomIn.
int MotionOfKind(int kind) {
    for (int i = 0; i < 9; ++i)
        if (kMotionKinds[i] == kind)
            return i;
    return 0;
}

std::wstring Wide(const QString& text) {
    return text.toStdWString();
}

// Counts a stretch in which the editor fills or lays out the dialog itself.
class Filling {
public:
    // A count rather than a flag, so that stretches may nest: the inner one ending does not end
    // the outer one. The counter must outlive this object.
    explicit Filling(int& depth) : m_depth(depth) { ++m_depth; }
    ~Filling() { --m_depth; }
    // A copy would lower the count a second time without having raised it.
    Filling(const Filling&) = delete;
    Filling& operator=(const Filling&) = delete;

private:
    int& m_depth;
};

} // namespace

OrvShotEditor::OrvShotEditor(QWidget* parent, Renderer* renderer, Gyrodial* wheel)
    : m_parent(parent), m_renderer(renderer), m_wheel(wheel) {}

OrvShotEditor::~OrvShotEditor() {
    delete m_dialog;
}

ShotPropertiesDialog* OrvShotEditor::EnsureDialog() {
    if (!m_dialog)
        m_dialog = new ShotPropertiesDialog(this, m_parent);
    return m_dialog;
}

// Asking creates the dialog if there is none yet and fills it at once. A new dialog that could not
// be filled although there is a shot counts as not shown.
bool OrvShotEditor::IsShown() {
    const bool made = m_dialog != nullptr;
    EnsureDialog();
    if (!made && !TransferData(false) && GetShot())
        return false;
    return m_dialog->isVisible();
}

// The dialog is reloaded from the shot before its visibility changes, on hiding too, so entries
// not yet applied are replaced by the shot's values.
bool OrvShotEditor::Show(bool show) {
    EnsureDialog();
    TransferData(false);
    m_dialog->setVisible(show);
    if (show)
        m_dialog->raise();
    return true;
}

// Shrinks the dialog for a preview and puts it back afterwards. The position is saved on entry and
// restored on exit, so a call with true has to come before the one with false.
void OrvShotEditor::SetPreviewing(bool previewing) {
    if (!m_dialog)
        return;
    const Filling filling(m_filling);
    m_dialog->setPreviewing(previewing);
    const QSize before = m_dialog->frameGeometry().size();
    if (previewing)
        m_savedPosition = m_dialog->pos();
    else
        m_dialog->move(m_savedPosition);
    m_dialog->UpdateControlStates();
    // Delivers the layout requests still queued from the control changes, so that adjustSize works
    // with the new set of visible controls.
    QCoreApplication::sendPostedEvents();
    m_dialog->adjustSize();
    if (previewing) {
        const QSize after = m_dialog->frameGeometry().size();
        // Keeps the horizontal centre and the bottom edge where they were. Going from 400x500 to
        // 300x200 with a saved position of (100, 100) moves the dialog to (150, 400).
        m_dialog->move(m_savedPosition.x() + (before.width() - after.width()) / 2,
                       m_savedPosition.y() + (before.height() - after.height()));
    }
}

void OrvShotEditor::SetSequencePlaying(bool playing) {
    if (m_dialog)
        m_dialog->setEnabled(!playing);
}

void OrvShotEditor::SetRecording(bool recording) {
    if (!m_dialog)
        return;
    const Filling filling(m_filling);
    m_dialog->setRecording(recording);
    m_dialog->UpdateControlStates();
    m_dialog->adjustSize();
    // Only a dialog that was visible is hidden and marked. The mark brings it back when recording
    // ends, while one that was already closed stays closed.
    if (recording && m_dialog->isVisible()) {
        m_hiddenForRecording = true;
        m_dialog->hide();
    } else if (!recording && m_hiddenForRecording) {
        m_hiddenForRecording = false;
        m_dialog->show();
    }
}

// Returns true if the caller may go on. Only sequences of type 1, the keyframe paths, are checked,
// since speedControl 0 ("Keep speed") is not allowed on their first keyframe. If `before` is the
// first shot, `shot` itself is tested; if `shot` is the first, the second one is tested.
bool OrvShotEditor::CheckFirstKeyframeSpeed(Sequence* sequence, ShotData* shot, ShotData* before) {
    if (!sequence || !shot || sequence->type != 1)
        return true;
    ShotData* offending = nullptr;
    if (before == sequence->FirstShot() && shot->speedControl == 0)
        offending = shot;
    else if (shot == sequence->FirstShot() && sequence->ShotCount() >= 2 &&
             sequence->ShotAt(1)->speedControl == 0)
        offending = sequence->ShotAt(1);
    if (!offending)
        return true;
    orv::UiPrompt::Message question;
    question.icon = orv::UiPrompt::Icon::Question;
    question.title = Wide(QCoreApplication::translate("Orbitra", "Question"));
    question.text = Wide(QCoreApplication::translate(
        "Orbitra", "The first key frame in a camera cannot use \"Keep speed\" speed control. "
                   "Please select a different speed control."));
    question.buttons = orv::UiPrompt::Ok | orv::UiPrompt::Cancel;
    question.defaultButton = orv::UiPrompt::Cancel;
    question.parent = m_parent;
    const std::uint32_t answer = orv::UiPrompt::Ask(question);
    // The box took the key release: the storyboard would still think Ctrl is held.
    if (GetStoryboard() && !(QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier))
        GetStoryboard()->KeyUp(kKeyControl);
    if (answer != orv::UiPrompt::Ok)
        return false;
    // The offending shot becomes the current one so that the dialog edits it.
    SetShot(sequence, offending, AllowsSequenceTypeChange(), false);
    EnsureDialog();
    TransferData(false);
    // Has to follow TransferData, which would set the dialog back to the stored 0. The dialog then
    // opens without blocking, so true is returned before the user has finished with it.
    m_dialog->setSpeedControl(2);
    m_dialog->UpdateControlStates();
    m_dialog->show();
    return true;
}

// The single gate to the two copy methods below, which use the dialog, sequence and shot without
// checking them. False means one of the three was absent and nothing was copied.
bool OrvShotEditor::TransferData(bool toShot) {
    if (!m_dialog || !GetSequence() || !GetShot())
        return false;
    if (toShot)
        ApplyToShot();
    else
        LoadFromShot();
    return true;
}

// Writes the dialog into the shot and sequence. A keyframe path and a sequence of separate shots
// use different fields, so the path branch returns early and leaves the distances and angles
// alone.
void OrvShotEditor::ApplyToShot() {
    ShotPropertiesDialog& d = *m_dialog;
    ShotData* shot = GetShot();
    Sequence* sequence = GetSequence();
    shot->name = d.shotName().toStdWString();
    sequence->name = d.sequenceName().toStdWString();
    if (d.sequenceType() != 0) {
        sequence->type = 1;
        shot->type = ShotPathKeyframe;
        // Only the first key frame carries the path's transition.
        shot->transitionType = Cut;
        // Must come after the reset above: the current shot may itself be the first one, and
        // resetting it last would wipe the transition just written.
        if (ShotData* first = sequence->FirstShot()) {
            first->transitionType = d.transitionIndex();
            first->transitionDuration = d.transitionDuration();
        }
        shot->speed = d.speed();
        shot->duration = d.duration();
        shot->waitingTime = d.waitingTime();
        shot->viewTransition = d.viewTransition();
        shot->speedControl = d.speedControl();
        // Runs last so that the path is built from the keyframe values just stored.
        sequence->RebuildCameraPath();
        return;
    }
    sequence->type = 0;
    const int kind = d.shotKind();
    // The dialog's kind is 1 for a still and 2 for a recorded walk; otherwise the motion list
    // decides the type.
    shot->type = kind == 1   ? ShotStill
                 : kind == 2 ? ShotRecordedWalk
                             : kMotionKinds[d.motionIndex()];
    shot->transitionType = d.transitionIndex();
    shot->transitionDuration = d.transitionDuration();
    shot->targetCameraPosition = d.targetCameraPosition();
    shot->duration = d.duration();
    // All motion values are cleared first and each case sets only its own, so nothing from a
    // former motion type lingers in the shot.
    shot->inOutDistance = shot->leftRightDistance = shot->upDownDistance = 0.0;
    shot->leftRightAngle = shot->upDownAngle = 0.0;
    shot->lookAtCenter = false;
    switch (shot->type) {
    case ShotTrackLeft:
    case ShotTrackRight:
        shot->leftRightDistance = d.distance();
        shot->lookAtCenter = d.lookAtCenter();
        break;
    case ShotZoomIn:
    case ShotZoomOut:
        shot->inOutDistance = d.distance();
        break;
    case ShotCraneUp:
    case ShotCraneDown:
        shot->upDownDistance = d.distance();
        shot->inOutDistance = d.distance2();
        // The sideways part of a crane move is optional and stays 0 when not wanted. Direction 0
        // makes it negative: 5 becomes -5.
        if (d.wantDistance3())
            shot->leftRightDistance = d.distance3Direction() == 0 ? -d.distance3() : d.distance3();
        shot->lookAtCenter = d.lookAtCenter();
        break;
    case ShotLookAround:
    case ShotOrbit:
        // The dialog keeps size and direction apart, the shot keeps one signed number. An angle of
        // 30 with direction 1 is stored as -30, and LoadFromShot splits it again.
        shot->leftRightAngle = d.angleDirection() == 1 && d.angle() > 0 ? -d.angle() : d.angle();
        shot->upDownAngle = d.angle2Direction() == 1 && d.angle2() > 0 ? -d.angle2() : d.angle2();
        break;
    case ShotPanZoom: {
        // The zoom is entered in percent and stored as a fraction: 25 with direction 1 ends up as
        // -0.25.
        const double side = d.distance(), vertical = d.distance2(), zoom = d.distance3() * 0.01;
        shot->leftRightDistance = d.distanceDirection() == 1 && side > 0 ? -side : side;
        // The vertical direction runs the other way from the other two: here 0 is the negative
        // side. LoadFromShot follows the same convention.
        shot->upDownDistance = d.distance2Direction() == 0 && vertical > 0 ? -vertical : vertical;
        shot->inOutDistance = d.distance3Direction() == 1 && zoom > 0 ? -zoom : zoom;
        break;
    }
    default:
        break;
    }
}

// Fills the dialog from the shot, undoing the sign and percent conversions of ApplyToShot. The
// Filling guard covers the whole method, so that a RefreshDurations call in the middle cannot
// write a half-filled dialog back to the shot.
void OrvShotEditor::LoadFromShot() {
    const Filling filling(m_filling);
    ShotPropertiesDialog& d = *m_dialog;
    const ShotData* shot = GetShot();
    Sequence* sequence = GetSequence();
    d.setShotName(QString::fromStdWString(shot->name));
    d.setSequenceName(QString::fromStdWString(sequence->name));
    d.setSequenceType(sequence->type == 1 ? 1 : 0, AllowsSequenceTypeChange());
    // Depends on the order of the shot type values: the range from ShotTrackLeft to ShotPanZoom is
    // taken as the camera motions.
    if (shot->type >= ShotTrackLeft && shot->type <= ShotPanZoom) {
        d.setShotKind(0);
        d.setMotionIndex(MotionOfKind(shot->type));
    } else if (shot->type == ShotStill) {
        d.setShotKind(1);
    } else if (shot->type == ShotRecordedWalk) {
        d.setShotKind(2);
    }
    if (shot->type == ShotPathKeyframe) {
        d.setWaitingTime(shot->waitingTime);
        d.setSpeed(shot->speed);
        d.setViewTransition(shot->viewTransition);
    }
    // On a path the first keyframe holds the transition for the whole sequence, as ApplyToShot
    // stores it, so it is shown whichever keyframe is current.
    const ShotData* carrier =
        sequence->type == 1 && sequence->FirstShot() ? sequence->FirstShot() : shot;
    d.setTransitionIndex(carrier->transitionType);
    d.setTransitionDuration(carrier->transitionDuration);
    d.setTargetCameraPosition(shot->targetCameraPosition);
    d.setDuration(shot->duration);

    // Read back from the dialog, so the fields filled below belong to the motion it now displays.
    // Without a motion the kind is -1 and the switch sets nothing.
    const int motion = d.shotKind() == 0 ? d.motionIndex() : -1;
    const int kind = motion >= 0 ? kMotionKinds[motion] : -1;
    // Cleared first, because the fields that the motion does not use would otherwise still show
    // the previous shot's values.
    d.setDistance(0.0);
    d.setDistance2(0.0);
    d.setDistance3(0.0);
    d.setAngle(0.0);
    d.setAngle2(0.0);
    d.setWantDistance3(false);
    switch (kind) {
    case ShotTrackLeft:
    case ShotTrackRight:
        d.setDistance(std::fabs(shot->leftRightDistance));
        break;
    case ShotZoomIn:
    case ShotZoomOut:
        d.setDistance(std::fabs(shot->inOutDistance));
        break;
    case ShotCraneUp:
    case ShotCraneDown:
        // The type already says up or down, so only the size is shown. The sideways distance does
        // need its direction, and its checkbox value is derived from it being non-zero.
        d.setDistance(std::fabs(shot->upDownDistance));
        d.setDistance2(std::fabs(shot->inOutDistance));
        d.setDistance3(std::fabs(shot->leftRightDistance));
        d.setDistance3Direction(shot->leftRightDistance > 0 ? 1 : 0);
        d.setWantDistance3(shot->leftRightDistance != 0.0);
        break;
    case ShotLookAround:
    case ShotOrbit:
        d.setAngle(std::fabs(shot->leftRightAngle));
        d.setAngleDirection(shot->leftRightAngle < 0 ? 1 : 0);
        d.setAngle2(std::fabs(shot->upDownAngle));
        d.setAngle2Direction(shot->upDownAngle < 0 ? 1 : 0);
        break;
    case ShotPanZoom:
        d.setDistance(std::fabs(shot->leftRightDistance));
        d.setDistanceDirection(shot->leftRightDistance < 0 ? 1 : 0);
        d.setDistance2(std::fabs(shot->upDownDistance));
        d.setDistance2Direction(shot->upDownDistance > 0 ? 1 : 0);
        // Back from fraction to percent: -0.25 shows as 25 with direction 1.
        d.setDistance3(100.0 * std::fabs(shot->inOutDistance));
        d.setDistance3Direction(shot->inOutDistance < 0 ? 1 : 0);
        d.setWantDistance3(shot->inOutDistance != 0.0);
        break;
    default:
        break;
    }
    d.setLookAtCenter(shot->lookAtCenter);
    // The first keyframe has no earlier speed to keep, the same rule that CheckFirstKeyframeSpeed
    // enforces.
    d.setKeepSpeedDisabled(sequence->FirstShot() == shot);
    // Values other than 1 and 2 are shown as 0.
    if (shot->type == ShotPathKeyframe)
        d.setSpeedControl(shot->speedControl == 1 || shot->speedControl == 2 ? shot->speedControl
                                                                             : 0);
    if (DynamicIcon2D* icon = Thumbnail(); icon && m_thumbnails)
        d.setThumbnail(m_thumbnails(icon));
    // Comes last so that the control states are worked out from the values just loaded.
    d.UpdateControlStates();
}

void OrvShotEditor::Accept() {
    Apply();
    if (m_dialog)
        m_dialog->hide();
}

// Without a dialog the preview does not loop.
void OrvShotEditor::Preview() {
    ShotEditor::Preview(m_dialog && m_dialog->isLooping());
}

void OrvShotEditor::ToggleRecording() {
    if (IsRecording()) {
        StopRecording();
    } else if (CanRecord()) {
        StartRecording();
    } else {
        orv::UiPrompt::Message message;
        message.icon = orv::UiPrompt::Icon::Information;
        message.title = Wide(QCoreApplication::translate("Orbitra", "Flythread Shot Properties"));
        // The renderer's string is preferred; the English text steps in when there is no renderer
        // or it has no such string.
        message.text =
            m_renderer ? m_renderer->LoadStringResource(kWalkNeedsPerspective) : std::wstring();
        if (message.text.empty())
            message.text = L"The Walk tool requires perspective projection";
        message.parent = m_dialog ? static_cast<void*>(m_dialog) : m_parent;
        orv::UiPrompt::Ask(message);
    }
    // The state is asked again instead of assumed, so the wheel changes only if recording is
    // really running now, not after a stop or a refusal.
    if (IsRecording() && m_wheel && m_wheel->CurrentWheelIndex() != kClosedWheel) {
        m_wheel->ShowWheel(kClosedWheel);
        m_wheel->SetVisible(true);
    }
}

void OrvShotEditor::ResetCamera() {
    ShotEditor::ResetCamera();
    TransferData(false);
}

// Outside a filling stretch the dialog is written to the shot first, and the resulting total,
// duration and speed are then shown. The order matters, since the total depends on the duration
// just written.
void OrvShotEditor::RefreshDurations() {
    if (m_filling > 0) {
        // The dialog shows the shot as it is: writing it back would round its times to the
        // boxes' tenths and lift an unset speed to the box's minimum.
        if (m_dialog && GetSequence())
            m_dialog->setTotalDuration(TotalDuration());
        return;
    }
    if (!TransferData(true))
        return;
    m_dialog->setTotalDuration(TotalDuration());
    m_dialog->setDuration(GetShot()->duration);
    m_dialog->setSpeed(GetShot()->speed);
}

double OrvShotEditor::TotalDuration() const {
    return GetSequence() ? GetSequence()->Duration() : 0.0;
}

void OrvShotEditor::SetTotalDuration(double seconds) {
    if (!GetSequence())
        return;
    GetSequence()->ScaleDuration(seconds);
    // Scaling the sequence affects the current shot's duration too, so the dialog is reloaded.
    TransferData(false);
}

// The units are remembered even without a dialog. With one, the suffixes change first and the
// values are then loaded again to go with them.
void OrvShotEditor::SetUnits(int lengthUnit, int speedUnit) {
    m_lengthUnit = lengthUnit;
    m_speedUnit = speedUnit;
    if (m_dialog) {
        m_dialog->updateUnitSuffixes();
        TransferData(false);
    }
}

} // namespace Orbitra
