/*
 * Stacks a row of two buttons over a script editor, with the three controls disabled at first.
 * Nothing in this class enables them again, so that is up to the code that uses the form. setupUi
 * must run before retranslateUi, which sets the button texts and leaves the editor's content
 * alone.
 */
#pragma once

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

#include "svframework/Widgets/ScriptEditor/JSEdit.h"

// The mapping-script page's form: "Edit" and "Revert" above the script editor.
class Ui_DsFdoScript {
public:
    QVBoxLayout* verticalLayout;
    QHBoxLayout* horizontalLayout;
    QPushButton* btnEdit;
    QPushButton* btnRevert;
    QSpacerItem* horizontalSpacer;
    JSEdit* edtScript;

    void setupUi(QWidget* form) {
        if (form->objectName().isEmpty())
            form->setObjectName(QStringLiteral("DsFdoScript"));
        form->resize(584, 368);
        verticalLayout = new QVBoxLayout(form);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        btnEdit = new QPushButton(form);
        btnEdit->setObjectName(QStringLiteral("btnEdit"));
        // Disabled until the form's user decides that editing is possible; the other button and
        // the editor start the same way.
        btnEdit->setEnabled(false);
        horizontalLayout->addWidget(btnEdit);
        btnRevert = new QPushButton(form);
        btnRevert->setObjectName(QStringLiteral("btnRevert"));
        btnRevert->setEnabled(false);
        horizontalLayout->addWidget(btnRevert);
        // Takes the spare width to the right of the buttons, which keeps them together at the left
        // edge.
        horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout->addItem(horizontalSpacer);
        verticalLayout->addLayout(horizontalLayout);
        edtScript = new JSEdit(form);
        edtScript->setObjectName(QStringLiteral("edtScript"));
        edtScript->setEnabled(false);
        // No spacer follows the editor, unlike on forms with short content, so the height left
        // below the button row is not lost to empty space.
        verticalLayout->addWidget(edtScript);
        retranslateUi(form);
    }

    void retranslateUi(QWidget* form) {
        form->setWindowTitle(QCoreApplication::translate("DsFdoScript", "Form"));
        btnEdit->setText(QCoreApplication::translate("DsFdoScript", "Edit"));
        btnRevert->setText(QCoreApplication::translate("DsFdoScript", "Revert"));
    }
};
