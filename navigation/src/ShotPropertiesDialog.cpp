#include "svnavui/ShotPropertiesDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "svcore/coordsys/UnitConverter.h"
#include "svcore/runtime/UiPrompt.h"
#include "svnavui/ChangePathDurationDialog.h"
#include "svnavui/OrvShotEditor.h"

namespace Orbitra {

namespace {

// Camera-motion indices of the dialog.
enum Motion {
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

constexpr int kUndefinedUnit = 12;
constexpr double kLargest = 1000000.0;

QDoubleSpinBox* SpinBox(QWidget* parent, double minimum, double maximum) {
    auto* box = new QDoubleSpinBox(parent);
    box->setDecimals(1);
    box->setRange(minimum, maximum);
    return box;
}

QString UnitSuffix(int unit) {
    const char* abbreviation = orv::UnitConverter::UnitToEnglishAbbr(orv::Unit(unit));
    return QStringLiteral(" ") +
           (abbreviation ? QCoreApplication::translate("orv::UnitConverter", abbreviation)
                         : QString());
}

} // namespace

ShotPropertiesDialog::ShotPropertiesDialog(OrvShotEditor* editor, QWidget* parent)
    : QDialog(parent), m_editor(editor) {
    setWindowTitle(tr("Flythread Shot Properties"));
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // 1. Sequence type.
    m_sequenceTypeRow = new QWidget(this);
    auto* typeForm = new QFormLayout(m_sequenceTypeRow);
    typeForm->setContentsMargins(0, 0, 0, 0);
    m_sequenceType = new QComboBox(m_sequenceTypeRow);
    m_sequenceType->addItems({tr("Sequence of shots"), tr("Camera path")});
    m_sequenceType->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    typeForm->addRow(tr("Sequence type:"), m_sequenceType);
    layout->addWidget(m_sequenceTypeRow);

    // 2. General.
    m_general = new QGroupBox(tr("General"), this);
    auto* generalLayout = new QVBoxLayout(m_general);
    auto* names = new QFormLayout();
    m_shotNameLabel = new QLabel(tr("Shot name:"), m_general);
    m_shotName = new QLineEdit(m_general);
    names->addRow(m_shotNameLabel, m_shotName);
    m_sequenceNameLabel = new QLabel(tr("Sequence name:"), m_general);
    m_sequenceName = new QLineEdit(m_general);
    names->addRow(m_sequenceNameLabel, m_sequenceName);
    generalLayout->addLayout(names);
    auto* transitionGrid = new QGridLayout();
    transitionGrid->addWidget(new QLabel(tr("Transition in:"), m_general), 0, 0);
    m_transition = new QComboBox(m_general);
    m_transition->addItems(
        {tr("Fade from black into shot"), tr("Fade from white into shot"), tr("Cut to shot")});
    transitionGrid->addWidget(m_transition, 0, 1);
    m_transitionDuration = SpinBox(m_general, 0.1, kLargest);
    m_transitionDuration->setPrefix(tr(" over "));
    m_transitionDuration->setSuffix(tr(" seconds"));
    transitionGrid->addWidget(m_transitionDuration, 0, 2);
    m_totalLabel = new QLabel(tr("Total duration:"), m_general);
    transitionGrid->addWidget(m_totalLabel, 1, 0);
    m_totalValue = new QLabel(tr("n/a"), m_general);
    m_totalValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    transitionGrid->addWidget(m_totalValue, 1, 1);
    m_change = new QPushButton(tr("Change..."), m_general);
    transitionGrid->addWidget(m_change, 1, 2);
    generalLayout->addLayout(transitionGrid);
    layout->addWidget(m_general);

    // 3. Key frame of a camera path.
    m_keyframeGroup = new QGroupBox(tr("Key frame"), this);
    auto* keyLayout = new QVBoxLayout(m_keyframeGroup);
    auto* keyForm = new QFormLayout();
    m_keyframeName = new QLineEdit(m_keyframeGroup);
    keyForm->addRow(tr("Name:"), m_keyframeName);
    keyLayout->addLayout(keyForm);
    auto* keyColumns = new QHBoxLayout();
    auto* keyLeft = new QVBoxLayout();
    m_keyframeThumbnail = new QLabel(m_keyframeGroup);
    m_keyframeThumbnail->setAlignment(Qt::AlignCenter);
    keyLeft->addWidget(m_keyframeThumbnail);
    m_keyframeReset = new QPushButton(tr("Reset Position"), m_keyframeGroup);
    keyLeft->addWidget(m_keyframeReset);
    keyColumns->addLayout(keyLeft);
    auto* speedGroup = new QGroupBox(tr("Camera speed control"), m_keyframeGroup);
    auto* speedGrid = new QGridLayout(speedGroup);
    m_keepSpeed = new QRadioButton(tr("Keep speed"), speedGroup);
    speedGrid->addWidget(m_keepSpeed, 0, 0, 1, 2);
    m_setSpeed = new QRadioButton(tr("Set speed:"), speedGroup);
    speedGrid->addWidget(m_setSpeed, 1, 0);
    m_speed = SpinBox(speedGroup, 0.1, kLargest);
    m_speed->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    speedGrid->addWidget(m_speed, 1, 1);
    m_setTime = new QRadioButton(tr("Set time to\nnext key frame:"), speedGroup);
    speedGrid->addWidget(m_setTime, 2, 0);
    m_keyframeTime = SpinBox(speedGroup, 0.1, kLargest);
    m_keyframeTime->setSuffix(tr(" seconds"));
    speedGrid->addWidget(m_keyframeTime, 2, 1);
    speedGrid->addWidget(new QLabel(tr("Waiting time:"), speedGroup), 3, 0);
    m_waiting = SpinBox(speedGroup, 0.0, kLargest);
    m_waiting->setSuffix(tr(" seconds"));
    speedGrid->addWidget(m_waiting, 3, 1);
    speedGrid->addWidget(new QLabel(tr("View behavior:"), speedGroup), 4, 0);
    m_viewBehaviour = new QComboBox(speedGroup);
    m_viewBehaviour->addItems(
        {tr("Interpolate direction"), tr("Interpolate focus point"), tr("Look along path")});
    speedGrid->addWidget(m_viewBehaviour, 4, 1);
    keyColumns->addWidget(speedGroup);
    keyLayout->addLayout(keyColumns);
    layout->addWidget(m_keyframeGroup);

    // 4. Camera motion of a shot.
    m_motionGroup = new QGroupBox(tr("Camera Motion"), this);
    auto* motionLayout = new QVBoxLayout(m_motionGroup);
    auto* kindForm = new QFormLayout();
    m_shotKind = new QComboBox(m_motionGroup);
    m_shotKind->addItems(
        {tr("Cinematic (one keyframe plus path)"), tr("Still (no motion)"), tr("Recorded walk")});
    kindForm->addRow(tr("Motion type:"), m_shotKind);
    motionLayout->addLayout(kindForm);
    auto* motionColumns = new QHBoxLayout();
    auto* motionLeft = new QVBoxLayout();
    m_target = new QComboBox(m_motionGroup);
    m_target->addItems({tr("Start here"), tr("Half-way point"), tr("End here")});
    motionLeft->addWidget(m_target);
    m_thumbnail = new QLabel(m_motionGroup);
    m_thumbnail->setAlignment(Qt::AlignCenter);
    motionLeft->addWidget(m_thumbnail);
    m_reset = new QPushButton(tr("Reset Start"), m_motionGroup);
    motionLeft->addWidget(m_reset);
    motionColumns->addLayout(motionLeft);
    auto* motionRight = new QVBoxLayout();
    m_motion = new QComboBox(m_motionGroup);
    m_motion->addItems({tr("Zoom in"), tr("Zoom out"), tr("Track left"), tr("Track right"),
                        tr("Crane up"), tr("Crane down"), tr("Look around"), tr("Orbit"),
                        tr("Pan + zoom")});
    motionRight->addWidget(m_motion);
    auto* durationForm = new QFormLayout();
    m_duration = SpinBox(m_motionGroup, 0.1, kLargest);
    m_duration->setSuffix(tr(" seconds"));
    durationForm->addRow(tr("Duration:"), m_duration);
    motionRight->addLayout(durationForm);

    // 5. Parameters.
    auto* grid = new QGridLayout();
    m_distanceLabel = new QLabel(m_motionGroup);
    grid->addWidget(m_distanceLabel, 0, 0);
    m_distanceDirection = new QComboBox(m_motionGroup);
    m_distanceDirection->addItems({tr("Distance Left"), tr("Distance Right")});
    grid->addWidget(m_distanceDirection, 0, 1);
    m_distance = SpinBox(m_motionGroup, 0.0, kLargest);
    grid->addWidget(m_distance, 0, 2);
    m_distance2Label = new QLabel(m_motionGroup);
    grid->addWidget(m_distance2Label, 1, 0);
    m_distance2Direction = new QComboBox(m_motionGroup);
    m_distance2Direction->addItems({tr("Distance Up"), tr("Distance Down")});
    grid->addWidget(m_distance2Direction, 1, 1);
    m_distance2 = SpinBox(m_motionGroup, 0.0, kLargest);
    grid->addWidget(m_distance2, 1, 2);
    m_wantDistance3 = new QCheckBox(m_motionGroup);
    grid->addWidget(m_wantDistance3, 2, 0);
    m_distance3Direction = new QComboBox(m_motionGroup);
    m_distance3Direction->addItems({tr("Distance Left"), tr("Distance Right")});
    grid->addWidget(m_distance3Direction, 2, 1);
    m_distance3 = SpinBox(m_motionGroup, 0.0, kLargest);
    grid->addWidget(m_distance3, 2, 2);
    m_angleDirection = new QComboBox(m_motionGroup);
    m_angleDirection->addItems({tr("Left"), tr("Right")});
    grid->addWidget(m_angleDirection, 3, 1);
    m_angle = SpinBox(m_motionGroup, 0.0, 360.0);
    grid->addWidget(m_angle, 3, 2);
    m_angle2Direction = new QComboBox(m_motionGroup);
    m_angle2Direction->addItems({tr("Up"), tr("Down")});
    grid->addWidget(m_angle2Direction, 4, 1);
    m_angle2 = SpinBox(m_motionGroup, 0.0, 360.0);
    grid->addWidget(m_angle2, 4, 2);
    motionRight->addLayout(grid);
    m_lookAt = new QCheckBox(tr("Lock camera on center-of-interest"), m_motionGroup);
    motionRight->addWidget(m_lookAt);
    m_record = new QPushButton(tr("Start Recording"), m_motionGroup);
    motionRight->addWidget(m_record);
    motionColumns->addLayout(motionRight);
    motionLayout->addLayout(motionColumns);
    layout->addWidget(m_motionGroup);

    // 6. Preview.
    auto* previewRow = new QHBoxLayout();
    previewRow->setContentsMargins(20, 20, 20, 20);
    previewRow->addStretch();
    m_preview = new QPushButton(tr("Preview"), this);
    previewRow->addWidget(m_preview);
    m_loop = new QCheckBox(tr("Loop"), this);
    previewRow->addWidget(m_loop);
    previewRow->addStretch();
    layout->addLayout(previewRow);

    // 7. Close.
    m_buttons = new QDialogButtonBox(Qt::Horizontal, this);
    m_buttons->setCenterButtons(true);
    QPushButton* close = m_buttons->addButton(tr("Close"), QDialogButtonBox::AcceptRole);
    close->setDefault(true);
    layout->addWidget(m_buttons);

    for (QWidget* widget :
         {static_cast<QWidget*>(m_general), static_cast<QWidget*>(m_keyframeGroup),
          static_cast<QWidget*>(m_motionGroup), static_cast<QWidget*>(m_buttons)})
        widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    const auto index = QOverload<int>::of(&QComboBox::currentIndexChanged);
    const auto value = QOverload<double>::of(&QDoubleSpinBox::valueChanged);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &ShotPropertiesDialog::accept);
    connect(m_buttons, &QDialogButtonBox::helpRequested, this, &ShotPropertiesDialog::help);
    connect(m_transition, index, this, &ShotPropertiesDialog::comboBoxChanged);
    connect(m_target, index, this, &ShotPropertiesDialog::comboBoxChanged);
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
    for (QRadioButton* radio : {m_keepSpeed, m_setSpeed, m_setTime})
        connect(radio, &QRadioButton::toggled, this, &ShotPropertiesDialog::UpdateControlStates);
    for (QDoubleSpinBox* box : {m_speed, m_keyframeTime, m_waiting})
        connect(box, value, this, &ShotPropertiesDialog::updateSequence);
    connect(m_change, &QPushButton::clicked, this,
            &ShotPropertiesDialog::changeTotalDurationClicked);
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

void SetIndex(QComboBox* combo, int index) {
    if (index < 0 || index >= combo->count())
        return;
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(index);
}

void SetValue(QDoubleSpinBox* box, double value) {
    const QSignalBlocker block(box);
    box->setValue(value);
}

} // namespace

int ShotPropertiesDialog::sequenceType() const {
    return m_sequenceType->currentIndex();
}

void ShotPropertiesDialog::setSequenceType(int index, bool showSelector) {
    SetIndex(m_sequenceType, index);
    m_showSelector = showSelector;
    m_sequenceTypeRow->setVisible(showSelector && !m_previewing);
}

QString ShotPropertiesDialog::shotName() const {
    return sequenceType() != 0 ? m_keyframeName->text() : m_shotName->text();
}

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

double ShotPropertiesDialog::duration() const {
    return sequenceType() != 0 ? m_keyframeTime->value() : m_duration->value();
}

void ShotPropertiesDialog::setDuration(double seconds) {
    SetValue(m_duration, seconds);
    SetValue(m_keyframeTime, seconds);
}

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
    if (shotKind() == 0 && motionIndex() == kPanZoom)
        return m_distance3->value();
    return orv::UnitConverter::UnitToMeters(orv::Unit(LengthUnit()), m_distance3->value());
}
void ShotPropertiesDialog::setDistance3(double value) {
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
double ShotPropertiesDialog::speed() const {
    return orv::UnitConverter::UnitToMetersPerSecond(orv::Unit(SpeedUnit()), m_speed->value());
}
void ShotPropertiesDialog::setSpeed(double metresPerSecond) {
    SetValue(m_speed,
             orv::UnitConverter::MetersPerSecondToUnit(orv::Unit(SpeedUnit()), metresPerSecond));
}

int ShotPropertiesDialog::speedControl() const {
    if (m_keepSpeed->isChecked())
        return 0;
    if (m_setTime->isChecked() || !m_setSpeed->isChecked())
        return 1;
    return 2;
}

void ShotPropertiesDialog::setSpeedControl(int control) {
    const QSignalBlocker a(m_keepSpeed), b(m_setSpeed), c(m_setTime);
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
    return !m_keepSpeed->isEnabled();
}

void ShotPropertiesDialog::setKeepSpeedDisabled(bool disabled) {
    m_keepSpeed->setEnabled(!disabled);
    if (disabled && m_keepSpeed->isChecked()) {
        // An exclusive group does not let its checked button go: another takes its place.
        const QSignalBlocker a(m_keepSpeed), b(m_setTime);
        m_setTime->setChecked(true);
    }
}

QPixmap ShotPropertiesDialog::thumbnail() const {
    return m_thumbnail->pixmap(Qt::ReturnByValue);
}

void ShotPropertiesDialog::setThumbnail(const QPixmap& pixmap) {
    m_thumbnail->setPixmap(pixmap);
    m_keyframeThumbnail->setPixmap(pixmap);
}

void ShotPropertiesDialog::setTotalDuration(double seconds) {
    m_totalValue->setText(QString::number(seconds, 'f', 1) + tr(" seconds"));
}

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
    const int index = combo->currentIndex();
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(index >= 0 && index < items.size() ? index : 0);
}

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

void ShotPropertiesDialog::UpdateControlStates() {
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
        m_keyframeGroup->setVisible(!m_previewing);
        m_transition->setItemText(0, tr("Fade from black into path"));
        m_transition->setItemText(1, tr("Fade from white into path"));
        m_transition->setItemText(2, tr("Cut to path"));
        m_keyframeTime->setEnabled(m_setTime->isChecked());
        m_speed->setEnabled(m_setSpeed->isChecked());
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
        static const char* const kResetTexts[] = {
            QT_TR_NOOP("Reset Start"), QT_TR_NOOP("Reset Half-way"), QT_TR_NOOP("Reset End")};
        const int target = targetCameraPosition();
        m_reset->setText(cinematic && target >= 0 && target < 3 ? tr(kResetTexts[target])
                                                                : tr("Reset Position"));
        if (kind == 2) {
            m_record->setText(m_recording ? tr("Cancel Recording") : tr("Start Recording"));
            m_record->show();
            m_reset->hide();
        } else {
            m_record->hide();
            m_reset->show();
        }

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
                const bool track = motionIndex() == kTrackLeft || motionIndex() == kTrackRight;
                ShowParameterRows(true, false, false, false);
                m_distanceLabel->setText(tr("Distance:"));
                m_distanceDirection->hide();
                m_lookAt->setVisible(track);
                break;
            }
            case kCraneUp:
            case kCraneDown: {
                const bool up = motionIndex() == kCraneUp;
                ShowParameterRows(true, true, true, false);
                m_distanceLabel->setText(up ? tr("Distance Up:") : tr("Distance Down:"));
                m_distance2Label->setText(up ? tr("Distance Back:") : tr("Distance Forward:"));
                m_distanceDirection->hide();
                m_distance2Direction->hide();
                SetItems(m_distance3Direction, {tr("Left"), tr("Right")});
                m_distance3->setEnabled(wantDistance3());
                m_distance3Direction->setEnabled(wantDistance3());
                m_lookAt->show();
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
                m_distanceLabel->hide();
                m_distance2Label->hide();
                m_wantDistance3->hide();
                SetItems(m_distanceDirection, {tr("Distance Left"), tr("Distance Right")});
                SetItems(m_distance2Direction, {tr("Distance Up"), tr("Distance Down")});
                SetItems(m_distance3Direction, {tr("Percentage In"), tr("Percentage Out")});
                m_distance3->setEnabled(true);
                m_distance3Direction->setEnabled(true);
                m_distance3->setSuffix(tr(" %"));
                m_lookAt->hide();
                break;
            default:
                ShowParameterRows(false, false, false, false);
                break;
            }
        }
    }
    m_preview->setText(m_previewing ? tr("Stop Preview") : tr("Preview"));
    m_loop->setEnabled(!m_previewing);
    m_sequenceTypeRow->setVisible(m_showSelector && !m_previewing);
    m_general->setVisible(!m_previewing);
}

// ---- slots ----------------------------------------------------------------------------------

void ShotPropertiesDialog::accept() {
    if (m_editor)
        m_editor->Accept();
    else
        QDialog::accept();
}

void ShotPropertiesDialog::closeEvent(QCloseEvent* event) {
    accept();
    event->accept();
}

void ShotPropertiesDialog::help() {}

void ShotPropertiesDialog::comboBoxChanged() {
    UpdateControlStates();
}

void ShotPropertiesDialog::shotTypeChanged() {
    if (m_editor)
        m_editor->ResetShotTypeDefaults();
    UpdateControlStates();
}

void ShotPropertiesDialog::sequenceTypeChanged() {
    if (m_editor)
        m_editor->ResetShotTypeDefaults();
    const QSignalBlocker a(m_duration), b(m_keyframeTime), c(m_shotName), d(m_keyframeName);
    if (sequenceType() != 0) {
        m_keyframeTime->setValue(m_duration->value());
        m_keyframeName->setText(m_shotName->text());
    } else {
        m_duration->setValue(m_keyframeTime->value());
        m_shotName->setText(m_keyframeName->text());
    }
    UpdateControlStates();
}

void ShotPropertiesDialog::previewButtonClicked() {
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
    m_distance3->setEnabled(state == Qt::Checked);
    m_distance3Direction->setEnabled(state == Qt::Checked);
}

void ShotPropertiesDialog::updateSequence() {
    if (m_editor && sequenceType() != 0)
        m_editor->RefreshDurations();
}

void ShotPropertiesDialog::changeTotalDurationClicked() {
    if (!m_editor)
        return;
    orv::ChangePathDurationDialog dialog(this);
    const double total = m_editor->TotalDuration();
    dialog.setCurrentDuration(total);
    dialog.setDuration(total);
    const std::intptr_t result = orv::UiPrompt::Current()->dialog(
        {static_cast<QWidget*>(&dialog), "orv::ChangePathDurationDialog", 0, 0});
    if (result == QDialog::Accepted)
        m_editor->SetTotalDuration(dialog.duration());
}

} // namespace Orbitra
