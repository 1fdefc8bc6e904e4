/*
 * Logs in to a database server, lists its data stores and connects to the one picked. onLogin()
 * runs login(), which fills m_dataStores or m_loginError, and setLoggedIn() then brings buttons,
 * fields and the data store box in line with the outcome. While logged out, edits run through
 * onTextChangedAndValidate(), where a change of service refreshes the users and a change of user
 * refreshes the password. Hiding the page ends the login.
 */
#include "DataSources/ServerConnectionWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QtDebug>

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoCommands.h"
#include "Fdo/FdoConnectionString.h"
#include "Fdo/FdoIConnection.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/DatabaseFdo.h"
#include "featuredb/DbPool.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Import/FdoServerDataProvider.h"
#include "ui_ServerConnectionWidget.h"

namespace orv {

ServerConnectionWidget::ServerConnectionWidget(const QString& name, api::CoreCityModel* model,
                                               std::shared_ptr<api::FdoServerDataProvider> provider,
                                               QWidget* parent)
    : ConnectionWidget(name, model, parent), m_form(std::make_shared<Ui_ServerConnectionWidget>()),
      m_provider(std::move(provider)) {
    m_form->setupUi(this);
    m_form->frameInstance->hide();
    connect(m_form->loginButton, &QPushButton::clicked, this, &ServerConnectionWidget::onLogin);
    connect(m_form->logoutButton, &QPushButton::clicked, this, &ServerConnectionWidget::onLogout);
    for (QComboBox* combo : {m_form->serviceCombo, m_form->userNameComboBox, m_form->cmbInstance})
        connect(combo, &QComboBox::editTextChanged, this,
                &ServerConnectionWidget::onTextChangedAndValidate);
    // Gives the page its logged-out look through the same path as a later logout, and sets the
    // login button from the fields' contents.
    setLoggedIn(false);
}

ServerConnectionWidget::~ServerConnectionWidget() = default;

// A login alone is not enough: a server that lists no data stores leaves the box without a current
// entry, so the page is not ready.
bool ServerConnectionWidget::isReadyForConnect() const {
    return m_loggedIn && m_form->dataStoreCombo->currentIndex() != -1;
}

void ServerConnectionWidget::connectDataSource(ConfigSink& sink) {
    // A null string means that a value could not be written; no connection is tried then.
    const QString connection = getConnectionString();
    if (connection.isNull())
        return;
    m_provider->connect(m_model, sink, connection.toStdWString().c_str(), nullptr);
}

QString ServerConnectionWidget::getDataSourceName() const {
    return getDataStoreName();
}

void ServerConnectionWidget::updateServiceNames() {
    m_form->serviceCombo->clear();
    for (const auto& service : m_recent.services)
        m_form->serviceCombo->addItem(service->serviceName);
}

// Offers the users remembered for the service now in the service box and selects the first. With
// none remembered the box is left empty.
void ServerConnectionWidget::updateUserNames() {
    const QList<QString> users = m_recent.getUserNames(getServiceName());
    m_form->userNameComboBox->clear();
    if (users.isEmpty())
        return;
    for (const QString& user : users)
        m_form->userNameComboBox->addItem(user);
    m_form->userNameComboBox->setCurrentIndex(0);
}

QString ServerConnectionWidget::getLoginConnectionString() const {
    const QString text = writeConnectionString({{QStringLiteral("Username"), getUserName()},
                                                {QStringLiteral("Password"), getPassword()},
                                                {QStringLiteral("Service"), getServiceName()}},
                                               QStringLiteral("; "));
    // The closing semicolon is added only to a real string: appending it to a null one would make
    // it non-null and hide the failure from login().
    return text.isNull() ? text : text + QLatin1Char(';');
}

QString ServerConnectionWidget::getConnectionString() const {
    return writeConnectionString({{QStringLiteral("Username"), getUserName()},
                                  {QStringLiteral("Password"), getPassword()},
                                  {QStringLiteral("Service"), getServiceName()},
                                  {QStringLiteral("DataStore"), getDataStoreName()}},
                                 QStringLiteral("; "));
}

// Opens a connection from the login string and lists the server's data stores through it. Names
// are appended, so the caller has to empty m_dataStores first, as onLogin() does. On false,
// m_loginError holds the reason when one is known and is empty otherwise.
bool ServerConnectionWidget::login() {
    m_loginError.clear();
    const QString text = getLoginConnectionString();
    if (text.isNull())
        return false;
    const std::wstring connection = text.toStdWString();
    try {
        fdo::DbHandle database(
            fdo::DbPool::GetConnection(connection.c_str(), m_provider->getName(), nullptr, false));
        // The cast gives null both for a missing database and for one that is not an FDO database.
        // The reason is then taken from the pool, since no exception has been thrown.
        auto* fdoDatabase = dynamic_cast<fdo::DatabaseFdo*>(static_cast<fdo::Database*>(database));
        if (!fdoDatabase) {
            m_loginError = QString::fromStdWString(FdoConnectionString::Scrub(
                                                       fdo::DbPool::LastConnectionFailure().c_str(),
                                                       connection.c_str()))
                               .trimmed();
            return false;
        }
        FdoPtr<FdoIConnection> fdoConnection = fdoDatabase->FdoConnection();
        if (!fdoConnection)
            return false;
        FdoPtr<FdoIListDataStores> command =
            FdoCreateCommandAs<FdoIListDataStores>(fdoConnection.p, FdoCommandType_ListDataStores);
        FdoPtr<FdoIDataStoreReader> reader = command->Execute();
        while (reader->ReadNext())
            m_dataStores.append(QString::fromWCharArray(reader->GetName()));
        reader->Close();
        return true;
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        // The provider's message may quote the login string: its secrets stay out.
        m_loginError = QString::fromStdWString(
                           FdoConnectionString::Scrub(e->GetExceptionMessage(), connection.c_str()))
                           .trimmed();
        qDebug().noquote() << m_loginError;
    }
    return false;
}

// Switches the whole page between its two states. The data store box is refilled from
// m_dataStores, so that list must be filled or cleared before the call.
void ServerConnectionWidget::setLoggedIn(bool loggedIn) {
    m_loggedIn = loggedIn;
    m_form->loginButton->setVisible(!loggedIn);
    m_form->loginButton->setEnabled(!loggedIn);
    m_form->logoutButton->setVisible(loggedIn);
    m_form->logoutButton->setEnabled(loggedIn);
    for (QWidget* field : std::initializer_list<QWidget*>{
             m_form->cmbInstance, m_form->serviceCombo, m_form->userNameComboBox,
             m_form->passwordLineEdit, m_form->rememberCheckBox})
        field->setEnabled(!loggedIn);
    m_form->dataStoreCombo->setEnabled(loggedIn);
    m_form->dataStoreCombo->clear();
    if (!m_dataStores.isEmpty()) {
        m_form->dataStoreCombo->addItems(m_dataStores);
        m_form->dataStoreCombo->setCurrentIndex(0);
    }
    // The login button was enabled above without a look at the fields; this turns it off again
    // when the service or the user is empty.
    if (!loggedIn)
        onTextChangedAndValidate();
    // Sent last, so that a listener asking isReadyForConnect() sees the new state and the refilled
    // box.
    emit readyForConnectChanged();
}

QString ServerConnectionWidget::getServiceName() const {
    return m_form->serviceCombo->currentText().trimmed();
}

QString ServerConnectionWidget::getUserName() const {
    return m_form->userNameComboBox->currentText().trimmed();
}

QString ServerConnectionWidget::getPassword() const {
    return m_form->passwordLineEdit->text();
}

QString ServerConnectionWidget::getDataStoreName() const {
    return m_form->dataStoreCombo->currentText().trimmed();
}

// Showing the page reloads the remembered services; hiding it while logged in drops the data
// stores and the login, so the user has to log in again on return.
void ServerConnectionWidget::setVisible(bool visible) {
    if (visible) {
        updateServiceNames();
    } else if (m_loggedIn) {
        m_dataStores.clear();
        setLoggedIn(false);
    }
    ConnectionWidget::setVisible(visible);
}

// Serves as slot and as plain function. sender() tells which box was edited: a new service reloads
// the users, and the resulting change of the user box comes back here to fetch the password.
// Called from setLoggedIn(), or for an edit of cmbInstance, it only updates the login button.
void ServerConnectionWidget::onTextChangedAndValidate() {
    // The password is not required, so an account without one can log in.
    m_form->loginButton->setEnabled(!getServiceName().isEmpty() && !getUserName().isEmpty());
    QObject* from = sender();
    if (from == m_form->serviceCombo) {
        updateUserNames();
    } else if (from == m_form->userNameComboBox) {
        const QString password = lookupPassword(m_name, getServiceName(), getUserName());
        m_form->passwordLineEdit->setText(password);
        // A null password means that none is stored for this service and user, so the box is
        // ticked only when one was found.
        m_form->rememberCheckBox->setChecked(!password.isNull());
    }
}

void ServerConnectionWidget::onLogin() {
    m_dataStores.clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = login();
    QApplication::restoreOverrideCursor();
    if (ok) {
        setLoggedIn(true);
        const QString service = getServiceName();
        const QString user = getUserName();
        // Copied before the boxes are refilled below, because that can change the password field.
        const QString password = getPassword();
        m_recent.add(service, user);
        // Logging in with the box unticked also removes a password stored earlier for the same
        // service and user.
        if (m_form->rememberCheckBox->isChecked())
            storePassword(m_name, service, user, password);
        else
            removePassword(m_name, service, user);
        updateServiceNames();
        // Refilling the services can set off the chain in onTextChangedAndValidate() that replaces
        // the password with the stored one, or with nothing. The password that worked is put back,
        // since getConnectionString() reads it from the field.
        m_form->passwordLineEdit->setText(password);
        return;
    }
    setLoggedIn(false);
    UiPrompt::Message box;
    box.parent = this;
    box.icon = UiPrompt::Icon::Critical;
    box.title = tr("Login Failed").toStdWString();
    // What the server answered tells the user what to change (the password, the host, ...).
    QString text = tr("Failed to login into the server.");
    // Some failures leave no reason behind; the general sentence then stands alone.
    if (!m_loginError.isEmpty())
        text += QStringLiteral("\n\n") + m_loginError;
    box.text = text.toStdWString();
    box.buttons = UiPrompt::Ok;
    UiPrompt::Current()->message(box);
}

void ServerConnectionWidget::onLogout() {
    // Cleared first, because setLoggedIn() would otherwise put the old names back into the box.
    m_dataStores.clear();
    setLoggedIn(false);
}

} // namespace orv
