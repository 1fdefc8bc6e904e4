#include "svframework/Widgets/SaveAsCityDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv {

SaveAsCityDialog::SaveAsCityDialog(const std::shared_ptr<ModelCity>&, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(tr("Save As"));
    auto* form = new QFormLayout;
    m_location = new QLineEdit(this);
    m_name = new QLineEdit(this);
    m_description = new QLineEdit(this);
    m_credentials = new QLineEdit(this);
    form->addRow(tr("Location:"), m_location);
    form->addRow(tr("Name:"), m_name);
    form->addRow(tr("Description:"), m_description);
    form->addRow(tr("User name:"), m_credentials);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_location, &QLineEdit::textChanged, this, [this] { updateOk(); });
    connect(m_name, &QLineEdit::textChanged, this, [this] { updateOk(); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    updateOk();
}

SaveAsCityDialog::~SaveAsCityDialog() = default;

void SaveAsCityDialog::updateOk() {
    m_ok->setEnabled(!m_location->text().trimmed().isEmpty() &&
                     !m_name->text().trimmed().isEmpty());
}

QString SaveAsCityDialog::location() const {
    return m_location->text().trimmed();
}

void SaveAsCityDialog::setLocation(const QString& folder) {
    m_location->setText(folder);
}

QString SaveAsCityDialog::name() const {
    return m_name->text().trimmed();
}

void SaveAsCityDialog::setName(const QString& name) {
    m_name->setText(name);
}

QString SaveAsCityDialog::description() const {
    return m_description->text();
}

void SaveAsCityDialog::setDescription(const QString& description) {
    m_description->setText(description);
}

QString SaveAsCityDialog::credentials() const {
    return m_credentials->text();
}

void SaveAsCityDialog::setCredentials(const QString& userName) {
    m_credentials->setText(userName);
}

} // namespace orv
