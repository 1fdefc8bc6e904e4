/*
 * Builds the widgets and layouts of the data source configuration dialog, in the style of a Qt
 * Designer form class. setupUi() must run once on the dialog before any member is used; it creates
 * everything, then sets the texts through retranslateUi() and connects slots by name. The tab
 * widget starts without pages, which the form's user has to add.
 */
#pragma once

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>

#include "DataSources/DsCommonWidget.h"

// The configuration dialog's form: the common page above the tabs, the buttons below.
class Ui_DataSourceConfigurationDlg {
public:
    // These pointers have no value until setupUi() has run. The dialog and its layouts own the
    // objects, so this class deletes nothing.
    QVBoxLayout* verticalLayout_2;
    QHBoxLayout* horizontalLayout_2;
    orv::DsCommonWidget* commonWidget;
    QTabWidget* dsConfigureTabs;
    QHBoxLayout* horizontalLayout;
    QPushButton* btnOkRefresh;
    QPushButton* okButton;
    QPushButton* cancelButton;

    void setupUi(QDialog* dialog) {
        // A name that the dialog already carries is kept.
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("DataSourceConfigurationDlg"));
        dialog->resize(647, 811);
        verticalLayout_2 = new QVBoxLayout(dialog);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        // Created without a parent; addLayout() below places it in the dialog's main layout, which
        // takes ownership.
        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        commonWidget = new orv::DsCommonWidget(dialog);
        commonWidget->setObjectName(QStringLiteral("commonWidget"));
        horizontalLayout_2->addWidget(commonWidget);
        // The stretching spacer takes the spare width, so the common page stays at the left.
        horizontalLayout_2->addItem(
            new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout_2->addLayout(horizontalLayout_2);

        dsConfigureTabs = new QTabWidget(dialog);
        dsConfigureTabs->setObjectName(QStringLiteral("dsConfigureTabs"));
        dsConfigureTabs->setAutoFillBackground(true);
        dsConfigureTabs->setTabPosition(QTabWidget::North);
        dsConfigureTabs->setTabShape(QTabWidget::Rounded);
        verticalLayout_2->addWidget(dsConfigureTabs);

        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        // Here the spacer comes first and pushes the three buttons to the right edge.
        horizontalLayout->addItem(
            new QSpacerItem(22, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        btnOkRefresh = new QPushButton(dialog);
        btnOkRefresh->setObjectName(QStringLiteral("btnOkRefresh"));
        // Starts disabled, so the dialog's own code has to enable it before it can be used.
        btnOkRefresh->setEnabled(false);
        btnOkRefresh->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
        btnOkRefresh->setAutoDefault(true);
        btnOkRefresh->setDefault(false);
        horizontalLayout->addWidget(btnOkRefresh);
        okButton = new QPushButton(dialog);
        okButton->setObjectName(QStringLiteral("okButton"));
        okButton->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
        okButton->setAutoDefault(true);
        // Enter triggers OK unless another auto-default button has the focus; that button is then
        // the one pressed.
        okButton->setDefault(true);
        horizontalLayout->addWidget(okButton);
        cancelButton = new QPushButton(dialog);
        cancelButton->setObjectName(QStringLiteral("cancelButton"));
        cancelButton->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
        cancelButton->setAutoDefault(true);
        horizontalLayout->addWidget(cancelButton);
        verticalLayout_2->addLayout(horizontalLayout);

        QWidget::setTabOrder(dsConfigureTabs, okButton);
        // Texts are set only once all the widgets exist, since retranslateUi() uses their
        // pointers.
        retranslateUi(dialog);
        dsConfigureTabs->setCurrentIndex(-1);
        // Connects slots of the dialog named on_<object name>_<signal> to the matching children.
        // It has to follow the setObjectName() calls, and renaming an object breaks such a
        // connection without a compile error.
        QMetaObject::connectSlotsByName(dialog);
    }

    // Holds the visible texts apart from the construction, so it can be called again after a
    // language change without building the widgets anew.
    void retranslateUi(QDialog* dialog) {
        dialog->setWindowTitle(
            QCoreApplication::translate("DataSourceConfigurationDlg", "Data Source Configuration"));
        // The doubled ampersand shows as a single "&"; one alone would mark a shortcut letter
        // instead.
        btnOkRefresh->setText(
            QCoreApplication::translate("DataSourceConfigurationDlg", "Close && Refresh"));
        okButton->setText(QCoreApplication::translate("DataSourceConfigurationDlg", "OK"));
        cancelButton->setText(QCoreApplication::translate("DataSourceConfigurationDlg", "Cancel"));
    }
};
