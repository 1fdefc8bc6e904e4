/*
 * Diverts desktop requests for file, http and https addresses to this object: the constructor
 * registers it, open stores each address, and the destructor unregisters the schemes.
 */
#include "UrlRecorder.h"

#include <QDesktopServices>
#include <QString>

namespace url_recorder {

UrlRecorder::UrlRecorder() {
    for (const char* scheme : {"file", "http", "https"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
}

UrlRecorder::~UrlRecorder() {
    for (const char* scheme : {"file", "http", "https"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void UrlRecorder::open(const QUrl& url) {
    opened.push_back(url);
}

} // namespace url_recorder
