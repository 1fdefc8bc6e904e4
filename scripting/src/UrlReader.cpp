/*
 * Fetches a URL for a script and makes the asynchronous reply look synchronous. Connect clears the
 * last result, sends the request and starts a timer; the getters then process events until that
 * timer is inactive. The timer is thus the "still pending" flag: handleNetworkData stops it when
 * the reply finishes, and onTimerTimeout restarts it until then. A getter called before any
 * Connect returns at once.
 */
#include "svscript/UrlReader.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScriptContext>
#include <QScriptEngine>
#include <QTimer>
#include <QUrl>

#include "svcore/runtime/Log.h"

namespace velm {
namespace js {

UrlReader::UrlReader() : m_timer(new QTimer(this)), m_manager(this) {
    m_timer->setSingleShot(true);
    m_timer->setInterval(500);
    connect(&m_manager, &QNetworkAccessManager::finished, this, &UrlReader::handleNetworkData);
    connect(&m_manager, &QNetworkAccessManager::sslErrors, this, &UrlReader::handleSslErros);
    connect(m_timer, &QTimer::timeout, this, &UrlReader::onTimerTimeout);
}

UrlReader::~UrlReader() = default;

QScriptValue UrlReader::ScriptCtor(QScriptContext* context, QScriptEngine* engine) {
    if (context->argumentCount() > 0)
        return ThrowTypeError(context, QStringLiteral("UrlReader"), {QStringLiteral("()")});
    return ToOwnedScriptValue(engine, new UrlReader());
}

// Codes the script enumeration knows pass unchanged; others fall back to the unknown error of
// their hundred. Without a key, 150 becomes UnknownProxyError and 450 becomes ProtocolFailure.
int UrlReader::ScriptNetworkError(int code) {
    if (QMetaEnum::fromType<Enums::NetworkError>().valueToKey(code))
        return code;
    if (code < 100)
        return Enums::UnknownNetworkError;
    if (code < 200)
        return Enums::UnknownProxyError;
    if (code < 300)
        return Enums::UnknownContentError;
    // Protocol failures and the server errors the enumeration has no group for.
    return Enums::ProtocolFailure;
}

void UrlReader::Connect(const QString& url) {
    // These resets must come before the timer starts: onTimerTimeout keeps the wait going only
    // while the status is NoError and the data is null.
    m_data = QString();
    m_errorText = QString();
    m_status = Enums::NoError;
    m_manager.get(QNetworkRequest(QUrl::fromUserInput(url)));
    m_timer->start();
}

QString UrlReader::GetUrlData() {
    wait();
    return m_data;
}

QString UrlReader::GetHeaderData() {
    wait();
    return getData(QStringLiteral("head"));
}

QString UrlReader::GetBodyData() {
    wait();
    return getData(QStringLiteral("body"));
}

QString UrlReader::GetErrorString() {
    wait();
    return m_errorText;
}

int UrlReader::GetStatus() {
    wait();
    return m_status;
}

// On failure the reply's body, not Qt's own error description, becomes the error text, and m_data
// stays null.
void UrlReader::handleNetworkData(QNetworkReply* reply) {
    m_timer->stop();
    m_status = static_cast<Enums::NetworkError>(ScriptNetworkError(reply->error()));
    const QString content = QString::fromUtf8(reply->readAll());
    if (m_status == Enums::NoError)
        m_data = content;
    else
        m_errorText = content;
    // The reply is still emitting its signal here, so deletion is left to the event loop.
    reply->deleteLater();
}

// Only logs. The errors are not ignored on the reply, so Qt goes on to fail the request.
void UrlReader::handleSslErros(QNetworkReply*, const QList<QSslError>& errors) {
    for (const QSslError& error : errors)
        ORV_LOG_INFO("SSL error: " << error.errorString().toStdWString());
}

// The single-shot timer is inactive when this runs; restarting it here, before control returns to
// wait(), keeps that loop going.
void UrlReader::onTimerTimeout() {
    if (m_status == Enums::NoError && m_data.isNull())
        m_timer->start();
}

QString UrlReader::getData(const QString& tag) {
    const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
    const QString close = QStringLiteral("</") + tag + QLatin1Char('>');
    const int begin = m_data.indexOf(open);
    const int end = m_data.indexOf(close);
    if (begin < 0 || end < 0)
        return QString();
    // The closing tag is tag.size() + 3 characters long, and both tags are kept. For
    // "<head>x</head>", begin is 0 and end is 7, so 7 + 4 + 3 = 14 characters are taken.
    return m_data.mid(begin, end - begin + tag.size() + 3);
}

void UrlReader::wait() {
    // The timer wakes the wait at least every half second, so waiting for more events cannot
    // outlast the answer.
    while (m_timer->isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace js
} // namespace velm
