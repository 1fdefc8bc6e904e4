/*
 * Lays out a form in two parts: a grid of import options at the top and, below it, a container
 * widget that takes the spare height. The container's inner layout is left empty here, ready for
 * content to be inserted at run time. As setupUi assigns the member pointers and then calls
 * retranslateUi, it must run first.
 */
#pragma once

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "svframework/Widgets/DataMapping/ExtendedComboBox.h"

// The 3D-model page's form: the three options and the blend mode above the preview's place.
class Ui_DsFbx {
public:
    QVBoxLayout* verticalLayout;
    QGridLayout* gridLayout;
    QCheckBox* boxInvertOrientation;
    QCheckBox* boxInvertAxis;
    QCheckBox* boxFlipYZ;
    QLabel* label_4;
    orv::ExtendedComboBox* boxBlendMode;
    QWidget* widget;
    QVBoxLayout* verticalLayout_3;
    // Insertion point inside the container: setupUi creates this layout but adds nothing to it.
    QVBoxLayout* verticalLayout_2;

    void setupUi(QWidget* form) {
        if (form->objectName().isEmpty())
            form->setObjectName(QStringLiteral("DsFbx"));
        form->resize(538, 438);
        verticalLayout = new QVBoxLayout(form);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        // Created without a parent because the form already has verticalLayout as its top-level
        // layout, and a widget can have just one. The addLayout call further down hands over
        // ownership.
        gridLayout = new QGridLayout();
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        boxInvertOrientation = new QCheckBox(form);
        boxInvertOrientation->setObjectName(QStringLiteral("boxInvertOrientation"));
        // The third, partially checked state can express neither on nor off. Read it with
        // checkState(), since isChecked() also returns true for the partial state.
        boxInvertOrientation->setTristate(true);
        gridLayout->addWidget(boxInvertOrientation, 0, 0);
        boxInvertAxis = new QCheckBox(form);
        boxInvertAxis->setObjectName(QStringLiteral("boxInvertAxis"));
        boxInvertAxis->setTristate(true);
        gridLayout->addWidget(boxInvertAxis, 1, 0);
        boxFlipYZ = new QCheckBox(form);
        boxFlipYZ->setObjectName(QStringLiteral("boxFlipYZ"));
        boxFlipYZ->setTristate(true);
        gridLayout->addWidget(boxFlipYZ, 2, 0);
        label_4 = new QLabel(form);
        label_4->setObjectName(QStringLiteral("label_4"));
        gridLayout->addWidget(label_4, 0, 1);
        boxBlendMode = new orv::ExtendedComboBox(form);
        boxBlendMode->setObjectName(QStringLiteral("boxBlendMode"));
        boxBlendMode->setEditable(true);
        gridLayout->addWidget(boxBlendMode, 1, 1);
        verticalLayout->addLayout(gridLayout);

        widget = new QWidget(form);
        widget->setObjectName(QStringLiteral("widget"));
        // The expanding vertical policy gives this widget the height left over when the form
        // grows, while the option rows above stay compact.
        widget->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding));
        verticalLayout_3 = new QVBoxLayout(widget);
        verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
        // Without this the style's default margins would indent the inserted content on top of the
        // margins verticalLayout already applies.
        verticalLayout_3->setContentsMargins(0, 0, 0, 0);
        verticalLayout_2 = new QVBoxLayout();
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_3->addLayout(verticalLayout_2);
        verticalLayout->addWidget(widget);

        retranslateUi(form);
        QMetaObject::connectSlotsByName(form);
    }

    void retranslateUi(QWidget* form) {
        form->setWindowTitle(QCoreApplication::translate("DsFbx", "Form"));
        boxInvertOrientation->setText(QCoreApplication::translate("DsFbx", "Invert Orientation"));
        boxInvertAxis->setText(QCoreApplication::translate("DsFbx", "Invert Up Axis"));
        boxFlipYZ->setText(QCoreApplication::translate("DsFbx", "Flip Y and Z"));
        label_4->setText(QCoreApplication::translate("DsFbx", "Texture Blend Mode"));
    }
};
