/*
 * Presents one storyboard shot for editing and exchanges its values as plain numbers, texts and
 * indexes, so the dialog itself needs no shot type. OrvShotEditor makes the window, moves values
 * through the setters and getters, and carries out the commands; the dialog keeps a pointer back
 * to it. Besides that pointer and three flags, the members are widgets, so what they show is the
 * state. Setting a Qt widget from code can emit the same signals as a user's edit, which is why
 * the editor counts its own fills and writes nothing back to the shot during them.
 */
#pragma once

#include <QDialog>
#include <QPixmap>

#include "svnavui/SvNavUiExport.h"

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace Orbitra {

class OrvShotEditor;

// The window of the shot editor: one storyboard shot with its sequence (a sequence of shots or
// a camera path), its name, the transition into it and its camera motion or key-frame speed.
// Lengths and speeds show in the editor's units and are read back in metres.
class SVNAVUI_EXPORT ShotPropertiesDialog : public QDialog {
    Q_OBJECT

public:
    ShotPropertiesDialog(OrvShotEditor* editor, QWidget* parent);

    int sequenceType() const;
    void setSequenceType(int index, bool showSelector);
    QString shotName() const;
    void setShotName(const QString& name);
    QString sequenceName() const;
    void setSequenceName(const QString& name);
    int motionIndex() const;
    void setMotionIndex(int index);
    int transitionIndex() const;
    void setTransitionIndex(int index);
    double transitionDuration() const;
    void setTransitionDuration(double seconds);
    int shotKind() const;
    void setShotKind(int index);
    int targetCameraPosition() const;
    void setTargetCameraPosition(int index);
    double duration() const;
    void setDuration(double seconds);
    double distance() const;
    // A QDoubleSpinBox rounds to its decimals and clamps to its range, so a distance read back can
    // differ slightly from the one set.
    void setDistance(double metres);
    double distance2() const;
    void setDistance2(double metres);
    // A length, except for a pan-and-zoom motion, where it is a percentage of the distance.
    double distance3() const;
    // Set the motion first, because it decides what the number means: 50 is half the distance for
    // a pan-and-zoom motion but a length of 50 metres for the others.
    void setDistance3(double value);
    int distanceDirection() const;
    void setDistanceDirection(int index);
    int distance2Direction() const;
    void setDistance2Direction(int index);
    int distance3Direction() const;
    void setDistance3Direction(int index);
    double angle() const;
    void setAngle(double degrees);
    double angle2() const;
    void setAngle2(double degrees);
    int angleDirection() const;
    void setAngleDirection(int index);
    int angle2Direction() const;
    void setAngle2Direction(int index);
    bool wantDistance3() const;
    void setWantDistance3(bool want);
    bool lookAtCenter() const;
    void setLookAtCenter(bool lock);
    bool isLooping() const;
    void setLooping(bool loop);
    double waitingTime() const;
    void setWaitingTime(double seconds);
    int viewTransition() const;
    void setViewTransition(int index);
    double speed() const;
    void setSpeed(double metresPerSecond);
    // 0 keep speed, 1 set time to the next key frame, 2 set speed.
    int speedControl() const;
    // The numbers do not follow the order in which the radio buttons are declared below:
    // m_setSpeed comes before m_setTime, yet setting the time is 1 and setting the speed is 2.
    void setSpeedControl(int control);
    bool isKeepSpeedDisabled() const;
    // Disabling a Qt radio button does not uncheck it, so this state and speedControl() are
    // separate questions.
    void setKeepSpeedDisabled(bool disabled);
    QPixmap thumbnail() const;
    void setThumbnail(const QPixmap& pixmap);
    void setTotalDuration(double seconds);
    void updateUnitSuffixes();

    // Only the flag changes here, as in setPreviewing(); no widget is touched, so controls that
    // depend on it need a separate refresh.
    void setRecording(bool recording) { m_recording = recording; }
    bool isRecording() const { return m_recording; }
    void setPreviewing(bool previewing) { m_previewing = previewing; }
    bool isPreviewing() const { return m_previewing; }

    // The widgets, for the editor and for tests.
    QWidget* sequenceTypeRow() const { return m_sequenceTypeRow; }
    QComboBox* sequenceTypeCombo() const { return m_sequenceType; }
    QGroupBox* generalGroup() const { return m_general; }
    QGroupBox* keyframeGroup() const { return m_keyframeGroup; }
    QGroupBox* motionGroup() const { return m_motionGroup; }
    QComboBox* transitionCombo() const { return m_transition; }
    QDoubleSpinBox* transitionDurationBox() const { return m_transitionDuration; }
    QComboBox* shotKindCombo() const { return m_shotKind; }
    QComboBox* motionCombo() const { return m_motion; }
    QComboBox* targetCombo() const { return m_target; }
    QDoubleSpinBox* distanceBox() const { return m_distance; }
    QDoubleSpinBox* distance2Box() const { return m_distance2; }
    QDoubleSpinBox* distance3Box() const { return m_distance3; }
    QComboBox* distance3DirectionCombo() const { return m_distance3Direction; }
    QDoubleSpinBox* speedBox() const { return m_speed; }
    QDoubleSpinBox* keyframeTimeBox() const { return m_keyframeTime; }
    QLabel* totalDurationLabel() const { return m_totalValue; }
    QPushButton* changeButton() const { return m_change; }
    // This is m_reset, not m_keyframeReset, which has no accessor.
    QPushButton* resetButton() const { return m_reset; }
    QPushButton* recordButton() const { return m_record; }
    QPushButton* previewButton() const { return m_preview; }
    QCheckBox* loopBox() const { return m_loop; }
    QDialogButtonBox* buttonBox() const { return m_buttons; }

public slots:
    void UpdateControlStates();
    void accept() override;
    void help();
    // Qt lets a slot take fewer arguments than the signal sends, so this one and the others
    // without parameters can serve index or text signals, but must read the current value from the
    // widgets.
    void shotTypeChanged();
    void sequenceTypeChanged();
    void comboBoxChanged();
    void previewButtonClicked();
    void recordButtonClicked();
    void cameraResetButtonClicked();
    // QCheckBox::stateChanged sends a Qt::CheckState, where checked is 2 and not 1, so compare
    // with Qt::Checked or with zero.
    void wantDistance3Changed(int state);
    void updateSequence();
    void changeTotalDurationClicked();

protected:
    // Closing the window from its frame arrives here and does not pass through accept().
    void closeEvent(QCloseEvent* event) override;

private:
    // The class keeps no unit of its own. A box holds a bare number, so one left at 10 while the
    // unit goes from metres to feet would read back as 3.048 metres.
    int LengthUnit() const;
    int SpeedUnit() const;
    // Emptying and refilling a QComboBox moves its index to -1 and then to 0, with a signal for
    // each change unless signals are blocked; a selection to be kept must be restored afterwards.
    void SetItems(QComboBox* combo, const QStringList& items);
    // Each of the three distances has its own flag, while the two angles share one.
    void ShowParameterRows(bool first, bool second, bool third, bool angles);

    // The only member without a default, so the constructor has to set it. The editor holds a
    // plain pointer to the dialog in turn, and neither pointer expresses ownership.
    OrvShotEditor* m_editor;
    bool m_recording = false;
    bool m_previewing = false;
    bool m_showSelector = false;

    // These pointers are null until assigned, and the accessors return them unchecked. The class
    // declares no destructor, so deleting the widgets is left to Qt's parent-child ownership.
    QWidget* m_sequenceTypeRow = nullptr;
    QComboBox* m_sequenceType = nullptr;
    QGroupBox* m_general = nullptr;
    QLabel* m_shotNameLabel = nullptr;
    QLineEdit* m_shotName = nullptr;
    QLabel* m_sequenceNameLabel = nullptr;
    QLineEdit* m_sequenceName = nullptr;
    QComboBox* m_transition = nullptr;
    QDoubleSpinBox* m_transitionDuration = nullptr;
    QLabel* m_totalLabel = nullptr;
    QLabel* m_totalValue = nullptr;
    QPushButton* m_change = nullptr;

    QGroupBox* m_keyframeGroup = nullptr;
    QLineEdit* m_keyframeName = nullptr;
    QLabel* m_keyframeThumbnail = nullptr;
    QPushButton* m_keyframeReset = nullptr;
    QRadioButton* m_keepSpeed = nullptr;
    QRadioButton* m_setSpeed = nullptr;
    QDoubleSpinBox* m_speed = nullptr;
    QRadioButton* m_setTime = nullptr;
    QDoubleSpinBox* m_keyframeTime = nullptr;
    QDoubleSpinBox* m_waiting = nullptr;
    QComboBox* m_viewBehaviour = nullptr;

    QGroupBox* m_motionGroup = nullptr;
    QComboBox* m_shotKind = nullptr;
    QComboBox* m_target = nullptr;
    QLabel* m_thumbnail = nullptr;
    QPushButton* m_reset = nullptr;
    QComboBox* m_motion = nullptr;
    QDoubleSpinBox* m_duration = nullptr;
    QLabel* m_distanceLabel = nullptr;
    QComboBox* m_distanceDirection = nullptr;
    QDoubleSpinBox* m_distance = nullptr;
    QLabel* m_distance2Label = nullptr;
    QComboBox* m_distance2Direction = nullptr;
    QDoubleSpinBox* m_distance2 = nullptr;
    QCheckBox* m_wantDistance3 = nullptr;
    QComboBox* m_distance3Direction = nullptr;
    QDoubleSpinBox* m_distance3 = nullptr;
    QComboBox* m_angleDirection = nullptr;
    QDoubleSpinBox* m_angle = nullptr;
    QComboBox* m_angle2Direction = nullptr;
    QDoubleSpinBox* m_angle2 = nullptr;
    QCheckBox* m_lookAt = nullptr;
    QPushButton* m_record = nullptr;

    QPushButton* m_preview = nullptr;
    QCheckBox* m_loop = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};

} // namespace Orbitra
