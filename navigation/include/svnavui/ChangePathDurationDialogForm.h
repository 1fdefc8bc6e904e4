/*
 * Gives code outside the form direct access to the dialog's layouts, labels, spin box and buttons
 * through public pointers.
 */
#pragma once

#include "svnavui/SvNavUiExport.h"

// Only declared here, so code that calls into a widget must include its Qt header itself.
class QDialog;
class QDoubleSpinBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;

// The widgets of the change-path-duration dialog, made in code.
class SVNAVUI_EXPORT Ui_ChangePathDurationDialogClass {
public:
    // These start null, and with no destructor declared, destroying the form deletes none of them.
    QVBoxLayout* verticalLayout = nullptr;
    QFormLayout* formLayout = nullptr;
    QLabel* label = nullptr;
    QLabel* label1 = nullptr;
    QDoubleSpinBox* doubleSpinBoxNewDuration = nullptr;
    QLabel* labelCurrentDuration = nullptr;
    QVBoxLayout* verticalLayout_15 = nullptr;
    QHBoxLayout* horizontalLayout_9 = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};
