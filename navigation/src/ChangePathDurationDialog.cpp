/*
 * Builds and runs a small modal-style form that shows a camera path's present duration and lets
 * the user enter a new one. The constructor creates the widgets through setupUi, wires the buttons
 * and the spin box, and then syncs the OK button. A caller fills in the values with
 * setCurrentDuration and setDuration, lets the user close the dialog, and reads the result with
 * duration. The spin box itself holds the entered value; no separate copy is kept.
 */
#include "svnavui/ChangePathDurationDialog.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "svnavui/ChangePathDurationDialogForm.h"

void Ui_ChangePathDurationDialogClass::setupUi(QDialog* dialog) {
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("ChangePathDurationDialogClass"));
    dialog->resize(353, 128);
    // Passing the dialog installs this as its top-level layout. The nested layouts are created
    // without a parent and get one through addLayout.
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    formLayout = new QFormLayout();
    formLayout->setObjectName(QStringLiteral("formLayout"));
    formLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("label"));
    formLayout->setWidget(2, QFormLayout::LabelRole, label);
    labelCurrentDuration = new QLabel(dialog);
    labelCurrentDuration->setObjectName(QStringLiteral("labelCurrentDuration"));
    formLayout->setWidget(2, QFormLayout::FieldRole, labelCurrentDuration);
    label1 = new QLabel(dialog);
    label1->setObjectName(QStringLiteral("label1"));
    formLayout->setWidget(3, QFormLayout::LabelRole, label1);
    doubleSpinBoxNewDuration = new QDoubleSpinBox(dialog);
    doubleSpinBoxNewDuration->setObjectName(QStringLiteral("doubleSpinBoxNewDuration"));
    QSizePolicy policy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    doubleSpinBoxNewDuration->setSizePolicy(policy);
    doubleSpinBoxNewDuration->setDecimals(1);
    // The range must be set before values arrive, because setValue clamps to it. The box would
    // start at 0, so this minimum lifts its initial value to 1.0.
    doubleSpinBoxNewDuration->setMinimum(1.0);
    doubleSpinBoxNewDuration->setMaximum(10000000.0);
    formLayout->setWidget(3, QFormLayout::FieldRole, doubleSpinBoxNewDuration);
    verticalLayout->addLayout(formLayout);
    verticalLayout_15 = new QVBoxLayout();
    verticalLayout_15->setObjectName(QStringLiteral("verticalLayout_15"));
    horizontalLayout_9 = new QHBoxLayout();
    horizontalLayout_9->setObjectName(QStringLiteral("horizontalLayout_9"));
    // The expanding spacer takes up the spare width and so keeps both buttons at the right edge.
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_9->addItem(horizontalSpacer);
    okButton = new QPushButton(dialog);
    okButton->setObjectName(QStringLiteral("okButton"));
    // With autoDefault off on both buttons and default set on this one, Enter triggers OK even
    // while Cancel has the focus.
    okButton->setAutoDefault(false);
    okButton->setDefault(true);
    horizontalLayout_9->addWidget(okButton);
    cancelButton = new QPushButton(dialog);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setAutoDefault(false);
    horizontalLayout_9->addWidget(cancelButton);
    verticalLayout_15->addLayout(horizontalLayout_9);
    verticalLayout->addLayout(verticalLayout_15);
    QWidget::setTabOrder(okButton, cancelButton);
    retranslateUi(dialog);
    // Matches slots to children by object name, so it has to follow the setObjectName calls above.
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_ChangePathDurationDialogClass::retranslateUi(QDialog* dialog) {
    auto tr = [](const char* text) {
        // The context string is the lookup key in the translation files; changing it would detach
        // the existing translations.
        return QCoreApplication::translate("ChangePathDurationDialogClass", text);
    };
    dialog->setWindowTitle(tr("Change Camera Path Duration"));
    label->setText(tr("Current Duration:"));
    // Placeholder until setCurrentDuration is called; running retranslateUi again would bring it
    // back.
    labelCurrentDuration->setText(tr("n/a sec"));
    label1->setText(tr("New Duration:"));
    doubleSpinBoxNewDuration->setSuffix(tr(" seconds"));
    okButton->setText(tr("&Ok"));
    // Must come after setText, which installs the Alt mnemonic from the ampersand as the shortcut
    // and would overwrite this one.
    okButton->setShortcut(QKeySequence(tr("S")));
    cancelButton->setText(tr("&Cancel"));
}

namespace orv {

ChangePathDurationDialog::ChangePathDurationDialog(QWidget* parent)
    : QDialog(parent), m_ui(std::make_shared<Ui_ChangePathDurationDialogClass>()) {
    m_ui->setupUi(this);
    connect(m_ui->okButton, &QPushButton::clicked, this, &ChangePathDurationDialog::checkAccept);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->doubleSpinBoxNewDuration, QOverload<double>::of(&QDoubleSpinBox::valueChanged),
            this, &ChangePathDurationDialog::updateUI);
    // Setting up the spin box happened before the connection existed, so the button state is
    // synced once by hand.
    updateUI();
}

ChangePathDurationDialog::~ChangePathDurationDialog() = default;

void ChangePathDurationDialog::setCurrentDuration(double seconds) {
    // Changes the label but not the spin box. One decimal in the default locale: 12.34 gives "12.3
    // seconds" with English settings.
    m_ui->labelCurrentDuration->setText(QLocale().toString(seconds, 'f', 1) +
                                        QStringLiteral(" seconds"));
}

void ChangePathDurationDialog::setDuration(double seconds) {
    // The spin box rounds to one decimal and clamps to its range, so duration may return something
    // other than what was passed: 0.2 becomes 1.0.
    m_ui->doubleSpinBoxNewDuration->setValue(seconds);
}

double ChangePathDurationDialog::duration() const {
    return m_ui->doubleSpinBoxNewDuration->value();
}

void ChangePathDurationDialog::updateUI() {
    m_ui->okButton->setEnabled(m_ui->doubleSpinBoxNewDuration->value() > 0.0);
}

void ChangePathDurationDialog::checkAccept() {
    accept();
}

} // namespace orv
