#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslError>
#include <QString>

#include "svscript/Enums.h"
#include "svscript/ObjectWrapper.h"
#include "svscript/SvScriptExport.h"

class QNetworkReply;
class QScriptContext;
class QScriptEngine;
class QTimer;

namespace velm {
namespace js {

// Fetches one web resource for a script (new velm.UrlReader(), then Connect(url)). Every
// property read waits for the answer while the thread's events are processed, so the user
// interface stays alive; the network layer's own failures end the wait.
class SVSCRIPT_EXPORT UrlReader : public ObjectWrapperWithScriptCtor<UrlReader, QObject> {
    Q_OBJECT
    Q_PROPERTY(QString UrlData READ GetUrlData)
    Q_PROPERTY(QString HeaderData READ GetHeaderData)
    Q_PROPERTY(QString BodyData READ GetBodyData)
    Q_PROPERTY(QString ErrorString READ GetErrorString)
    Q_PROPERTY(int Status READ GetStatus)

public:
    UrlReader();
    ~UrlReader() override;

    // Takes no arguments.
    static QScriptValue ScriptCtor(QScriptContext* context, QScriptEngine* engine);

    // A reply's error code as one of Enums.NetworkError: codes the enumeration lacks become
    // the unknown code of their group.
    static int ScriptNetworkError(int code);

public slots:
    // Clears the previous result and starts fetching the URL, read as a user would type it.
    virtual void Connect(const QString& url);

public:
    virtual QString GetUrlData();
    virtual QString GetHeaderData();
    virtual QString GetBodyData();
    virtual QString GetErrorString();
    virtual int GetStatus();

private slots:
    void handleNetworkData(QNetworkReply* reply);
    void handleSslErros(QNetworkReply* reply, const QList<QSslError>& errors);
    void onTimerTimeout();

private:
    QString getData(const QString& tag);
    void wait();

    QTimer* m_timer;
    QNetworkAccessManager m_manager;
    QString m_data;
    QString m_errorText;
    Enums::NetworkError m_status = Enums::NoError;
};

} // namespace js
} // namespace velm
