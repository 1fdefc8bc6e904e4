/*
 * Collects a server address, user name and password and turns them into a connection string for
 * the provider. Editing the address refills the user names known for it, and a changed user name
 * in turn looks up the password, so one edit can run through all three fields by way of
 * onTextChangedAndValidate. Connecting first moves any user information out of the address,
 * because everything after that step reads the fields again.
 */
#include "DataSources/WSConnectionWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>

#include "svcoreapi/Import/FdoServerDataProvider.h"
#include "ui_WSConnectionWidget.h"

namespace orv {

WSConnectionWidget::WSConnectionWidget(const QString& name, api::CoreCityModel* model,
                                       std::shared_ptr<api::FdoServerDataProvider> provider,
                                       QWidget* parent)
    : ConnectionWidget(name, model, parent), m_form(std::make_shared<Ui_WSConnectionWidget>()),
      m_provider(std::move(provider)) {
    m_form->setupUi(this);
    // Connected before the list is filled, so the first service added, which becomes the text of
    // an editable box, already brings in its user names and password.
    connect(m_form->serverCombo, &QComboBox::editTextChanged, this,
            &WSConnectionWidget::onTextChangedAndValidate);
    connect(m_form->userNameComboBox, &QComboBox::editTextChanged, this,
            &WSConnectionWidget::onTextChangedAndValidate);
    for (const auto& service : m_recent.services)
        m_form->serverCombo->addItem(service->serviceName);
}

WSConnectionWidget::~WSConnectionWidget() = default;

bool WSConnectionWidget::isReadyForConnect() const {
    return !getServerUrl().isEmpty();
}

void WSConnectionWidget::takeUserInfoFromUrl() {
    const QString typed = m_form->serverCombo->currentText().trimmed();
    QUrl url(typed);
    if (!url.isValid() || url.userInfo().isEmpty())
        return;
    if (m_form->userNameComboBox->currentText().trimmed().isEmpty()) {
        // Not a user's choice of name: the password lookup would clear what was typed.
        const QSignalBlocker blocker(m_form->userNameComboBox);
        m_form->userNameComboBox->setEditText(url.userName());
    }
    if (m_form->passwordLineEdit->text().isEmpty())
        m_form->passwordLineEdit->setText(url.password());
    url.setUserInfo(QString());
    // Without the blocker the new text would run updateUserNames, which clears the user name box.
    const QSignalBlocker blocker(m_form->serverCombo);
    m_form->serverCombo->setEditText(url.toString());
}

// Strips user information from the returned copy only; the fields stay as they are. Text that is
// no valid URL comes back trimmed but otherwise as typed.
QString WSConnectionWidget::getServerUrl() const {
    const QString typed = m_form->serverCombo->currentText().trimmed();
    QUrl url(typed);
    if (!url.isValid() || url.userInfo().isEmpty())
        return typed;
    url.setUserInfo(QString());
    return url.toString();
}

QString WSConnectionWidget::getUserName() const {
    return m_form->userNameComboBox->currentText().trimmed();
}

QString WSConnectionWidget::getPassword() const {
    return m_form->passwordLineEdit->text();
}

void WSConnectionWidget::connectDataSource(ConfigSink& sink) {
    takeUserInfoFromUrl();
    const QString connection = getConnectionString();
    if (!connection.isNull())
        m_provider->connect(m_model, sink, connection.toStdWString().c_str(), nullptr);
    const QString url = getServerUrl();
    const QString user = getUserName();
    m_recent.add(url, user);
    if (m_form->rememberCheckBox->isChecked())
        storePassword(m_name, url, user, getPassword());
    else
        removePassword(m_name, url, user);
}

QString WSConnectionWidget::getDataSourceName() const {
    return getServerUrl();
}

void WSConnectionWidget::updateUserNames() {
    const QList<QString> users = m_recent.getUserNames(getServerUrl());
    m_form->userNameComboBox->clear();
    if (users.isEmpty())
        return;
    for (const QString& user : users)
        m_form->userNameComboBox->addItem(user);
    m_form->userNameComboBox->setCurrentIndex(0);
}

QString WSConnectionWidget::getConnectionString() const {
    QList<QPair<QString, QString>> parts{{QStringLiteral("FeatureServer"), getServerUrl()}};
    const QString user = getUserName();
    if (!user.isEmpty()) {
        parts.append({QStringLiteral("Username"), user});
        if (!getPassword().isEmpty())
            parts.append({QStringLiteral("Password"), getPassword()});
    }
    // Null has to stay null: with the semicolon added it would become an ordinary string and pass
    // the check in connectDataSource.
    const QString text = writeConnectionString(parts, QStringLiteral(";"));
    return text.isNull() ? text : text + QLatin1Char(';');
}

void WSConnectionWidget::setVisible(bool visible) {
    // Showing the page makes listeners ask again whether it is ready; hiding it emits nothing.
    if (visible)
        emit readyForConnectChanged();
    ConnectionWidget::setVisible(visible);
}

void WSConnectionWidget::onTextChangedAndValidate() {
    // The branch depends on the signal's sender, so a direct call, which has none, does nothing.
    QObject* from = sender();
    if (from == m_form->serverCombo) {
        updateUserNames();
        emit readyForConnectChanged();
    } else if (from == m_form->userNameComboBox) {
        const QString password = lookupPassword(m_name, getServerUrl(), getUserName());
        m_form->passwordLineEdit->setText(password);
        // A null result means no password was found and unticks the box; an empty but non-null one
        // keeps it ticked.
        m_form->rememberCheckBox->setChecked(!password.isNull());
    }
}

} // namespace orv
