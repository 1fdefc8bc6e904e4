/*
 * Edits the display and behavior settings of the view manager's Facetron. Load copies parameters
 * into the widgets and Store copies the widgets back, with small tables translating combo indices
 * to stored values. The constructor loads the current parameters, and only accept stores, so
 * cancelling changes nothing. If the manager or its Facetron is absent, both steps are skipped.
 */
#include "svnavui/Core/dialogs/FacetronPropertiesDialog.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "svnavui/Core/facetron/Facetron.h"
#include "svnavui/Core/parameters/FacetronParameters.h"
#include "svnavui/Core/view/ViewManager.h"

namespace Orbitra {

namespace {

// Combo index -> screen location (0 top right, 1 bottom right, 2 top left, 3 bottom left).
constexpr int kDialogLocations[4] = {2, 0, 3, 1};
// Indexed by the size combo, so its order and length must follow the items added there. The values
// equal the indices at present.
constexpr int kDialogSizes[5] = {0, 1, 2, 3, 4};

// The last index whose value matches, searched down to index 1; index 0 when none does.
template <size_t N> int TableIndexOf(const int (&table)[N], int value) {
    // Index 0 needs no test because it is also the fallback. Location 3 gives index 2, bottom
    // left; location 2 and any unknown value both give index 0, top left.
    for (int i = int(N) - 1; i >= 1; --i)
        if (table[i] == value)
            return i;
    return 0;
}

// A combo box without a selection reports -1, which becomes 0 here, so the result can safely index
// a table of count entries.
int ClampIndex(int index, int count) {
    return std::max(0, std::min(index, count - 1));
}

} // namespace

FacetronPropertiesDialog::FacetronPropertiesDialog(ViewManager* manager, QWidget* parent)
    : QDialog(parent), m_manager(manager) {
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(tr("Facetron Properties"));

    auto* application = new QGroupBox(tr("Application Options"));
    application->setFlat(true);
    auto* column = new QVBoxLayout(application);
    m_visible = new QCheckBox(tr("Show the Facetron"));
    column->addWidget(m_visible);
    auto* form = new QFormLayout;
    m_position = new QComboBox;
    // The order of these items must match kDialogLocations: top right is index 1, which maps to
    // location 0.
    m_position->addItems({tr("Top left"), tr("Top right"), tr("Bottom left"), tr("Bottom right")});
    form->addRow(tr("On-screen position:"), m_position);
    m_size = new QComboBox;
    m_size->addItems({tr("Automatic"), tr("Tiny"), tr("Small"), tr("Medium"), tr("Large")});
    form->addRow(tr("Facetron size:"), m_size);
    m_opacity = new QComboBox;
    m_opacity->addItems({tr("0%"), tr("25%"), tr("50%"), tr("75%"), tr("100%")});
    form->addRow(tr("Inactive opacity:"), m_opacity);
    column->addLayout(form);
    auto* dragging = new QGroupBox(tr("When dragging on the Facetron"));
    m_snap = new QCheckBox(tr("Snap to closest view"));
    (new QVBoxLayout(dragging))->addWidget(m_snap);
    column->addWidget(dragging);
    auto* clicking = new QGroupBox(tr("When clicking on the Facetron"));
    auto* clickColumn = new QVBoxLayout(clicking);
    m_fit = new QCheckBox(tr("Fit-to-view on view change"));
    m_transition = new QCheckBox(tr("Use animated transitions when switching views"));
    clickColumn->addWidget(m_fit);
    clickColumn->addWidget(m_transition);
    column->addWidget(clicking);

    auto* document = new QGroupBox(tr("Document Settings"));
    document->setFlat(true);
    m_compass = new QGroupBox(tr("Show the compass"));
    // The group's own check mark stands for drawCompass, and clearing it also disables the angle
    // field inside.
    m_compass->setCheckable(true);
    auto* compassForm = new QFormLayout(m_compass);
    m_angle = new QDoubleSpinBox;
    // With one decimal, 359.9 is the last step before a full circle, so north at 360 has to be
    // entered as 0. The spin box clamps loaded values to this range.
    m_angle->setRange(0.0, 359.9);
    m_angle->setDecimals(1);
    m_angle->setSuffix(QStringLiteral(" ") + tr("degrees"));
    compassForm->addRow(tr("Angle of north:"), m_angle);
    (new QVBoxLayout(document))->addWidget(m_compass);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                     QDialogButtonBox::RestoreDefaults);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &FacetronPropertiesDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_buttons, &QDialogButtonBox::helpRequested, this, &FacetronPropertiesDialog::help);
    // Needed for Restore Defaults, which has the reset role and so emits neither accepted nor
    // rejected.
    connect(m_buttons, &QDialogButtonBox::clicked, this, &FacetronPropertiesDialog::click);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(application);
    outer->addWidget(document);
    outer->addWidget(m_buttons);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    if (m_manager && m_manager->GetFacetron())
        Load(m_manager->GetFacetron()->Parameters());
}

void FacetronPropertiesDialog::Load(const FacetronParameters& p) {
    m_visible->setChecked(p.visible);
    m_position->setCurrentIndex(TableIndexOf(kDialogLocations, p.screenLocation));
    m_size->setCurrentIndex(TableIndexOf(kDialogSizes, p.size));
    // Mostly rounds up to the next quarter, but forgives a small excess: 0.26 gives 1.94 and index
    // 1, while 0.3 gives 2.1 and index 2. The clamp catches opacities outside 0 to 1.
    m_opacity->setCurrentIndex(ClampIndex(int(std::floor(p.minOpacity * 4.0 + 0.9)), 5));
    m_snap->setChecked(p.dragSnap);
    m_fit->setChecked(p.zoomToFitScene);
    m_transition->setChecked(p.transitionDuration > 0.0f);
    m_compass->setChecked(p.drawCompass);
    m_angle->setValue(p.compassAngle);
}

// The reverse of Load, though not exact: values the widgets cannot represent are replaced by the
// nearest choice they offered.
void FacetronPropertiesDialog::Store(FacetronParameters& p) const {
    p.visible = m_visible->isChecked();
    p.screenLocation = kDialogLocations[ClampIndex(m_position->currentIndex(), 4)];
    p.size = kDialogSizes[ClampIndex(m_size->currentIndex(), 5)];
    // Index 3 is stored as 0.75, which Load maps back to index 3.
    p.minOpacity = float(ClampIndex(m_opacity->currentIndex(), 5) * 0.25);
    p.dragSnap = m_snap->isChecked();
    p.zoomToFitScene = m_fit->isChecked();
    // The check box holds only on or off, so accepting replaces a custom duration such as 0.3 with
    // 0.5.
    p.transitionDuration = m_transition->isChecked() ? 0.5f : 0.0f;
    p.drawCompass = m_compass->isChecked();
    p.compassAngle = float(m_angle->value());
    // No widget shows this setting; accepting the dialog always turns it on.
    p.preserveSceneUp = true;
}

void FacetronPropertiesDialog::accept() {
    // Store writes through the reference it is given, so the Facetron's parameters change before
    // the dialog closes.
    if (m_manager && m_manager->GetFacetron())
        Store(m_manager->GetFacetron()->Parameters());
    QDialog::accept();
}

void FacetronPropertiesDialog::click(QAbstractButton* button) {
    if (m_buttons->buttonRole(button) == QDialogButtonBox::ResetRole)
        restoreDefaults();
}

void FacetronPropertiesDialog::help() {}

void FacetronPropertiesDialog::restoreDefaults() {
    // Three of the stock defaults are overridden for this dialog before loading. Load touches only
    // the widgets, so the Facetron keeps its settings until the user accepts.
    DefaultFacetronParameters defaults;
    defaults.dragSnap = false;
    defaults.zoomToFitScene = false;
    defaults.drawCompass = true;
    Load(defaults);
}

} // namespace Orbitra
