/*
 * Keeps what the connect pages remember and joins their fields into connection strings. Each page
 * owns a list of recent services that is loaded from the user settings in its constructor, changed
 * in memory through add and written back when the page is destroyed. Passwords take another path:
 * one hash shared by all pages, reached through the static calls and gone when the program ends.
 */
#include "DataSources/ConnectionWidget.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QHash>
#include <QSettings>

#include "Fdo/FdoConnectionString.h"
#include "svcore/runtime/Log.h"
#include "svframework/OrvApplication.h"

namespace orv {

namespace {

// Limits services per page and user names per service, but only on writing; the lists in memory
// may grow longer.
const int kSavedEntries = 5;

QSettings* MruSettings() {
    // Without an application object there are no settings: a list then starts empty and is not
    // saved, so pages must be destroyed before the application.
    OrvApplication* app = OrvApplication::Instance();
    return app ? app->UserSettings() : nullptr;
}

// Memory only: the passwords never reach the settings or any file.
QHash<QString, QString>& Passwords() {
    // Made on first use and shared by all pages. No lock guards it, so callers must stay on one
    // thread.
    static QHash<QString, QString> passwords;
    return passwords;
}

// Each text is hashed behind its length, so that moving characters from one text to the next
// ("srv1" + "xadmin" against "srv1x" + "admin") gives another key.
QString PasswordKey(const QString& name, const QString& service, const QString& user) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QString* text : {&name, &service, &user}) {
        const QByteArray bytes = text->toUtf8();
        // The length is in UTF-8 bytes. The example above hashes as 4:srv1 6:xadmin against
        // 5:srv1x 5:admin.
        hash.addData(QByteArray::number(bytes.size()) + ':');
        hash.addData(bytes);
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

void ConnectionWidget::ServiceMruData::addUserName(const QString& userName) {
    if (userName.isEmpty())
        return;
    // Removing first keeps names unique: adding c to a, b, c gives c, a, b.
    userNames.removeAll(userName);
    userNames.prepend(userName);
}

ConnectionWidget::ServiceMruList::ServiceMruList(const QString& name) : name(name) {
    QSettings* settings = MruSettings();
    if (!settings)
        return;
    settings->beginGroup(QStringLiteral("DataImportMru"));
    settings->beginGroup(name);
    const int count = settings->beginReadArray(QStringLiteral("ServiceNames"));
    for (int i = 0; i < count; ++i) {
        settings->setArrayIndex(i);
        auto data = std::make_shared<ServiceMruData>(
            settings->value(QStringLiteral("ServiceName")).toString());
        const int users = settings->beginReadArray(QStringLiteral("UserNames"));
        for (int u = 0; u < users; ++u) {
            settings->setArrayIndex(u);
            data->userNames.append(settings->value(QStringLiteral("UserName")).toString());
        }
        // Closes the inner array, so that the next setArrayIndex(i) moves the outer one again.
        settings->endArray();
        services.append(data);
    }
    settings->endArray();
    settings->endGroup();
    settings->endGroup();
}

ConnectionWidget::ServiceMruList::~ServiceMruList() {
    QSettings* settings = MruSettings();
    if (!settings)
        return;
    settings->beginGroup(QStringLiteral("DataImportMru"));
    settings->beginGroup(name);
    // An empty key removes everything in the current group. Without this, a service with one user
    // name written where one with five stood would leave four stale entries behind.
    settings->remove(QString());
    settings->beginWriteArray(QStringLiteral("ServiceNames"));
    // The front of the list is the most recent, so the cut drops the oldest: of seven services, 0
    // to 4 are written and 5 and 6 are lost.
    const int count = std::min<int>(services.size(), kSavedEntries);
    for (int i = 0; i < count; ++i) {
        settings->setArrayIndex(i);
        settings->remove(QString());
        settings->setValue(QStringLiteral("ServiceName"), services[i]->serviceName);
        settings->beginWriteArray(QStringLiteral("UserNames"));
        const QList<QString>& users = services[i]->userNames;
        const int userCount = std::min<int>(users.size(), kSavedEntries);
        for (int u = 0; u < userCount; ++u) {
            settings->setArrayIndex(u);
            settings->setValue(QStringLiteral("UserName"), users[u]);
        }
        settings->endArray();
    }
    settings->endArray();
    settings->endGroup();
    settings->endGroup();
    settings->sync();
}

int ConnectionWidget::ServiceMruList::indexOf(const QString& serviceName) const {
    for (int i = 0; i < services.size(); ++i) {
        if (services[i]->serviceName == serviceName)
            return i;
    }
    return -1;
}

QList<QString> ConnectionWidget::ServiceMruList::getUserNames(const QString& serviceName) const {
    const int index = indexOf(serviceName);
    return index < 0 ? QList<QString>() : services[index]->userNames;
}

void ConnectionWidget::ServiceMruList::add(const QString& serviceName, const QString& userName) {
    const int index = indexOf(serviceName);
    // A known service is taken out with its user names and put back in front, so A, B becomes B, A
    // when B is added. An empty user name still moves the service but leaves its names as they
    // were.
    std::shared_ptr<ServiceMruData> data =
        index < 0 ? std::make_shared<ServiceMruData>(serviceName) : services.takeAt(index);
    services.prepend(data);
    data->addUserName(userName);
}

ConnectionWidget::ConnectionWidget(const QString& name, api::CoreCityModel* model, QWidget* parent)
    : QWidget(parent), m_name(name), m_model(model), m_recent(name) {}

ConnectionWidget::~ConnectionWidget() = default;

// A page that does not override this is never ready, and the dialog then neither connects it nor
// asks for its name.
bool ConnectionWidget::isReadyForConnect() const {
    return false;
}

void ConnectionWidget::storePassword(const QString& name, const QString& service,
                                     const QString& user, const QString& password) {
    // An empty password does not erase one stored earlier; that takes removePassword.
    if (user.isEmpty() || password.isEmpty())
        return;
    Passwords().insert(PasswordKey(name, service, user), password);
}

void ConnectionWidget::removePassword(const QString& name, const QString& service,
                                      const QString& user) {
    if (user.isEmpty())
        return;
    Passwords().remove(PasswordKey(name, service, user));
}

QString ConnectionWidget::lookupPassword(const QString& name, const QString& service,
                                         const QString& user) {
    if (user.isEmpty())
        return QString();
    // An unknown key gives a null string, the same answer as for an empty user name.
    return Passwords().value(PasswordKey(name, service, user));
}

QString ConnectionWidget::writeConnectionString(const QList<QPair<QString, QString>>& parts,
                                                const QString& separator) {
    FdoConnectionString::Pairs pairs;
    for (const auto& part : parts)
        pairs.emplace_back(part.first.toStdWString(), part.second.toStdWString());
    std::wstring text;
    size_t refused = 0;
    if (!FdoConnectionString::Write(pairs, separator.toStdWString().c_str(), text, &refused)) {
        // The pairs keep the order of the parts, so the refused index finds the field. Only its
        // key is logged, because the value may be a password.
        ORV_LOG_ERROR("DataSources/ConnectionWidget: the " << pairs[refused].first
                                                           << " holds a double quote, which a "
                                                              "connection string cannot carry");
        return QString();
    }
    return QString::fromStdWString(text);
}

} // namespace orv
