/*
 * Shows the data source's name with a prefilled user name; the buttons do no more than accept or
 * reject, and the caller reads the typed values through the getters afterwards.
 */
#include "DataSources/LoginDialog.h"

#include "ui_LoginDialog.h"

namespace orv {

LoginDialog::LoginDialog(QWidget* parent, const QString& dataSourceName, const QString& userName)
    : QDialog(parent), m_form(std::make_shared<Ui::LoginDialog>()) {
    m_form->setupUi(this);
    // Removes the "?" button that Qt can put in a dialog's title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    connect(m_form->pbOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_form->pbCancel, &QPushButton::clicked, this, &QDialog::reject);
    m_form->labelDataSource->setText(dataSourceName);
    m_form->leUserName->setText(userName);
    m_form->pbOk->setEnabled(true);
}

LoginDialog::~LoginDialog() = default;

QString LoginDialog::getUserName() const {
    return m_form->leUserName->text().trimmed();
}

QString LoginDialog::getPassword() const {
    return m_form->lePassword->text();
}

} // namespace orv
