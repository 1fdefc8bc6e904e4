/*
 * Builds a form with a coordinate system field on top and four group boxes of X, Y and Z fields
 * below it. setupUi writes the position box out step by step, because it has extra fields above
 * its coordinates, and leaves the other three to box, which calls addCells once per axis. These
 * helpers take the member pointers by reference and assign them. retranslateUi dereferences those
 * pointers, so it can run only after the boxes exist, and connectSlotsByName comes last because it
 * searches by object name.
 */
#pragma once

#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

#include "svframework/Widgets/CSLineEdit.h"
#include "svframework/Widgets/DataMapping/ExtendedComboBox.h"
#include "svframework/Widgets/DataMapping/ExtendedLineEdit.h"

// The geo-location page's form: the source system on top, below it the position, offset,
// scale and rotation boxes in a two-by-two grid and the placing button.
class Ui_DsGeoLocWidget {
public:
    QVBoxLayout* verticalLayout_4;
    QFormLayout* formLayout;
    QLabel* label_2;
    orv::CSLineEdit* edtSrcCS;
    QHBoxLayout* horizontalLayout;
    QVBoxLayout* verticalLayout;
    QGridLayout* gridLayout_6;
    QGroupBox* posBox;
    QVBoxLayout* verticalLayout_3;
    QVBoxLayout* verticalLayout_2;
    QLabel* label_3;
    orv::CSLineEdit* edtPosCS;
    orv::ExtendedComboBox* boxAnchorType;
    QFormLayout* formLayout_2;
    // The axis labels come in runs of three, in X, Y, Z order: 14 to 16 for position, 18 to 20 for
    // offset, 21 to 23 for scale and 24 to 26 for rotation. retranslateUi relies on this grouping.
    QLabel* label_14;
    orv::ExtendedLineEdit* posX;
    QLabel* label_15;
    orv::ExtendedLineEdit* posY;
    QLabel* label_16;
    orv::ExtendedLineEdit* posZ;
    QGroupBox* offBox;
    QGridLayout* gridLayout_3;
    QLabel* label_18;
    orv::ExtendedLineEdit* offX;
    QLabel* label_19;
    orv::ExtendedLineEdit* offY;
    QLabel* label_20;
    orv::ExtendedLineEdit* offZ;
    QGroupBox* sclBox;
    QGridLayout* gridLayout_2;
    QLabel* label_21;
    orv::ExtendedLineEdit* sclX;
    QLabel* label_22;
    orv::ExtendedLineEdit* sclY;
    QLabel* label_23;
    orv::ExtendedLineEdit* sclZ;
    QGroupBox* rotBox;
    QGridLayout* gridLayout_5;
    QLabel* label_24;
    orv::ExtendedLineEdit* rotX;
    QLabel* label_25;
    orv::ExtendedLineEdit* rotY;
    QLabel* label_26;
    orv::ExtendedLineEdit* rotZ;
    QPushButton* btnPlacing;

    void setupUi(QWidget* form) {
        if (form->objectName().isEmpty())
            form->setObjectName(QStringLiteral("DsGeoLocWidget"));
        form->resize(568, 513);
        verticalLayout_4 = new QVBoxLayout(form);
        verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
        formLayout = new QFormLayout();
        formLayout->setObjectName(QStringLiteral("formLayout"));
        // Lets the coordinate system field stretch to the full width. The default policy depends
        // on the platform style, and some styles keep fields at their size hint.
        formLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        label_2 = new QLabel(form);
        label_2->setObjectName(QStringLiteral("label_2"));
        formLayout->setWidget(0, QFormLayout::LabelRole, label_2);
        edtSrcCS = new orv::CSLineEdit(form);
        edtSrcCS->setObjectName(QStringLiteral("edtSrcCS"));
        formLayout->setWidget(0, QFormLayout::FieldRole, edtSrcCS);
        verticalLayout_4->addLayout(formLayout);

        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        // Holds the four group boxes as cells; the grids passed to box lie inside the single
        // groups.
        gridLayout_6 = new QGridLayout();
        gridLayout_6->setObjectName(QStringLiteral("gridLayout_6"));

        posBox = new QGroupBox(form);
        posBox->setObjectName(QStringLiteral("posBox"));
        posBox->setCheckable(false);
        verticalLayout_3 = new QVBoxLayout(posBox);
        verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
        verticalLayout_2 = new QVBoxLayout();
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        // Creation order matters beyond looks: no setTabOrder call is made, so the Tab key visits
        // the fields in the order they are constructed.
        label_3 = new QLabel(posBox);
        label_3->setObjectName(QStringLiteral("label_3"));
        verticalLayout_2->addWidget(label_3);
        edtPosCS = new orv::CSLineEdit(posBox);
        edtPosCS->setObjectName(QStringLiteral("edtPosCS"));
        verticalLayout_2->addWidget(edtPosCS);
        verticalLayout_3->addLayout(verticalLayout_2);
        boxAnchorType = new orv::ExtendedComboBox(posBox);
        boxAnchorType->setObjectName(QStringLiteral("boxAnchorType"));
        boxAnchorType->setEditable(true);
        verticalLayout_3->addWidget(boxAnchorType);
        formLayout_2 = new QFormLayout();
        formLayout_2->setObjectName(QStringLiteral("formLayout_2"));
        // addRow sets label_14 and posX, which hold no valid pointer until this call returns. The
        // row numbers 0, 1 and 2 give the X, Y, Z order on screen.
        addRow(formLayout_2, posBox, 0, label_14, "label_14", posX, "posX");
        addRow(formLayout_2, posBox, 1, label_15, "label_15", posY, "posY");
        addRow(formLayout_2, posBox, 2, label_16, "label_16", posZ, "posZ");
        verticalLayout_3->addLayout(formLayout_2);
        gridLayout_6->addWidget(posBox, 0, 0);

        // One call fills seven members: the grid, three labels and three edits, while the group
        // itself is the return value. For the offset box, label_18 lands in cell (0, 0) of
        // gridLayout_3 and offX in (0, 1), then Y and Z follow in rows 1 and 2.
        offBox =
            box(form, "offBox", gridLayout_3, "gridLayout_3", label_18, "label_18", offX, "offX",
                label_19, "label_19", offY, "offY", label_20, "label_20", offZ, "offZ");
        gridLayout_6->addWidget(offBox, 0, 1);
        sclBox =
            box(form, "sclBox", gridLayout_2, "gridLayout_2", label_21, "label_21", sclX, "sclX",
                label_22, "label_22", sclY, "sclY", label_23, "label_23", sclZ, "sclZ");
        gridLayout_6->addWidget(sclBox, 1, 0);
        rotBox =
            box(form, "rotBox", gridLayout_5, "gridLayout_5", label_24, "label_24", rotX, "rotX",
                label_25, "label_25", rotY, "rotY", label_26, "label_26", rotZ, "rotZ");
        // Completes the two-by-two arrangement: position (0, 0), offset (0, 1), scale (1, 0),
        // rotation (1, 1).
        gridLayout_6->addWidget(rotBox, 1, 1);
        verticalLayout->addLayout(gridLayout_6);

        btnPlacing = new QPushButton(form);
        btnPlacing->setObjectName(QStringLiteral("btnPlacing"));
        verticalLayout->addWidget(btnPlacing);
        horizontalLayout->addLayout(verticalLayout);
        // Takes up spare width at the right so that the boxes stay to the left. No member keeps
        // the spacer, since the layout owns it and nothing needs it later.
        horizontalLayout->addItem(
            new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout_4->addLayout(horizontalLayout);
        verticalLayout_4->addItem(
            new QSpacerItem(20, 116, QSizePolicy::Minimum, QSizePolicy::Expanding));

        retranslateUi(form);
        QMetaObject::connectSlotsByName(form);
    }

    void retranslateUi(QWidget* form) {
        // Fixes the translation context for the texts below. Lookups use the context together with
        // the source text, and translate returns the source text itself when it finds no match, so
        // changing either one loses existing translations.
        const auto tr = [](const char* text) {
            return QCoreApplication::translate("DsGeoLocWidget", text);
        };
        form->setWindowTitle(tr("Form"));
        label_2->setText(tr("Coordinate System"));
        posBox->setTitle(tr("Position"));
        label_3->setText(tr("Coordinate System"));
        offBox->setTitle(tr("Offset"));
        sclBox->setTitle(tr("Scale"));
        rotBox->setTitle(tr("Rotation"));
        // Goes by axis across the four boxes. A label put in the wrong list would show the wrong
        // letter beside its field without any error.
        for (QLabel* x : {label_14, label_18, label_21, label_24})
            x->setText(tr("X"));
        for (QLabel* y : {label_15, label_19, label_22, label_25})
            y->setText(tr("Y"));
        for (QLabel* z : {label_16, label_20, label_23, label_26})
            z->setText(tr("Z"));
        btnPlacing->setText(tr("Interactive Placing..."));
    }

private:
    // Creates one label and field pair in a form layout. Label and edit are references to
    // pointers, so the assignments reach the caller's members; passed by value, the members would
    // stay unset.
    static void addRow(QFormLayout* layout, QWidget* parent, int row, QLabel*& label,
                       const char* labelName, orv::ExtendedLineEdit*& edit, const char* editName) {
        label = new QLabel(parent);
        // The name arrives as a run-time pointer, and QStringLiteral accepts only string literals,
        // hence the conversion.
        label->setObjectName(QString::fromLatin1(labelName));
        layout->setWidget(row, QFormLayout::LabelRole, label);
        edit = new orv::ExtendedLineEdit(parent);
        edit->setObjectName(QString::fromLatin1(editName));
        layout->setWidget(row, QFormLayout::FieldRole, edit);
    }

    // Counterpart of addRow for a grid: the label goes in column 0 and the edit in column 1 of the
    // given row.
    static void addCells(QGridLayout* layout, QWidget* parent, int row, QLabel*& label,
                         const char* labelName, orv::ExtendedLineEdit*& edit,
                         const char* editName) {
        label = new QLabel(parent);
        label->setObjectName(QString::fromLatin1(labelName));
        layout->addWidget(label, row, 0);
        edit = new orv::ExtendedLineEdit(parent);
        edit->setObjectName(QString::fromLatin1(editName));
        layout->addWidget(edit, row, 1);
    }

    // Builds a group box with its three axis rows. Each pointer is followed by the object name
    // meant for it, and the many similar parameters let a swapped pair compile unnoticed, so keep
    // the X, Y, Z order when editing a call.
    static QGroupBox* box(QWidget* form, const char* name, QGridLayout*& grid, const char* gridName,
                          QLabel*& lx, const char* lxName, orv::ExtendedLineEdit*& x,
                          const char* xName, QLabel*& ly, const char* lyName,
                          orv::ExtendedLineEdit*& y, const char* yName, QLabel*& lz,
                          const char* lzName, orv::ExtendedLineEdit*& z, const char* zName) {
        QGroupBox* group = new QGroupBox(form);
        group->setObjectName(QString::fromLatin1(name));
        // Constructing the grid with the group as parent installs it as the group's layout, so the
        // cells added next are arranged inside the group.
        grid = new QGridLayout(group);
        grid->setObjectName(QString::fromLatin1(gridName));
        addCells(grid, group, 0, lx, lxName, x, xName);
        addCells(grid, group, 1, ly, lyName, y, yName);
        addCells(grid, group, 2, lz, lzName, z, zName);
        return group;
    }
};
