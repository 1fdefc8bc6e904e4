/*
 * Builds the settings dialog for the wheels and converts between its widgets and two parameter
 * structs. SetFromParameters fills the widgets from live parameters when the dialog opens, or from
 * default ones on Restore Defaults; GetParameters reads them back when accept calls it, so nothing
 * outside the dialog changes until OK. Sliders hold integers, which is why sizes, opacities and
 * speed each pass through a conversion in both directions. The loaded sizes are remembered beside
 * their slider positions, so that an untouched size survives this rounding.
 */
#include "svnavui/Core/dialogs/GyrodialPropertiesDialog.h"

#include <cmath>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/parameters/ApplicationParameters.h"
#include "svnavui/Core/parameters/GyrodialParameters.h"
#include "svnavui/Core/view/ViewManager.h"
#include "svnavui/Core/wheel/Gyrodial.h"

namespace Orbitra {

namespace {

QSlider* MakeSlider(int low, int high, int tick) {
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(low, high);
    slider->setTickInterval(tick);
    slider->setTickPosition(QSlider::TicksBelow);
    return slider;
}

// A slider with its scale labels under it: the first at the left, the last at the right, the
// others centred between stretches.
QWidget* SliderWithScale(QSlider* slider, const QStringList& labels) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(slider);
    auto* row = new QHBoxLayout;
    for (int i = 0; i < labels.size(); ++i) {
        if (i > 0)
            row->addStretch();
        row->addWidget(new QLabel(labels[i]));
    }
    column->addLayout(row);
    return box;
}

// QString::number keeps six significant digits, which hides binary rounding: 3 * 0.1 shows as 0.3.
QString SpeedText(double factor) {
    return QString::number(factor);
}

} // namespace

GyrodialPropertiesDialog::GyrodialPropertiesDialog(ViewManager* manager, QWidget* parent)
    : QDialog(parent), m_manager(manager) {
    setWindowTitle(tr("Gyrodials Properties"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* outer = new QVBoxLayout(this);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // Takes the slider members by reference and fills them in. Size positions are 100 times the
    // base 2 logarithm of the size, so low 600 with top 800 covers 64 to 256, with a label at each
    // doubling: 64, 128 and 256. The mini wheels start at 500, which is 32, and so need a fourth
    // label.
    auto wheelGroup = [&](const QString& title, QSlider*& size, QSlider*& opacity, int low,
                          const QStringList& sizeLabels) {
        auto* group = new QGroupBox(title);
        auto* form = new QFormLayout(group);
        size = MakeSlider(low, 800, 100);
        opacity = MakeSlider(0, 300, 100);
        form->addRow(tr("Size:"), SliderWithScale(size, sizeLabels));
        form->addRow(tr("Opacity:"),
                     SliderWithScale(opacity, {tr("25%"), tr("50%"), tr("75%"), tr("90%")}));
        outer->addWidget(group);
    };
    wheelGroup(tr("Big Wheels"), m_largeSize, m_largeOpacity, 600,
               {tr("Small"), tr("Normal"), tr("Large")});
    wheelGroup(tr("Mini Wheels"), m_miniSize, m_miniOpacity, 500,
               {tr("Small"), tr("Normal"), tr("Large"), tr("Extra")});

    auto* checks = new QHBoxLayout;
    auto* column = new QVBoxLayout;
    m_hudMessages = new QCheckBox(tr("Show Tool Messages (always ON for Basic wheels)"));
    m_tooltips = new QCheckBox(tr("Show Wheel Tool Tips (always ON for Basic wheels)"));
    m_cursorText = new QCheckBox(tr("Show Tool Cursor Text (always ON for Basic wheels)"));
    column->addWidget(m_hudMessages);
    column->addWidget(m_tooltips);
    column->addWidget(m_cursorText);
    // Left out when there is a navigation bar; m_alwaysShowWelcome then carries the loaded setting
    // through to GetParameters unchanged.
    if (!m_manager || !m_manager->GetNavigationBar()) {
        m_welcome = new QCheckBox(tr("Always Show the Pinned Wheel on Startup"));
        column->addWidget(m_welcome);
    }
    checks->addStretch();
    checks->addLayout(column);
    checks->addStretch();
    outer->addLayout(checks);

    auto* row = new QHBoxLayout;
    m_upright = new QCheckBox(tr("Keep Scene Upright"));
    // Disabled, so the box shows the setting and GetParameters writes back what was loaded.
    m_upright->setEnabled(false);
    row->addWidget(m_upright);
    auto* look = new QGroupBox(tr("Look Tool"));
    m_invert = new QCheckBox(tr("Invert Vertical Axis"));
    (new QVBoxLayout(look))->addWidget(m_invert);
    row->addWidget(look);
    auto* orbit = new QGroupBox(tr("Orbit Tool"));
    m_selection = new QCheckBox(tr("Center Pivot on Selection"));
    (new QVBoxLayout(orbit))->addWidget(m_selection);
    row->addWidget(orbit);
    outer->addLayout(row);

    auto* walk = new QGroupBox(tr("Walk Tool"));
    auto* walkLayout = new QVBoxLayout(walk);
    m_planar = new QCheckBox(tr("Constrain Walk Movement Angle to Ground Plane"));
    walkLayout->addWidget(m_planar);
    auto* speedForm = new QFormLayout;
    speedForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_speed = MakeSlider(1, 100, 10);
    m_speedLabel = new QLabel;
    m_speedLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_speedLabel->setText(SpeedText(100 * 0.1));
    m_speedLabel->setMinimumSize(m_speedLabel->sizeHint());
    auto* speedRow = new QHBoxLayout;
    speedRow->addWidget(m_speed);
    speedRow->addWidget(m_speedLabel);
    speedForm->addRow(tr("Speed Factor:"), speedRow);
    walkLayout->addLayout(speedForm);
    outer->addWidget(walk);
    connect(m_speed, &QSlider::valueChanged, this,
            &GyrodialPropertiesDialog::walkSpeedFactorChanged);

    auto* zoom = new QGroupBox(tr("Zoom Tool"));
    m_incremental = new QCheckBox(tr("Enable Incremental Zoom-in (always ON for Basic wheels)"));
    (new QVBoxLayout(zoom))->addWidget(m_incremental);
    outer->addWidget(zoom);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                     QDialogButtonBox::RestoreDefaults);
    outer->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &GyrodialPropertiesDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // clicked fires for OK and Cancel too, next to accepted and rejected, so click acts on the
    // reset role alone.
    connect(m_buttons, &QDialogButtonBox::clicked, this, &GyrodialPropertiesDialog::click);

    if (m_manager && m_manager->GetGyrodial() && m_manager->GetCameraOperations())
        SetFromParameters(m_manager->GetGyrodial()->Parameters(),
                          m_manager->GetCameraOperations()->GetApplicationParameters());
}

// The position is 100 * log2(size), rounded, so equal slider steps scale the size by equal
// factors: 64 gives 600, 128 gives 700. Sizes of zero or below have no logarithm and give 0, which
// the slider raises to its minimum.
int GyrodialPropertiesDialog::SizeToPosition(int size) {
    if (size <= 0)
        return 0;
    return int(std::lround(std::log(double(size)) / std::log(2.0) * 100.0));
}

// Inverse of SizeToPosition up to rounding: 200 goes to position 764, and 764 comes back as 199.
int GyrodialPropertiesDialog::PositionToSize(int position) {
    return int(std::lround(std::pow(2.0, position * 0.01)));
}

int GyrodialPropertiesDialog::OpacityToPosition(double f) {
    if (f < 1.0)
        f = f <= 0.5 ? 0.0 : (f - 0.5) / 0.5;
    return int(std::lround(f * 100.0));
}

// Undoes OpacityToPosition: position 50 gives 0.5 * 0.5 + 0.5 = 0.75 and position 250 gives 2.5.
// Position 0 gives 0.5, the lowest factor the dialog can store.
double GyrodialPropertiesDialog::PositionToOpacity(int position) {
    const double v = position * 0.01;
    return position >= 100 ? v : (1.0 - v) * 0.5 + v;
}

void GyrodialPropertiesDialog::SetFromParameters(const GyrodialParameters& wheel,
                                                 const ApplicationParameters& app) {
    m_largeSize->setValue(SizeToPosition(wheel.largeWheelSize));
    m_miniSize->setValue(SizeToPosition(wheel.miniWheelSize));
    m_loadedLarge = wheel.largeWheelSize;
    // Read back from the slider rather than taken from SizeToPosition, because setValue clamps: a
    // size of 300 asks for 823 and lands on 800. GetParameters compares against this value to see
    // whether the slider was moved.
    m_loadedLargePosition = m_largeSize->value();
    m_loadedMini = wheel.miniWheelSize;
    m_loadedMiniPosition = m_miniSize->value();
    m_largeOpacity->setValue(OpacityToPosition(wheel.largeWheelOpacityFactor));
    m_miniOpacity->setValue(OpacityToPosition(wheel.miniWheelOpacityFactor));
    m_hudMessages->setChecked(wheel.showHUDMessages);
    m_tooltips->setChecked(wheel.showToolTips);
    m_cursorText->setChecked(wheel.showToolCursorText);
    m_alwaysShowWelcome = wheel.alwaysShowWelcome;
    if (m_welcome)
        m_welcome->setChecked(wheel.alwaysShowWelcome);
    m_upright->setChecked(wheel.preserveSceneUp);
    m_invert->setChecked(wheel.invertVerticalAxis);
    m_selection->setChecked(app.toolSelectionSensitivity);
    m_planar->setChecked(app.flyPlanarMotion);
    m_speed->setValue(int(std::lround(wheel.speedFactor * 10.0)));
    // Has to follow setValue, whose signal puts the rounded slider value in the label: a factor of
    // 1.25 gives position 13 and the text 1.3, which this replaces with 1.25.
    m_speedLabel->setText(SpeedText(wheel.speedFactor));
    m_incremental->setChecked(wheel.incrementalZoom);
}

void GyrodialPropertiesDialog::GetParameters(GyrodialParameters& wheel,
                                             ApplicationParameters& app) const {
    const int large = m_largeSize->value(), mini = m_miniSize->value();
    // An unmoved slider returns the loaded size itself, so 200 stays 200 rather than becoming 199,
    // and a size beyond the slider's range is kept.
    wheel.largeWheelSize = large == m_loadedLargePosition ? m_loadedLarge : PositionToSize(large);
    wheel.miniWheelSize = mini == m_loadedMiniPosition ? m_loadedMini : PositionToSize(mini);
    wheel.largeWheelOpacityFactor = PositionToOpacity(m_largeOpacity->value());
    wheel.miniWheelOpacityFactor = PositionToOpacity(m_miniOpacity->value());
    wheel.showHUDMessages = m_hudMessages->isChecked();
    wheel.showToolTips = m_tooltips->isChecked();
    wheel.showToolCursorText = m_cursorText->isChecked();
    wheel.alwaysShowWelcome = m_welcome ? m_welcome->isChecked() : m_alwaysShowWelcome;
    wheel.preserveSceneUp = m_upright->isChecked();
    wheel.invertVerticalAxis = m_invert->isChecked();
    app.toolSelectionSensitivity = m_selection->isChecked();
    app.flyPlanarMotion = m_planar->isChecked();
    wheel.speedFactor = m_speed->value() * 0.1;
    wheel.incrementalZoom = m_incremental->isChecked();
}

// Writes straight into the live parameter objects held by the wheel and the camera operations;
// having the wheel apply them is left to the caller.
void GyrodialPropertiesDialog::accept() {
    if (m_manager && m_manager->GetGyrodial() && m_manager->GetCameraOperations())
        GetParameters(m_manager->GetGyrodial()->Parameters(),
                      m_manager->GetCameraOperations()->GetApplicationParameters());
    QDialog::accept();
}

void GyrodialPropertiesDialog::click(QAbstractButton* button) {
    if (m_buttons->buttonRole(button) == QDialogButtonBox::ResetRole)
        restoreDefaults();
}

// Changes the widgets and the remembered sizes but no live parameters, so Cancel still discards
// the defaults.
void GyrodialPropertiesDialog::restoreDefaults() {
    const DefaultGyrodialParameters wheel;
    const ApplicationParameters app;
    SetFromParameters(wheel, app);
}

void GyrodialPropertiesDialog::walkSpeedFactorChanged(int value) {
    m_speedLabel->setText(SpeedText(value * 0.1));
}

} // namespace Orbitra
