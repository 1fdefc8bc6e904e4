/*
 * Lets the user edit a Cam3DController's speed, object mode and motion filter. The constructor
 * builds the widgets and loads them from the controller, and accept writes them back, so
 * cancelling leaves the controller as it was. Without a controller the dialog still opens and
 * closes but loads and stores nothing.
 */
#include "svnavui/Core/dialogs/Cam3DControllerPropertiesDialog.h"

#include <cmath>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSlider>
#include <QVBoxLayout>

#include "svnavui/Core/dialogs/MyTristateCheckBox.h"
#include "svnavui/Core/view/Cam3DController.h"

namespace Orbitra {

namespace {

// A slider position, which corresponds to a sensitivity of 0.0009.
constexpr int kDefaultSpeed = 450;

// The new column and picture have no parent yet. They gain one when the caller adds the column to
// a layout that is installed on a widget.
QVBoxLayout* AxisColumn(const char* image, QCheckBox* box) {
    auto* column = new QVBoxLayout;
    column->setAlignment(Qt::AlignHCenter);
    auto* picture = new QLabel;
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(QPixmap(QString(":/Orbitra/Images/") + image));
    column->addWidget(picture);
    column->addWidget(box);
    return column;
}

} // namespace

Cam3DControllerPropertiesDialog::Cam3DControllerPropertiesDialog(QWidget* parent,
                                                                 Cam3DController* controller)
    : QDialog(parent), m_controller(controller) {
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(tr("3Dconnexion Properties"));

    auto* speed = new QGroupBox(tr("Speed"));
    auto* speedColumn = new QVBoxLayout(speed);
    speedColumn->setSpacing(4);
    m_speed = new QSlider(Qt::Horizontal);
    // Starting at 1 keeps the sensitivity above zero; the range covers 0.000002 to 0.002. The
    // slider clamps stored values that fall outside it.
    m_speed->setRange(1, 1000);
    m_speed->setTickInterval(35);
    m_speed->setTickPosition(QSlider::TicksBelow);
    speedColumn->addWidget(m_speed);
    auto* scale = new QHBoxLayout;
    scale->addWidget(new QLabel(tr("Low")));
    scale->addStretch();
    auto* high = new QLabel(tr("High"));
    high->setAlignment(Qt::AlignRight);
    scale->addWidget(high);
    speedColumn->addLayout(scale);

    auto* object = new QGroupBox(tr("Object Mode"));
    auto* objectColumn = new QVBoxLayout(object);
    m_upright = new QCheckBox(tr("Keep Scene Upright"));
    // The user cannot toggle this box, yet it still shows the stored value, follows
    // restoreDefaults and is written back by accept.
    m_upright->setEnabled(false);
    m_selection = new QCheckBox(tr("Center Pivot on Selection"));
    objectColumn->addWidget(m_upright);
    objectColumn->addWidget(m_selection);

    auto* filter = new QGroupBox(tr("Motion Filter"));
    auto* filterRow = new QHBoxLayout(filter);
    m_translation = new MyTristateCheckBox(tr("Pan/Zoom"));
    m_rotation = new MyTristateCheckBox(tr("Tilt/Spin/Roll"));
    filterRow->addLayout(AxisColumn("3DC_PanZoom.png", m_translation));
    filterRow->addLayout(AxisColumn("3DC_TiltSpinRoll.png", m_rotation));
    // The clicked signal fires for user clicks but not for setCheckState, so loading or restoring
    // values does not run these handlers.
    connect(m_translation, &QCheckBox::clicked, this,
            &Cam3DControllerPropertiesDialog::translationClicked);
    connect(m_rotation, &QCheckBox::clicked, this,
            &Cam3DControllerPropertiesDialog::rotationClicked);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                     QDialogButtonBox::RestoreDefaults);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &Cam3DControllerPropertiesDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_buttons, &QDialogButtonBox::helpRequested, this,
            &Cam3DControllerPropertiesDialog::help);
    // Restore Defaults triggers neither accepted nor rejected, so it is caught through the general
    // clicked signal, which also fires for OK and Cancel.
    connect(m_buttons, &QDialogButtonBox::clicked, this, &Cam3DControllerPropertiesDialog::click);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(speed);
    outer->addWidget(object);
    outer->addWidget(filter);
    outer->addWidget(m_buttons);
    // Ties the dialog to the layout's size hint, so the user cannot resize it.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    if (m_controller) {
        m_speed->setValue(SensitivityToPosition(m_controller->Parameters().sensitivity));
        m_upright->setChecked(m_controller->Parameters().keepSceneUpright);
        bool selection = false;
        m_controller->SelectionSensitivity(selection);
        m_selection->setChecked(selection);
        deviceSettingsChanged();
    }
}

// Rounded, not truncated: truncating would drop a stored value to the step below on every
// reopening for about a quarter of the positions.
int Cam3DControllerPropertiesDialog::SensitivityToPosition(double sensitivity) {
    // The factor is the inverse of the 2e-6 step in PositionToSensitivity: 0.0009 becomes 450. The
    // two must change together, or values would drift each time the dialog is accepted.
    return int(std::lround(sensitivity * 500000.0));
}

double Cam3DControllerPropertiesDialog::PositionToSensitivity(int position) {
    return position * 2e-6;
}

// Navigation mode 3 counts as 2D. Without a controller the answer is false, so the 2D restrictions
// do not apply.
bool Cam3DControllerPropertiesDialog::IsTwoD() const {
    return m_controller && m_controller->NavigationMode() == 3;
}

void Cam3DControllerPropertiesDialog::accept() {
    if (m_controller) {
        m_controller->SetSensitivity(PositionToSensitivity(m_speed->value()));
        m_controller->SetKeepSceneUpright(m_upright->isChecked());
        m_controller->SetSelectionSensitivity(m_selection->isChecked());
        // A partially checked box counts as enabled; only a fully cleared one turns the motion
        // off.
        m_controller->SetTranslationEnabled(m_translation->checkState() != Qt::Unchecked);
        m_controller->SetRotationEnabled(m_rotation->checkState() != Qt::Unchecked);
    }
    QDialog::accept();
}

void Cam3DControllerPropertiesDialog::click(QAbstractButton* button) {
    // Only the Restore Defaults button has the reset role, so OK and Cancel pass through here
    // without effect.
    if (m_buttons->buttonRole(button) == QDialogButtonBox::ResetRole)
        restoreDefaults();
}

void Cam3DControllerPropertiesDialog::help() {}

// Changes the widgets alone. The controller sees these values only if the dialog is then accepted.
void Cam3DControllerPropertiesDialog::restoreDefaults() {
    m_speed->setValue(kDefaultSpeed);
    m_upright->setChecked(true);
    m_selection->setChecked(true);
    m_translation->setCheckState(Qt::Checked);
    m_rotation->setCheckState(IsTwoD() ? Qt::Unchecked : Qt::Checked);
}

// The box has already changed state when this runs, so unchecked means the user has just cleared
// it, and the tick is put back.
void Cam3DControllerPropertiesDialog::translationClicked(bool) {
    // 2D navigation always needs pan and zoom.
    if (m_translation->checkState() == Qt::Unchecked && IsTwoD())
        m_translation->setCheckState(Qt::Checked);
}

void Cam3DControllerPropertiesDialog::rotationClicked(bool) {}

// Reloads only the filter boxes, replacing unsaved edits to them, while speed and object mode stay
// as the user left them. In 2D the rotation box is locked but still shows the stored setting.
void Cam3DControllerPropertiesDialog::deviceSettingsChanged() {
    if (!m_controller)
        return;
    m_rotation->setEnabled(!IsTwoD());
    m_translation->setCheckState(m_controller->Parameters().translationEnabled ? Qt::Checked
                                                                               : Qt::Unchecked);
    m_rotation->setCheckState(m_controller->Parameters().rotationEnabled ? Qt::Checked
                                                                         : Qt::Unchecked);
}

} // namespace Orbitra
