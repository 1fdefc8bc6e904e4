#pragma once

#include <QObject>
#include <QString>

class QUrl;
class QWidget;

// The program's mode for batch runs and CI (STRATAVO_HEADLESS=1): the only facilities the
// program has for running without anyone in front of it. The prompts are answered from the
// JSON file STRATAVO_PROMPTS, addresses are logged instead of opened, a watchdog ends a run
// that takes longer than STRATAVO_TIMEOUT seconds with the exit code 4, and
// STRATAVO_WINDOW_SHOT names a picture of the main window taken at the end.
class Headless : public QObject {
    Q_OBJECT
public:
    static constexpr int kWatchdogExitCode = 4;
    static constexpr int kScriptFailedExitCode = 3;

    // Whether this run is headless.
    static bool Enabled();
    // Hands the address to the desktop's handler; a headless run logs it instead.
    static void OpenUrl(const QUrl& url);

    // Sets a headless run up: the prompt answers, the address log (for every caller of the
    // desktop's handlers) and the watchdog. Nothing without STRATAVO_HEADLESS.
    explicit Headless(QObject* parent = nullptr);
    ~Headless() override;

    // The picture of the window, when STRATAVO_WINDOW_SHOT names one; false when it could not
    // be written (logged).
    static bool SaveWindowShot(QWidget* window);

public slots:
    void LogUrl(const QUrl& url);

private:
    bool m_on = false;
};
