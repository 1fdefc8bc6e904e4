/*
 * Builds a four-column grid of labels and input fields on a form the caller supplies. setupUi
 * creates the widgets as children of that form, so Qt deletes them with it and this class frees
 * nothing. It then calls retranslateUi for the visible texts and connects slots last. The members
 * have no initial values, so neither they nor retranslateUi may be used before setupUi has run.
 */
#pragma once

#include <QGridLayout>
#include <QLabel>
#include <QWidget>

#include "svframework/Widgets/DataMapping/ExtendedComboBox.h"
#include "svframework/Widgets/DataMapping/ExtendedLineEdit.h"

// The common page's form: name and source in the first row, description and type in the
// second.
class Ui_DsCommonWidget {
public:
    QGridLayout* gridLayout;
    QLabel* nameLabel;
    orv::ExtendedLineEdit* nameEdit;
    QLabel* sourceLabel;
    orv::ExtendedLineEdit* sourceEdit;
    QLabel* descriptionLabel;
    orv::ExtendedLineEdit* descriptionEdit;
    QLabel* typeLabel;
    orv::ExtendedComboBox* typeBox;

    void setupUi(QWidget* form) {
        // A name the caller has already given the form is kept; the default is set just for an
        // unnamed one.
        if (form->objectName().isEmpty())
            form->setObjectName(QStringLiteral("DsCommonWidget"));
        form->resize(464, 64);
        gridLayout = new QGridLayout(form);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        nameLabel = new QLabel(form);
        nameLabel->setObjectName(QStringLiteral("nameLabel"));
        gridLayout->addWidget(nameLabel, 0, 0);
        nameEdit = new orv::ExtendedLineEdit(form);
        nameEdit->setObjectName(QStringLiteral("nameEdit"));
        gridLayout->addWidget(nameEdit, 0, 1);
        sourceLabel = new QLabel(form);
        sourceLabel->setObjectName(QStringLiteral("sourceLabel"));
        gridLayout->addWidget(sourceLabel, 0, 2);
        sourceEdit = new orv::ExtendedLineEdit(form);
        sourceEdit->setObjectName(QStringLiteral("sourceEdit"));
        sourceEdit->setEnabled(true);
        // Read-only but still enabled, so the field refuses typing without being greyed out.
        sourceEdit->setReadOnly(true);
        sourceEdit->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
        gridLayout->addWidget(sourceEdit, 0, 3);
        descriptionLabel = new QLabel(form);
        descriptionLabel->setObjectName(QStringLiteral("descriptionLabel"));
        gridLayout->addWidget(descriptionLabel, 1, 0);
        descriptionEdit = new orv::ExtendedLineEdit(form);
        descriptionEdit->setObjectName(QStringLiteral("descriptionEdit"));
        gridLayout->addWidget(descriptionEdit, 1, 1);
        typeLabel = new QLabel(form);
        typeLabel->setObjectName(QStringLiteral("typeLabel"));
        gridLayout->addWidget(typeLabel, 1, 2);
        typeBox = new orv::ExtendedComboBox(form);
        typeBox->setObjectName(QStringLiteral("typeBox"));
        typeBox->setMinimumSize(QSize(200, 0));
        typeBox->setEditable(true);
        typeBox->setMaxVisibleItems(15);
        gridLayout->addWidget(typeBox, 1, 3);
        retranslateUi(form);
        // Matches slots of the form called on_<objectName>_<signal> against its children, so it
        // has to follow the setObjectName calls. Changing one of those name strings silently drops
        // such a connection.
        QMetaObject::connectSlotsByName(form);
    }

    void retranslateUi(QWidget* form) {
        form->setWindowTitle(QCoreApplication::translate("DsCommonWidget", "Form"));
        nameLabel->setText(QCoreApplication::translate("DsCommonWidget", "Name"));
        // Empties the name on each call, so a later retranslation discards what the field held;
        // source and description keep their contents because just their placeholders are replaced.
        nameEdit->setText(QString());
        nameEdit->setPlaceholderText(
            QCoreApplication::translate("DsCommonWidget", "<Multiple Values>"));
        sourceLabel->setText(QCoreApplication::translate("DsCommonWidget", "Source"));
        sourceEdit->setPlaceholderText(
            QCoreApplication::translate("DsCommonWidget", "<Multiple Values>"));
        descriptionLabel->setText(QCoreApplication::translate("DsCommonWidget", "Description"));
        descriptionEdit->setPlaceholderText(
            QCoreApplication::translate("DsCommonWidget", "<Multiple Values>"));
        typeLabel->setText(QCoreApplication::translate("DsCommonWidget", "Type"));
    }
};
