/*
 * Edits the settings of a single shot or of a camera path and passes actions on to an
 * OrvShotEditor, which may be null. The sequence type picks one of two widget sets: index 0 uses
 * the shot fields, other values the keyframe fields. Setters that change an input widget block its
 * signals, so code that loads values has to call UpdateControlStates() afterwards to bring the
 * layout in line. User edits come in through signals, whose slots tell the editor and refresh the
 * layout. Lengths and speeds cross the interface in metres and metres per second, while the boxes
 * hold display units.
 */
#include "svnavui/ShotPropertiesDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include "svcore/coordsys/UnitConverter.h"
#include "svcore/runtime/UiPrompt.h"
#include "svnavui/ChangePathDurationDialog.h"
#include "svnavui/OrvShotEditor.h"
#include "ui_ShotPropertiesDialog.h"

namespace Orbitra {

namespace {

// Camera-motion indices of the dialog.
enum Motion {
    // motionIndex() returns the row of the motion combo box and is compared with these values, so
    // their order has to match the rows of that box.
    kZoomIn = 0,
    kZoomOut = 1,
    kTrackLeft = 2,
    kTrackRight = 3,
    kCraneUp = 4,
    kCraneDown = 5,
    kLookAround = 6,
    kOrbit = 7,
    kPanZoom = 8,
};

// Given out by LengthUnit() and SpeedUnit() when there is no editor to ask. It is cast to
// orv::Unit like a real unit, so the conversions and the suffix lookup receive it too.
constexpr int kUndefinedUnit = 12;

// The leading space parts the number from the unit in the spin box. A null abbreviation leaves
// just that space instead of reaching translate().
QString UnitSuffix(int unit) {
    const char* abbreviation = orv::UnitConverter::UnitToEnglishAbbr(orv::Unit(unit));
    return QStringLiteral(" ") +
           (abbreviation ? QCoreApplication::translate("orv::UnitConverter", abbreviation)
                         : QString());
}

} // namespace

ShotPropertiesDialog::ShotPropertiesDialog(OrvShotEditor* editor, QWidget* parent)
    : QDialog(parent), m_editor(editor) {
    // The form object is a local, but setupUi() makes the widgets descendants of the dialog, which
    // owns them. The copied pointers therefore stay valid after this object is gone.
    Ui::ShotPropertiesDialog ui;
    ui.setupUi(this);
    m_sequenceTypeRow = ui.sequenceTypeRow;
    m_sequenceType = ui.sequenceType;
    m_general = ui.general;
    m_shotNameLabel = ui.shotNameLabel;
    m_shotName = ui.shotName;
    m_sequenceNameLabel = ui.sequenceNameLabel;
    m_sequenceName = ui.sequenceName;
    m_transition = ui.transition;
    m_transitionDuration = ui.transitionDuration;
    m_totalLabel = ui.totalLabel;
    m_totalValue = ui.totalValue;
    m_change = ui.change;
    m_keyframeGroup = ui.keyframeGroup;
    m_keyframeName = ui.keyframeName;
    m_keyframeThumbnail = ui.keyframeThumbnail;
    m_keyframeReset = ui.keyframeReset;
    m_keepSpeed = ui.keepSpeed;
    m_setSpeed = ui.setSpeed;
    m_speed = ui.speed;
    m_setTime = ui.setTime;
    m_keyframeTime = ui.keyframeTime;
    m_waiting = ui.waiting;
    m_viewBehaviour = ui.viewBehaviour;
    m_motionGroup = ui.motionGroup;
    m_shotKind = ui.shotKind;
    m_target = ui.target;
    m_thumbnail = ui.thumbnail;
    m_reset = ui.reset;
    m_motion = ui.motion;
    m_duration = ui.duration;
    m_distanceLabel = ui.distanceLabel;
    m_distanceDirection = ui.distanceDirection;
    m_distance = ui.distance;
    m_distance2Label = ui.distance2Label;
    m_distance2Direction = ui.distance2Direction;
    m_distance2 = ui.distance2;
    m_wantDistance3 = ui.wantDistance3;
    m_distance3Direction = ui.distance3Direction;
    m_distance3 = ui.distance3;
    m_angleDirection = ui.angleDirection;
    m_angle = ui.angle;
    m_angle2Direction = ui.angle2Direction;
    m_angle2 = ui.angle2;
    m_lookAt = ui.lookAt;
    m_record = ui.record;
    m_preview = ui.preview;
    m_loop = ui.loop;
    m_buttons = ui.buttons;
    // A button of our own text in the accept role: the form offers only the standard buttons.
    QPushButton* close = m_buttons->addButton(tr("Close"), QDialogButtonBox::AcceptRole);
    // Makes Enter press Close, which ends in accept().
    close->setDefault(true);

    // Both signals are overloaded in Qt 5, so the wanted signature has to be picked before
    // connect() can take the pointer.
    const auto index = QOverload<int>::of(&QComboBox::currentIndexChanged);
    const auto value = QOverload<double>::of(&QDoubleSpinBox::valueChanged);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &ShotPropertiesDialog::accept);
    connect(m_buttons, &QDialogButtonBox::helpRequested, this, &ShotPropertiesDialog::help);
    connect(m_transition, index, this, &ShotPropertiesDialog::comboBoxChanged);
    connect(m_target, index, this, &ShotPropertiesDialog::comboBoxChanged);
    // A new kind or motion goes to shotTypeChanged(), which has the editor reset its defaults. The
    // transition and target boxes above merely refresh the layout.
    connect(m_shotKind, index, this, &ShotPropertiesDialog::shotTypeChanged);
    connect(m_motion, index, this, &ShotPropertiesDialog::shotTypeChanged);
    connect(m_preview, &QPushButton::clicked, this, &ShotPropertiesDialog::previewButtonClicked);
    connect(m_record, &QPushButton::clicked, this, &ShotPropertiesDialog::recordButtonClicked);
    connect(m_reset, &QPushButton::clicked, this, &ShotPropertiesDialog::cameraResetButtonClicked);
    connect(m_keyframeReset, &QPushButton::clicked, this,
            &ShotPropertiesDialog::cameraResetButtonClicked);
    connect(m_wantDistance3, &QCheckBox::stateChanged, this,
            &ShotPropertiesDialog::wantDistance3Changed);
    connect(m_sequenceType, index, this, &ShotPropertiesDialog::sequenceTypeChanged);
    // toggled() fires for the button that goes off as well as for the one that goes on, so one
    // click by the user runs UpdateControlStates() twice.
    for (QRadioButton* radio : {m_keepSpeed, m_setSpeed, m_setTime})
        connect(radio, &QRadioButton::toggled, this, &ShotPropertiesDialog::UpdateControlStates);
    for (QDoubleSpinBox* box : {m_speed, m_keyframeTime, m_waiting})
        connect(box, value, this, &ShotPropertiesDialog::updateSequence);
    connect(m_change, &QPushButton::clicked, this,
            &ShotPropertiesDialog::changeTotalDurationClicked);
    // Reads the units through m_editor, which the initializer list has already set. Rows are not
    // shown or hidden here; that is left to UpdateControlStates().
    updateUnitSuffixes();
}

int ShotPropertiesDialog::LengthUnit() const {
    return m_editor ? m_editor->LengthUnit() : kUndefinedUnit;
}

int ShotPropertiesDialog::SpeedUnit() const {
    return m_editor ? m_editor->SpeedUnit() : kUndefinedUnit;
}

// ---- accessors ------------------------------------------------------------------------------

namespace {

// An index outside the list, -1 included, is ignored and the old choice stays. Signals are blocked
// because a change to the kind or motion box would otherwise run shotTypeChanged() and reset
// defaults in the middle of loading a shot.
void SetIndex(QComboBox* combo, int index) {
    if (index < 0 || index >= combo->count())
        return;
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(index);
}

// The spin box clamps to its range and rounds to its decimals, so the matching getter can return a
// slightly different number from the one passed in.
void SetValue(QDoubleSpinBox* box, double value) {
    const QSignalBlocker block(box);
    box->setValue(value);
}

} // namespace

int ShotPropertiesDialog::sequenceType() const {
    return m_sequenceType->currentIndex();
}

// Blocking the signal skips sequenceTypeChanged(), so no name or time is copied between the two
// widget sets. The selector flag is kept because UpdateControlStates() works out the row's
// visibility again, for instance when a preview ends.
void ShotPropertiesDialog::setSequenceType(int index, bool showSelector) {
    SetIndex(m_sequenceType, index);
    m_showSelector = showSelector;
    m_sequenceTypeRow->setVisible(showSelector && !m_previewing);
}

// Reads the field of the current sequence type. The other field can hold an older text until
// sequenceTypeChanged() copies it across.
QString ShotPropertiesDialog::shotName() const {
    return sequenceType() != 0 ? m_keyframeName->text() : m_shotName->text();
}

// Both fields get the name, so shotName() gives the same answer whichever sequence type is set
// before or after this call.
void ShotPropertiesDialog::setShotName(const QString& name) {
    const QSignalBlocker a(m_shotName), b(m_keyframeName);
    m_shotName->setText(name);
    m_keyframeName->setText(name);
}

QString ShotPropertiesDialog::sequenceName() const {
    return m_sequenceName->text();
}

void ShotPropertiesDialog::setSequenceName(const QString& name) {
    const QSignalBlocker block(m_sequenceName);
    m_sequenceName->setText(name);
}

int ShotPropertiesDialog::motionIndex() const {
    return m_motion->currentIndex();
}
void ShotPropertiesDialog::setMotionIndex(int index) {
    SetIndex(m_motion, index);
}
int ShotPropertiesDialog::transitionIndex() const {
    return m_transition->currentIndex();
}
void ShotPropertiesDialog::setTransitionIndex(int index) {
    SetIndex(m_transition, index);
}
double ShotPropertiesDialog::transitionDuration() const {
    return m_transitionDuration->value();
}
void ShotPropertiesDialog::setTransitionDuration(double seconds) {
    SetValue(m_transitionDuration, seconds);
}
int ShotPropertiesDialog::shotKind() const {
    return m_shotKind->currentIndex();
}
void ShotPropertiesDialog::setShotKind(int index) {
    SetIndex(m_shotKind, index);
}
int ShotPropertiesDialog::targetCameraPosition() const {
    return m_target->currentIndex();
}
void ShotPropertiesDialog::setTargetCameraPosition(int index) {
    SetIndex(m_target, index);
}

// Follows the same split as shotName(): the keyframe time for a path, the duration box for a
// single shot.
double ShotPropertiesDialog::duration() const {
    return sequenceType() != 0 ? m_keyframeTime->value() : m_duration->value();
}

// Written to both boxes, so the order of setDuration() and setSequenceType() does not matter.
void ShotPropertiesDialog::setDuration(double seconds) {
    SetValue(m_duration, seconds);
    SetValue(m_keyframeTime, seconds);
}

// The box holds the editor's length unit and the caller gets metres. If that unit changes, the
// number in the box is not converted, so the distances have to be set again.
double ShotPropertiesDialog::distance() const {
    return orv::UnitConverter::UnitToMeters(orv::Unit(LengthUnit()), m_distance->value());
}
void ShotPropertiesDialog::setDistance(double metres) {
    SetValue(m_distance, orv::UnitConverter::MetersToUnit(orv::Unit(LengthUnit()), metres));
}
double ShotPropertiesDialog::distance2() const {
    return orv::UnitConverter::UnitToMeters(orv::Unit(LengthUnit()), m_distance2->value());
}
void ShotPropertiesDialog::setDistance2(double metres) {
    SetValue(m_distance2, orv::UnitConverter::MetersToUnit(orv::Unit(LengthUnit()), metres));
}

// Pan and zoom keeps its percentage in the third box: no length to convert.
double ShotPropertiesDialog::distance3() const {
    // The same number has two meanings: 50 in the box is returned as 50 for pan and zoom, but as
    // 50 length units turned into metres for other motions.
    if (shotKind() == 0 && motionIndex() == kPanZoom)
        return m_distance3->value();
    return orv::UnitConverter::UnitToMeters(orv::Unit(LengthUnit()), m_distance3->value());
}
void ShotPropertiesDialog::setDistance3(double value) {
    // The kind and motion have to be set before this call, since they decide whether the value is
    // stored as a percentage or converted from metres.
    if (shotKind() == 0 && motionIndex() == kPanZoom)
        SetValue(m_distance3, value);
    else
        SetValue(m_distance3, orv::UnitConverter::MetersToUnit(orv::Unit(LengthUnit()), value));
}

int ShotPropertiesDialog::distanceDirection() const {
    return m_distanceDirection->currentIndex();
}
void ShotPropertiesDialog::setDistanceDirection(int index) {
    SetIndex(m_distanceDirection, index);
}
int ShotPropertiesDialog::distance2Direction() const {
    return m_distance2Direction->currentIndex();
}
void ShotPropertiesDialog::setDistance2Direction(int index) {
    SetIndex(m_distance2Direction, index);
}
int ShotPropertiesDialog::distance3Direction() const {
    return m_distance3Direction->currentIndex();
}
void ShotPropertiesDialog::setDistance3Direction(int index) {
    SetIndex(m_distance3Direction, index);
}
double ShotPropertiesDialog::angle() const {
    return m_angle->value();
}
void ShotPropertiesDialog::setAngle(double degrees) {
    SetValue(m_angle, degrees);
}
double ShotPropertiesDialog::angle2() const {
    return m_angle2->value();
}
void ShotPropertiesDialog::setAngle2(double degrees) {
    SetValue(m_angle2, degrees);
}
int ShotPropertiesDialog::angleDirection() const {
    return m_angleDirection->currentIndex();
}
void ShotPropertiesDialog::setAngleDirection(int index) {
    SetIndex(m_angleDirection, index);
}
int ShotPropertiesDialog::angle2Direction() const {
    return m_angle2Direction->currentIndex();
}
void ShotPropertiesDialog::setAngle2Direction(int index) {
    SetIndex(m_angle2Direction, index);
}

bool ShotPropertiesDialog::wantDistance3() const {
    return m_wantDistance3->isChecked();
}
void ShotPropertiesDialog::setWantDistance3(bool want) {
    const QSignalBlocker block(m_wantDistance3);
    m_wantDistance3->setChecked(want);
}
bool ShotPropertiesDialog::lookAtCenter() const {
    return m_lookAt->isChecked();
}
void ShotPropertiesDialog::setLookAtCenter(bool lock) {
    const QSignalBlocker block(m_lookAt);
    m_lookAt->setChecked(lock);
}
bool ShotPropertiesDialog::isLooping() const {
    return m_loop->isChecked();
}
void ShotPropertiesDialog::setLooping(bool loop) {
    const QSignalBlocker block(m_loop);
    m_loop->setChecked(loop);
}
double ShotPropertiesDialog::waitingTime() const {
    return m_waiting->value();
}
void ShotPropertiesDialog::setWaitingTime(double seconds) {
    SetValue(m_waiting, seconds);
}
int ShotPropertiesDialog::viewTransition() const {
    return m_viewBehaviour->currentIndex();
}
void ShotPropertiesDialog::setViewTransition(int index) {
    SetIndex(m_viewBehaviour, index);
}
// Speed has its own unit, apart from the length unit, and goes out in metres per second.
double ShotPropertiesDialog::speed() const {
    return orv::UnitConverter::UnitToMetersPerSecond(orv::Unit(SpeedUnit()), m_speed->value());
}
void ShotPropertiesDialog::setSpeed(double metresPerSecond) {
    SetValue(m_speed,
             orv::UnitConverter::MetersPerSecondToUnit(orv::Unit(SpeedUnit()), metresPerSecond));
}

// Returns 0 for keeping the speed, 1 for a set time and 2 for a set speed.
int ShotPropertiesDialog::speedControl() const {
    if (m_keepSpeed->isChecked())
        return 0;
    // The second test covers the state with no button checked, which counts as a set time.
    if (m_setTime->isChecked() || !m_setSpeed->isChecked())
        return 1;
    return 2;
}

void ShotPropertiesDialog::setSpeedControl(int control) {
    // With the signals blocked, the speed and time boxes keep their enabled state until the next
    // UpdateControlStates().
    const QSignalBlocker a(m_keepSpeed), b(m_setSpeed), c(m_setTime);
    // A disabled choice cannot be selected, so 0 turns into 1 here. Numbers other than 0 and 2
    // also end at the set time button below.
    if (control == 0 && !m_keepSpeed->isEnabled())
        control = 1;
    // The three are one exclusive group: checking one unchecks the others.
    if (control == 0)
        m_keepSpeed->setChecked(true);
    else if (control == 2)
        m_setSpeed->setChecked(true);
    else
        m_setTime->setChecked(true);
}

bool ShotPropertiesDialog::isKeepSpeedDisabled() const {
    // isEnabled() is false as well while a parent widget is disabled, so this can report true
    // without a call to setKeepSpeedDisabled().
    return !m_keepSpeed->isEnabled();
}

void ShotPropertiesDialog::setKeepSpeedDisabled(bool disabled) {
    // Enabling the button again does not select it: a choice that moved to the set time button
    // stays there.
    m_keepSpeed->setEnabled(!disabled);
    if (disabled && m_keepSpeed->isChecked()) {
        // An exclusive group does not let its checked button go: another takes its place.
        const QSignalBlocker a(m_keepSpeed), b(m_setTime);
        // Just these two buttons change state here, because the speed button was already
        // unchecked. That is why it needs no blocker.
        m_setTime->setChecked(true);
    }
}

QPixmap ShotPropertiesDialog::thumbnail() const {
    // Gives a null pixmap when none has been set.
    return m_thumbnail->pixmap(Qt::ReturnByValue);
}

// Both pages show the picture, so switching the sequence type needs no copy; thumbnail() reads the
// shot page alone.
void ShotPropertiesDialog::setThumbnail(const QPixmap& pixmap) {
    m_thumbnail->setPixmap(pixmap);
    m_keyframeThumbnail->setPixmap(pixmap);
}

void ShotPropertiesDialog::setTotalDuration(double seconds) {
    // One decimal is shown, so 12.34 appears as "12.3 seconds". The label is display text; the
    // exact total is asked of the editor.
    m_totalValue->setText(QString::number(seconds, 'f', 1) + tr(" seconds"));
}

// The third distance box gets the length suffix too, although pan and zoom needs a percent sign
// there. While that motion is showing, call UpdateControlStates() after this to put the sign back.
void ShotPropertiesDialog::updateUnitSuffixes() {
    const QString length = UnitSuffix(LengthUnit());
    m_distance->setSuffix(length);
    m_distance2->setSuffix(length);
    m_distance3->setSuffix(length);
    m_speed->setSuffix(UnitSuffix(SpeedUnit()));
}

// ---- control states -------------------------------------------------------------------------

void ShotPropertiesDialog::SetItems(QComboBox* combo, const QStringList& items) {
    const QSignalBlocker block(combo);
    // Read before clear(), which drops the current row. Going from Left and Right to Percentage In
    // and Percentage Out with row 1 chosen keeps row 1; an empty box, at -1, starts on row 0.
    const int index = combo->currentIndex();
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(index >= 0 && index < items.size() ? index : 0);
}

// Sets the visibility of whole rows, so callers that want part of a row hidden have to hide it
// after this call, or it would be shown again.
void ShotPropertiesDialog::ShowParameterRows(bool first, bool second, bool third, bool angles) {
    m_distanceLabel->setVisible(first);
    m_distanceDirection->setVisible(first);
    m_distance->setVisible(first);
    m_distance2Label->setVisible(second);
    m_distance2Direction->setVisible(second);
    m_distance2->setVisible(second);
    m_wantDistance3->setVisible(third);
    m_distance3Direction->setVisible(third);
    m_distance3->setVisible(third);
    m_angleDirection->setVisible(angles);
    m_angle->setVisible(angles);
    m_angle2Direction->setVisible(angles);
    m_angle2->setVisible(angles);
}

// Derives the layout from the widgets and the preview, recording and selector flags. It can be
// repeated freely as far as the layout goes, but in path mode it also asks the editor to refresh
// the durations.
void ShotPropertiesDialog::UpdateControlStates() {
    // Row 2 is the cut, as its texts below show, and a cut has no length.
    m_transitionDuration->setVisible(transitionIndex() != 2);
    if (sequenceType() != 0) {
        m_general->setTitle(tr("Camera path"));
        m_sequenceNameLabel->setText(tr("Name:"));
        m_shotName->hide();
        m_shotNameLabel->hide();
        m_motionGroup->hide();
        m_totalLabel->show();
        m_totalValue->show();
        m_change->show();
        // During a preview the parameter groups are hidden, here and in the branch for a single
        // shot.
        m_keyframeGroup->setVisible(!m_previewing);
        m_transition->setItemText(0, tr("Fade from black into path"));
        m_transition->setItemText(1, tr("Fade from white into path"));
        m_transition->setItemText(2, tr("Cut to path"));
        // A box can be edited just when its own button is checked, so keeping the speed greys out
        // both.
        m_keyframeTime->setEnabled(m_setTime->isChecked());
        m_speed->setEnabled(m_setSpeed->isChecked());
        // Stays off without an editor or while the total is exactly zero.
        m_change->setEnabled(m_editor && m_editor->TotalDuration() != 0.0);
        if (m_editor)
            m_editor->RefreshDurations();
    } else {
        m_general->setTitle(tr("General"));
        m_sequenceNameLabel->setText(tr("Sequence name:"));
        m_totalLabel->hide();
        m_totalValue->hide();
        m_change->hide();
        m_keyframeGroup->hide();
        m_shotName->show();
        m_shotNameLabel->show();
        m_motionGroup->setVisible(!m_previewing);
        m_transition->setItemText(0, tr("Fade from black into shot"));
        m_transition->setItemText(1, tr("Fade from white into shot"));
        m_transition->setItemText(2, tr("Cut to shot"));

        const int kind = shotKind();
        const bool cinematic = kind == 0;
        m_motion->setVisible(cinematic);
        m_target->setVisible(cinematic);
        m_lookAt->setVisible(cinematic);
        // QT_TR_NOOP marks the texts for extraction; tr() translates them at each refresh, so a
        // static table does not fix the language. The order matches the rows of the target box.
        static const char* const kResetTexts[] = {
            QT_TR_NOOP("Reset Start"), QT_TR_NOOP("Reset Half-way"), QT_TR_NOOP("Reset End")};
        const int target = targetCameraPosition();
        // The range test protects the table: an empty target box gives -1 and falls back to the
        // plain text.
        m_reset->setText(cinematic && target >= 0 && target < 3 ? tr(kResetTexts[target])
                                                                : tr("Reset Position"));
        // Kind 2 is the recorded shot. It swaps the reset button for one that starts or cancels
        // recording.
        if (kind == 2) {
            m_record->setText(m_recording ? tr("Cancel Recording") : tr("Start Recording"));
            m_record->show();
            m_reset->hide();
        } else {
            m_record->hide();
            m_reset->show();
        }

        // Cleared first so that no text from an earlier motion remains; the cases below fill in
        // what they use.
        m_distanceLabel->clear();
        m_distance2Label->clear();
        if (!cinematic) {
            ShowParameterRows(false, false, false, false);
            m_lookAt->hide();
        } else {
            switch (motionIndex()) {
            case kZoomIn:
            case kZoomOut:
            case kTrackLeft:
            case kTrackRight: {
                // The look-at box applies to tracking and is hidden for zooming. Both pairs need
                // one distance and share the rest.
                const bool track = motionIndex() == kTrackLeft || motionIndex() == kTrackRight;
                ShowParameterRows(true, false, false, false);
                m_distanceLabel->setText(tr("Distance:"));
                // The motion already names its direction, so the box that ShowParameterRows() has
                // just shown goes away again.
                m_distanceDirection->hide();
                m_lookAt->setVisible(track);
                break;
            }
            case kCraneUp:
            case kCraneDown: {
                const bool up = motionIndex() == kCraneUp;
                // The third row is the optional sideways distance, which the check box turns on.
                ShowParameterRows(true, true, true, false);
                m_distanceLabel->setText(up ? tr("Distance Up:") : tr("Distance Down:"));
                m_distance2Label->setText(up ? tr("Distance Back:") : tr("Distance Forward:"));
                m_distanceDirection->hide();
                m_distance2Direction->hide();
                // Pan and zoom puts other texts into this same box, so they are filled in again
                // whenever a crane motion is shown.
                SetItems(m_distance3Direction, {tr("Left"), tr("Right")});
                // Needed besides wantDistance3Changed(), because setWantDistance3() blocks the
                // signal that would run that slot.
                m_distance3->setEnabled(wantDistance3());
                m_distance3Direction->setEnabled(wantDistance3());
                m_lookAt->show();
                // Takes off the percent sign that pan and zoom leaves on the third box.
                updateUnitSuffixes();
                break;
            }
            case kLookAround:
            case kOrbit:
                ShowParameterRows(false, false, false, true);
                m_lookAt->hide();
                break;
            case kPanZoom:
                ShowParameterRows(true, true, true, false);
                // The direction boxes carry the wording for these rows, and the percentage is not
                // optional, so both labels and the check box are hidden.
                m_distanceLabel->hide();
                m_distance2Label->hide();
                m_wantDistance3->hide();
                SetItems(m_distanceDirection, {tr("Distance Left"), tr("Distance Right")});
                SetItems(m_distance2Direction, {tr("Distance Up"), tr("Distance Down")});
                SetItems(m_distance3Direction, {tr("Percentage In"), tr("Percentage Out")});
                // A crane motion may have left these two disabled, and there is no check box here
                // to turn them on.
                m_distance3->setEnabled(true);
                m_distance3Direction->setEnabled(true);
                // Replaces the length suffix; distance3() skips the conversion for this same
                // motion.
                m_distance3->setSuffix(tr(" %"));
                m_lookAt->hide();
                break;
            // Reached at -1, when no motion is selected.
            default:
                ShowParameterRows(false, false, false, false);
                break;
            }
        }
    }
    m_preview->setText(m_previewing ? tr("Stop Preview") : tr("Preview"));
    // Looping cannot be switched while a preview runs.
    m_loop->setEnabled(!m_previewing);
    m_sequenceTypeRow->setVisible(m_showSelector && !m_previewing);
    m_general->setVisible(!m_previewing);
}

// ---- slots ----------------------------------------------------------------------------------

void ShotPropertiesDialog::accept() {
    // With an editor the decision to close is left to it, and QDialog::accept() is not called from
    // here.
    if (m_editor)
        m_editor->Accept();
    else
        QDialog::accept();
}

void ShotPropertiesDialog::closeEvent(QCloseEvent* event) {
    // Closing the window takes the same route as the Close button, so the editor hears of both.
    accept();
    event->accept();
}

void ShotPropertiesDialog::help() {}

void ShotPropertiesDialog::comboBoxChanged() {
    UpdateControlStates();
}

void ShotPropertiesDialog::shotTypeChanged() {
    // The editor goes first, so that the refresh below works from whatever values it has set.
    if (m_editor)
        m_editor->ResetShotTypeDefaults();
    UpdateControlStates();
}

void ShotPropertiesDialog::sequenceTypeChanged() {
    // Also comes before the copying, so a value changed by the editor is the one carried over.
    if (m_editor)
        m_editor->ResetShotTypeDefaults();
    // Without the blockers a new keyframe time would run updateSequence() before the layout is
    // switched; UpdateControlStates() at the end does that refresh instead.
    const QSignalBlocker a(m_duration), b(m_keyframeTime), c(m_shotName), d(m_keyframeName);
    if (sequenceType() != 0) {
        // The page being shown takes over from the page being left: a shot of 5 seconds becomes a
        // keyframe time of 5, and the reverse on the way back.
        m_keyframeTime->setValue(m_duration->value());
        m_keyframeName->setText(m_shotName->text());
    } else {
        m_duration->setValue(m_keyframeTime->value());
        m_shotName->setText(m_keyframeName->text());
    }
    UpdateControlStates();
}

void ShotPropertiesDialog::previewButtonClicked() {
    // Locked before the editor is called; the next UpdateControlStates() sets it again from the
    // preview flag.
    m_loop->setEnabled(false);
    if (m_editor)
        m_editor->Preview();
}

void ShotPropertiesDialog::recordButtonClicked() {
    if (m_editor)
        m_editor->ToggleRecording();
}

void ShotPropertiesDialog::cameraResetButtonClicked() {
    if (m_editor)
        m_editor->ResetCamera();
}

void ShotPropertiesDialog::wantDistance3Changed(int state) {
    // The same rule as in the crane case of UpdateControlStates(), applied at once when the user
    // clicks the box.
    m_distance3->setEnabled(state == Qt::Checked);
    m_distance3Direction->setEnabled(state == Qt::Checked);
}

void ShotPropertiesDialog::updateSequence() {
    // The connected boxes belong to the keyframe group, so a change to them means nothing for a
    // single shot.
    if (m_editor && sequenceType() != 0)
        m_editor->RefreshDurations();
}

void ShotPropertiesDialog::changeTotalDurationClicked() {
    if (!m_editor)
        return;
    orv::ChangePathDurationDialog dialog(this);
    const double total = m_editor->TotalDuration();
    // Both numbers start at the current total, so confirming without an edit asks for the length
    // the path already has.
    dialog.setCurrentDuration(total);
    dialog.setDuration(total);
    const std::intptr_t result = orv::UiPrompt::Current()->dialog(
        {static_cast<QWidget*>(&dialog), "orv::ChangePathDurationDialog", 0, 0});
    // Cancelling leaves the durations as they were.
    if (result == QDialog::Accepted)
        m_editor->SetTotalDuration(dialog.duration());
}

} // namespace Orbitra
