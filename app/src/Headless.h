#pragma once

class QUrl;

// The program's mode for batch runs and CI (STRATAVO_HEADLESS=1): the only facilities the
// program has for running without anyone in front of it.
class Headless {
public:
    // Whether this run is headless.
    static bool Enabled();
    // Hands the address to the desktop's handler; a headless run logs it instead.
    static void OpenUrl(const QUrl& url);
};
