#include "Headless/Headless.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <unistd.h>

#include <QDesktopServices>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

#include "Headless/HeadlessPrompt.h"
#include "svcore/runtime/Log.h"

namespace {

const char* const kUrlSchemes[] = {"http", "https", "file", "mailto", "ftp"};

extern "C" void WatchdogFired(int) {
    static const char text[] = "stratavo: the watchdog fired (STRATAVO_TIMEOUT); ending the run\n";
    ssize_t written = write(2, text, sizeof(text) - 1);
    (void)written;
    _exit(Headless::kWatchdogExitCode);
}

} // namespace

bool Headless::Enabled() {
    const char* value = std::getenv("STRATAVO_HEADLESS");
    return value && std::strcmp(value, "1") == 0;
}

void Headless::OpenUrl(const QUrl& url) {
    if (Enabled()) {
        ORV_LOG_INFO(L"URL: " << url.toString(QUrl::FullyEncoded).toStdWString());
        return;
    }
    QDesktopServices::openUrl(url);
}

Headless::Headless(QObject* parent) : QObject(parent), m_on(Enabled()) {
    if (!m_on)
        return;
    const char* answers = std::getenv("STRATAVO_PROMPTS");
    orv::UiPrompt::Install(
        std::make_shared<HeadlessPrompt>(answers ? QString::fromLocal8Bit(answers) : QString()));
    for (const char* scheme : kUrlSchemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "LogUrl");
    if (const char* timeout = std::getenv("STRATAVO_TIMEOUT")) {
        char* end = nullptr;
        const long seconds = std::strtol(timeout, &end, 10);
        if (end != timeout && *end == '\0' && seconds > 0) {
            std::signal(SIGALRM, WatchdogFired);
            alarm(static_cast<unsigned>(seconds));
        }
    }
}

Headless::~Headless() {
    if (!m_on)
        return;
    alarm(0);
    for (const char* scheme : kUrlSchemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    orv::UiPrompt::Install(nullptr);
}

void Headless::LogUrl(const QUrl& url) {
    ORV_LOG_INFO(L"URL: " << url.toString(QUrl::FullyEncoded).toStdWString());
}

bool Headless::SaveWindowShot(QWidget* window) {
    const char* path = std::getenv("STRATAVO_WINDOW_SHOT");
    if (!path || !*path || !window)
        return true;
    const QString file = QString::fromLocal8Bit(path);
    if (!window->grab().save(file, "PNG")) {
        ORV_LOG_ERROR(L"The picture of the main window could not be written to '"
                      << file.toStdWString() << L"'");
        return false;
    }
    ORV_LOG_INFO(L"The picture of the main window is " << file.toStdWString());
    return true;
}
