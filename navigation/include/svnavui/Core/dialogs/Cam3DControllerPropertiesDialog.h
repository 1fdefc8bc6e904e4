/*
 * Lets the user edit a 3D controller's settings through a slider, two plain check boxes and two
 * three-state ones. The static pair links the slider's integer positions to the sensitivity, a
 * double. The accessors hand out the live widgets, so a caller that changes one changes the dialog
 * itself.
 */
#pragma once

#include <QDialog>

#include "svnavui/SvNavUiExport.h"

// Declared outside Orbitra because the class is global; inside, the name would mean another type.
class MyTristateCheckBox;
class QAbstractButton;
class QCheckBox;
class QDialogButtonBox;
class QSlider;

namespace Orbitra {

class Cam3DController;

// The 3D mouse's speed, object-mode options and motion axes; stored only on OK.
class SVNAVUI_EXPORT Cam3DControllerPropertiesDialog : public QDialog {
    Q_OBJECT

public:
    Cam3DControllerPropertiesDialog(QWidget* parent, Cam3DController* controller);

    // Many sensitivities share one int position, so a round trip can lose precision.
    static int SensitivityToPosition(double sensitivity);
    static double PositionToSensitivity(int position);

    QSlider* speedSlider() const { return m_speed; }
    QCheckBox* uprightBox() const { return m_upright; }
    QCheckBox* selectionBox() const { return m_selection; }
    MyTristateCheckBox* translationBox() const { return m_translation; }
    MyTristateCheckBox* rotationBox() const { return m_rotation; }
    QDialogButtonBox* buttonBox() const { return m_buttons; }

public slots:
    void accept() override;
    void click(QAbstractButton* button);
    void help();
    void restoreDefaults();
    void translationClicked(bool checked);
    void rotationClicked(bool checked);
    void deviceSettingsChanged();

private:
    bool IsTwoD() const;

    // Has no default here, so the constructor must set it.
    Cam3DController* m_controller;
    QDialogButtonBox* m_buttons = nullptr;
    QSlider* m_speed = nullptr;
    QCheckBox* m_upright = nullptr;
    QCheckBox* m_selection = nullptr;
    MyTristateCheckBox* m_translation = nullptr;
    MyTristateCheckBox* m_rotation = nullptr;
};

} // namespace Orbitra
