#include "Widgets/WebPage.h"

#include <QDesktopServices>
#include <QNetworkRequest>

#include "Widgets/WebContentSettings.h"

namespace orv {

WebPage::WebPage(QObject* parent) : QWebPage(parent) {
    RestrictWebContent(settings());
}

bool WebPage::acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request,
                                      NavigationType type) {
    m_lastRequest = request.url();
    const QString address = m_lastRequest.toString();
    if (address.startsWith(QLatin1String("script:///"))) {
        // Only the user's click runs a script: a page that navigates there by itself (a
        // redirect, its own code) must not start one.
        if (type == NavigationTypeLinkClicked)
            emit scriptActivated(address);
        return false;
    }
    return QWebPage::acceptNavigationRequest(frame, request, type);
}

QWebPage* WebPage::createWindow(WebWindowType) {
    QDesktopServices::openUrl(m_lastRequest);
    return nullptr;
}

} // namespace orv
