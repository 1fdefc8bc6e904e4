/*
 * Arranges four property browsers on a form and leaves them empty; their properties have to be
 * added by the code that uses the form. The upper row is a titled group that holds one browser
 * and, nested at its right, a second titled group with another. The lower row puts two more
 * browsers side by side, and a spacer beneath absorbs the remaining height. setupUi assigns the
 * pointers before it calls retranslateUi, which dereferences them.
 */
#pragma once

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

#include "propertybrowser/QtGroupBoxPropertyBrowser.h"

// The general vector page's form: the "General" box (name, external id, description) with the
// "Lifespan" box beside them, then the class-specific attributes beside the "Style" group.
class Ui_DsFdoGeneral {
public:
    QHBoxLayout* horizontalLayout_4;
    QVBoxLayout* verticalLayout;
    QGroupBox* groupBox;
    QHBoxLayout* horizontalLayout_2;
    QtGroupBoxPropertyBrowser* general;
    // Sits inside groupBox, not next to it, so hiding or disabling the outer group affects this
    // one and the lifespan browser too.
    QGroupBox* groupBox_2;
    QHBoxLayout* horizontalLayout;
    QtGroupBoxPropertyBrowser* lifespan;
    QHBoxLayout* horizontalLayout_3;
    QtGroupBoxPropertyBrowser* specific;
    QtGroupBoxPropertyBrowser* style;
    QSpacerItem* verticalSpacer;

    void setupUi(QWidget* form) {
        if (form->objectName().isEmpty())
            form->setObjectName(QStringLiteral("DsFdoGeneral"));
        form->resize(584, 368);
        horizontalLayout_4 = new QHBoxLayout(form);
        horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        groupBox = new QGroupBox(form);
        groupBox->setObjectName(QStringLiteral("groupBox"));
        horizontalLayout_2 = new QHBoxLayout(groupBox);
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        general = new QtGroupBoxPropertyBrowser(groupBox);
        general->setObjectName(QStringLiteral("general"));
        // Zero means no explicit minimum in Qt, which leaves the smallest size to the browser's
        // own size hint and its layout.
        general->setMinimumSize(QSize(0, 0));
        horizontalLayout_2->addWidget(general);
        groupBox_2 = new QGroupBox(groupBox);
        groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
        horizontalLayout = new QHBoxLayout(groupBox_2);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        lifespan = new QtGroupBoxPropertyBrowser(groupBox_2);
        lifespan->setObjectName(QStringLiteral("lifespan"));
        lifespan->setMinimumSize(QSize(0, 0));
        horizontalLayout->addWidget(lifespan);
        horizontalLayout_2->addWidget(groupBox_2);
        verticalLayout->addWidget(groupBox);
        // Has no parent at first; verticalLayout adopts it below, once both browsers are in it.
        // The browsers themselves are children of the form, as a layout never is a widget's
        // parent.
        horizontalLayout_3 = new QHBoxLayout();
        horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
        specific = new QtGroupBoxPropertyBrowser(form);
        specific->setObjectName(QStringLiteral("specific"));
        horizontalLayout_3->addWidget(specific);
        style = new QtGroupBoxPropertyBrowser(form);
        style->setObjectName(QStringLiteral("style"));
        horizontalLayout_3->addWidget(style);
        verticalLayout->addLayout(horizontalLayout_3);
        // Pushes both rows to the top. The 227 is just the preferred height: the expanding policy
        // lets it grow with the form, and it can shrink to nothing.
        verticalSpacer = new QSpacerItem(20, 227, QSizePolicy::Minimum, QSizePolicy::Expanding);
        verticalLayout->addItem(verticalSpacer);
        horizontalLayout_4->addLayout(verticalLayout);
        // The last step, so setupUi itself connects no slots by name; handlers for these browsers
        // need their own connect calls.
        retranslateUi(form);
    }

    void retranslateUi(QWidget* form) {
        form->setWindowTitle(QCoreApplication::translate("DsFdoGeneral", "Form"));
        groupBox->setTitle(QCoreApplication::translate("DsFdoGeneral", "General"));
        groupBox_2->setTitle(QCoreApplication::translate("DsFdoGeneral", "Lifespan"));
    }
};
