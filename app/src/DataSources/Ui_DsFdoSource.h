/*
 * Stacks a labelled filter expression, a group with a combo box and an expression field side by
 * side, and a check box, with a spacer below to keep them at the top. setupUi creates and places
 * the widgets, then has retranslateUi set the fixed texts. It fills in no combo box entries or
 * expressions and connects no slots, which leaves both to the code that uses the form.
 */
#pragma once

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

#include "svframework/Widgets/DataMapping/ExpressionLineEdit.h"
#include "svframework/Widgets/DataMapping/ExtendedComboBox.h"

// The source vector page's form: the source filter, the draping options (mode and Z
// expression) and the conversion of closed polylines.
class Ui_DsFdoSource {
public:
    QVBoxLayout* verticalLayout;
    QLabel* label;
    orv::ExpressionLineEdit* edtFilter;
    QGroupBox* groupBox;
    QHBoxLayout* horizontalLayout;
    orv::ExtendedComboBox* cbType;
    orv::ExpressionLineEdit* edtZExpr;
    QCheckBox* cbLineToPolygon;
    QSpacerItem* verticalSpacer;

    void setupUi(QWidget* form) {
        if (form->objectName().isEmpty())
            form->setObjectName(QStringLiteral("DsFdoSource"));
        form->resize(584, 368);
        verticalLayout = new QVBoxLayout(form);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        label = new QLabel(form);
        label->setObjectName(QStringLiteral("label"));
        verticalLayout->addWidget(label);
        edtFilter =
            new orv::ExpressionLineEdit(form, nullptr, static_cast<orv::UnitType>(0), false);
        edtFilter->setObjectName(QStringLiteral("edtFilter"));
        verticalLayout->addWidget(edtFilter);
        groupBox = new QGroupBox(form);
        groupBox->setObjectName(QStringLiteral("groupBox"));
        horizontalLayout = new QHBoxLayout(groupBox);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        cbType = new orv::ExtendedComboBox(groupBox);
        cbType->setObjectName(QStringLiteral("cbType"));
        cbType->setEditable(true);
        // Fixed keeps the combo box at its size hint, with at least the 120 pixels set next, so
        // extra width in the row goes to the Z expression.
        cbType->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
        cbType->setMinimumSize(QSize(120, 0));
        horizontalLayout->addWidget(cbType);
        edtZExpr =
            new orv::ExpressionLineEdit(groupBox, nullptr, static_cast<orv::UnitType>(0), false);
        // Being a child of groupBox, this field is hidden or disabled along with the group, as is
        // the combo box; the filter above is a child of the form and is not affected.
        edtZExpr->setObjectName(QStringLiteral("edtZExpr"));
        horizontalLayout->addWidget(edtZExpr);
        verticalLayout->addWidget(groupBox);
        // Left with two states, so it has no way to show an undecided value.
        cbLineToPolygon = new QCheckBox(form);
        cbLineToPolygon->setObjectName(QStringLiteral("cbLineToPolygon"));
        verticalLayout->addWidget(cbLineToPolygon);
        // Its preferred height of 146 may grow or shrink, so a taller form adds space here and not
        // between the fields.
        verticalSpacer = new QSpacerItem(20, 146, QSizePolicy::Minimum, QSizePolicy::Expanding);
        verticalLayout->addItem(verticalSpacer);
        retranslateUi(form);
    }

    void retranslateUi(QWidget* form) {
        form->setWindowTitle(QCoreApplication::translate("DsFdoSource", "Form"));
        label->setText(QCoreApplication::translate("DsFdoSource", "Source Filter"));
        groupBox->setTitle(QCoreApplication::translate("DsFdoSource", "Draping Options"));
        cbLineToPolygon->setText(
            QCoreApplication::translate("DsFdoSource", "Convert closed polylines to polygons"));
    }
};
