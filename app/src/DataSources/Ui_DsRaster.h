/*
 * Builds a column with a check box and two container panels, one for elevation settings and one
 * for image settings, kept at the top left by spacers. setupUi creates both panels every time and
 * hides neither, so choosing between them is left to the code that uses the form. Six similar
 * label and combo box rows come from a loop over parallel arrays that writes straight into the
 * members. The texts follow in retranslateUi, which needs those members assigned, and connecting
 * slots by name is the final step.
 */
#pragma once

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

#include "svframework/Widgets/DataMapping/ExtendedComboBox.h"
#include "svframework/Widgets/DataMapping/ExtendedLineEdit.h"

// The raster page's form: the clip option above a terrain panel (no-data value, height band)
// and a texture panel (classification, colour mask, band mapping); the page shows one of the
// two.
class Ui_DsRaster {
public:
    QVBoxLayout* verticalLayout_4;
    QHBoxLayout* horizontalLayout;
    QVBoxLayout* verticalLayout_3;
    QCheckBox* boxClip;
    // The fields of the panel are its children, so a single setVisible call on this widget shows
    // or hides the whole set, and the layout closes the gap. The same goes for wgtTexture.
    QWidget* wgtTerrain;
    QVBoxLayout* verticalLayout;
    QLabel* label_3;
    QHBoxLayout* horizontalLayout_2;
    orv::ExtendedLineEdit* edtNoData;
    QLabel* label_12;
    orv::ExtendedComboBox* boxHeight;
    QWidget* wgtTexture;
    QVBoxLayout* verticalLayout_2;
    QFormLayout* formLayout_2;
    QLabel* label_4;
    orv::ExtendedComboBox* boxClass;
    QLabel* label_5;
    QHBoxLayout* horizontalLayout_4;
    orv::ExtendedLineEdit* edtColorMask;
    QPushButton* btnPickColor;
    QGroupBox* groupBox;
    QHBoxLayout* horizontalLayout_3;
    QFormLayout* formLayout;
    // From here on, label_6 to label_11 pair with the combo box declared after each. The arrays in
    // setupUi repeat this order, and retranslateUi names the labels to match it.
    QLabel* label_6;
    orv::ExtendedComboBox* boxType;
    QLabel* label_7;
    orv::ExtendedComboBox* boxGray;
    QLabel* label_8;
    orv::ExtendedComboBox* boxRed;
    QLabel* label_9;
    orv::ExtendedComboBox* boxGreen;
    QLabel* label_10;
    orv::ExtendedComboBox* boxBlue;
    QLabel* label_11;
    orv::ExtendedComboBox* boxAlpha;

    void setupUi(QWidget* form) {
        if (form->objectName().isEmpty())
            form->setObjectName(QStringLiteral("DsRaster"));
        form->resize(648, 533);
        verticalLayout_4 = new QVBoxLayout(form);
        verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        verticalLayout_3 = new QVBoxLayout();
        verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
        boxClip = new QCheckBox(form);
        boxClip->setObjectName(QStringLiteral("boxClip"));
        // Added to the outer column and not to a panel, so the option stays visible whichever
        // panel is shown.
        verticalLayout_3->addWidget(boxClip);

        wgtTerrain = new QWidget(form);
        wgtTerrain->setObjectName(QStringLiteral("wgtTerrain"));
        verticalLayout = new QVBoxLayout(wgtTerrain);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        label_3 = new QLabel(wgtTerrain);
        label_3->setObjectName(QStringLiteral("label_3"));
        verticalLayout->addWidget(label_3);
        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        edtNoData = new orv::ExtendedLineEdit(wgtTerrain);
        edtNoData->setObjectName(QStringLiteral("edtNoData"));
        horizontalLayout_2->addWidget(edtNoData);
        verticalLayout->addLayout(horizontalLayout_2);
        label_12 = new QLabel(wgtTerrain);
        label_12->setObjectName(QStringLiteral("label_12"));
        verticalLayout->addWidget(label_12);
        boxHeight = new orv::ExtendedComboBox(wgtTerrain);
        boxHeight->setObjectName(QStringLiteral("boxHeight"));
        // An editable combo box can display text that is not among its entries. This class adds no
        // entries to it or to the other combo boxes.
        boxHeight->setEditable(true);
        verticalLayout->addWidget(boxHeight);
        verticalLayout_3->addWidget(wgtTerrain);

        wgtTexture = new QWidget(form);
        wgtTexture->setObjectName(QStringLiteral("wgtTexture"));
        verticalLayout_2 = new QVBoxLayout(wgtTexture);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        formLayout_2 = new QFormLayout();
        formLayout_2->setObjectName(QStringLiteral("formLayout_2"));
        label_4 = new QLabel(wgtTexture);
        label_4->setObjectName(QStringLiteral("label_4"));
        formLayout_2->setWidget(0, QFormLayout::LabelRole, label_4);
        boxClass = new orv::ExtendedComboBox(wgtTexture);
        boxClass->setObjectName(QStringLiteral("boxClass"));
        boxClass->setEditable(true);
        formLayout_2->setWidget(0, QFormLayout::FieldRole, boxClass);
        label_5 = new QLabel(wgtTexture);
        label_5->setObjectName(QStringLiteral("label_5"));
        formLayout_2->setWidget(1, QFormLayout::LabelRole, label_5);
        // Groups the mask field and its button so that together they fill the one field cell of
        // row 1.
        horizontalLayout_4 = new QHBoxLayout();
        horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
        edtColorMask = new orv::ExtendedLineEdit(wgtTexture);
        edtColorMask->setObjectName(QStringLiteral("edtColorMask"));
        horizontalLayout_4->addWidget(edtColorMask);
        btnPickColor = new QPushButton(wgtTexture);
        btnPickColor->setObjectName(QStringLiteral("btnPickColor"));
        btnPickColor->setSizePolicy(QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed));
        // With the maximum below, this pins the width at exactly 25 pixels, as both limits are 25.
        // The height is at least 23, and the fixed vertical policy keeps it at the size hint
        // beyond that.
        btnPickColor->setMinimumSize(QSize(25, 23));
        btnPickColor->setMaximumSize(QSize(25, QWIDGETSIZE_MAX));
        horizontalLayout_4->addWidget(btnPickColor);
        // setLayout takes the place of setWidget because the cell holds two widgets; it also gives
        // the parentless row layout its owner.
        formLayout_2->setLayout(1, QFormLayout::FieldRole, horizontalLayout_4);
        verticalLayout_2->addLayout(formLayout_2);

        groupBox = new QGroupBox(wgtTexture);
        groupBox->setObjectName(QStringLiteral("groupBox"));
        horizontalLayout_3 = new QHBoxLayout(groupBox);
        horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
        formLayout = new QFormLayout();
        formLayout->setObjectName(QStringLiteral("formLayout"));
        // Holds the addresses of the member pointers, not their values, because the members are
        // not assigned yet. The loop stores each new widget through these addresses.
        QLabel** labels[] = {&label_6, &label_7, &label_8, &label_9, &label_10, &label_11};
        orv::ExtendedComboBox** boxes[] = {&boxType,  &boxGray, &boxRed,
                                           &boxGreen, &boxBlue, &boxAlpha};
        // The four arrays are read with the same index, so a new row needs an entry at the same
        // position in each of them and a higher loop limit.
        const char* labelNames[] = {"label_6", "label_7",  "label_8",
                                    "label_9", "label_10", "label_11"};
        const char* boxNames[] = {"boxType",  "boxGray", "boxRed",
                                  "boxGreen", "boxBlue", "boxAlpha"};
        // Row 2, for example, creates label_8 and boxRed, names them "label_8" and "boxRed" and
        // puts them in the third line; retranslateUi later sets that label to "Red".
        for (int row = 0; row < 6; ++row) {
            *labels[row] = new QLabel(groupBox);
            (*labels[row])->setObjectName(QLatin1String(labelNames[row]));
            formLayout->setWidget(row, QFormLayout::LabelRole, *labels[row]);
            *boxes[row] = new orv::ExtendedComboBox(groupBox);
            (*boxes[row])->setObjectName(QLatin1String(boxNames[row]));
            (*boxes[row])->setEditable(true);
            formLayout->setWidget(row, QFormLayout::FieldRole, *boxes[row]);
        }
        horizontalLayout_3->addLayout(formLayout);
        verticalLayout_2->addWidget(groupBox);
        verticalLayout_3->addWidget(wgtTexture);

        horizontalLayout->addLayout(verticalLayout_3);
        // Absorbs extra width beside the column; the spacer added after it does the same for
        // height below, and both belong to their layouts.
        horizontalLayout->addItem(
            new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout_4->addLayout(horizontalLayout);
        verticalLayout_4->addItem(
            new QSpacerItem(20, 84, QSizePolicy::Minimum, QSizePolicy::Expanding));

        retranslateUi(form);
        // Has to stay behind the loop as well, since the combo boxes get their object names there
        // from the name arrays.
        QMetaObject::connectSlotsByName(form);
    }

    // Touches fixed captions only, so it can run again after a language change without altering
    // what the edits and combo boxes hold.
    void retranslateUi(QWidget* form) {
        form->setWindowTitle(QCoreApplication::translate("DsRaster", "Form"));
        boxClip->setText(QCoreApplication::translate("DsRaster", "Clip to Model Extent"));
        label_3->setText(QCoreApplication::translate("DsRaster", "No Data Value"));
        label_12->setText(QCoreApplication::translate("DsRaster", "Height Band"));
        label_4->setText(QCoreApplication::translate("DsRaster", "Classification"));
        label_5->setText(QCoreApplication::translate("DsRaster", "Color Mask"));
        btnPickColor->setText(QCoreApplication::translate("DsRaster", "..."));
        groupBox->setTitle(QCoreApplication::translate("DsRaster", "Band Mapping"));
        label_6->setText(QCoreApplication::translate("DsRaster", "Type"));
        label_7->setText(QCoreApplication::translate("DsRaster", "Gray"));
        label_8->setText(QCoreApplication::translate("DsRaster", "Red"));
        label_9->setText(QCoreApplication::translate("DsRaster", "Green"));
        label_10->setText(QCoreApplication::translate("DsRaster", "Blue"));
        label_11->setText(QCoreApplication::translate("DsRaster", "Alpha"));
    }
};
