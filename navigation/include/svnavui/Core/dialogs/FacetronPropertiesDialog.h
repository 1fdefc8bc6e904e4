/*
 * Shows an orientation cube's parameters in check boxes, combo boxes, a group box and a spin box.
 * Load takes a parameter record for the widgets to show, and Store puts their state into a record
 * the caller supplies. Between the two, the edits live in the widgets alone.
 */
#pragma once

#include <QDialog>

#include "svnavui/SvNavUiExport.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QGroupBox;

namespace Orbitra {

class FacetronParameters;
class ViewManager;

// Edits the orientation cube's parameters; writes them only on OK.
class SVNAVUI_EXPORT FacetronPropertiesDialog : public QDialog {
    Q_OBJECT

public:
    FacetronPropertiesDialog(ViewManager* manager, QWidget* parent);

    void Load(const FacetronParameters& p);
    // Const for the dialog only: p is the caller's own record and is changed in place.
    void Store(FacetronParameters& p) const;

    QCheckBox* visibleBox() const { return m_visible; }
    QComboBox* positionBox() const { return m_position; }
    QComboBox* sizeBox() const { return m_size; }
    QComboBox* opacityBox() const { return m_opacity; }
    QCheckBox* snapBox() const { return m_snap; }
    QCheckBox* fitBox() const { return m_fit; }
    QCheckBox* transitionBox() const { return m_transition; }
    QGroupBox* compassGroup() const { return m_compass; }
    // QDoubleSpinBox rounds to its set number of decimals, so a finer angle does not read back
    // exactly.
    QDoubleSpinBox* angleBox() const { return m_angle; }
    QDialogButtonBox* buttonBox() const { return m_buttons; }

public slots:
    // Virtual in QDialog, so calls through a base pointer land here too.
    void accept() override;
    void click(QAbstractButton* button);
    void help();
    void restoreDefaults();

private:
    ViewManager* m_manager;
    QCheckBox* m_visible = nullptr;
    QComboBox* m_position = nullptr;
    QComboBox* m_size = nullptr;
    QComboBox* m_opacity = nullptr;
    QCheckBox* m_snap = nullptr;
    QCheckBox* m_fit = nullptr;
    QCheckBox* m_transition = nullptr;
    QGroupBox* m_compass = nullptr;
    QDoubleSpinBox* m_angle = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};

} // namespace Orbitra
