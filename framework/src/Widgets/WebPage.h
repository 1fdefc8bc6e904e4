#pragma once

#include "svframework/SvFrameworkExport.h"

#include <QString>
#include <QUrl>
#include <QWebPage>

namespace orv {

// The balloon's page: "script:///..." links the user clicks become scriptActivated instead of
// a navigation, and requests for a new window open in the desktop's browser. Its content comes
// from models, so it starts with the restricted settings of RestrictWebContent.
class SVFRAMEWORK_EXPORT WebPage : public QWebPage {
    Q_OBJECT

public:
    explicit WebPage(QObject* parent = nullptr);

signals:
    void scriptActivated(const QString& url);

protected:
    bool acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request,
                                 NavigationType type) override;
    QWebPage* createWindow(WebWindowType type) override;

private:
    QUrl m_lastRequest;
};

} // namespace orv
