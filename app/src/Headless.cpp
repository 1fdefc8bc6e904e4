/*
 * Sends a URL to the desktop or to the log, depending on an environment variable.
 */
#include "Headless.h"

#include <cstdlib>
#include <cstring>

#include <QDesktopServices>
#include <QUrl>

#include "svcore/runtime/Log.h"

bool Headless::Enabled() {
    const char* value = std::getenv("STRATAVO_HEADLESS");
    // Only the exact text 1 counts; unset, empty or "true" does not.
    return value && std::strcmp(value, "1") == 0;
}

void Headless::OpenUrl(const QUrl& url) {
    if (Enabled()) {
        ORV_LOG_INFO(L"URL: " << url.toString().toStdWString());
        return;
    }
    QDesktopServices::openUrl(url);
}
