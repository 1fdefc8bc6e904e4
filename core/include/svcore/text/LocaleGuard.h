#pragma once

#include <string>

#include "svcore/SvCoreExport.h"

namespace orv {

// Remembers the C locale of all categories and puts it back when it goes out of scope, so
// that outside libraries that switch it cannot change how numbers are read and written.
class SVCORE_EXPORT LocaleGuard {
public:
    explicit LocaleGuard(bool silent = true);
    LocaleGuard(const LocaleGuard& other);
    virtual ~LocaleGuard();

    void resetLocale() const;

private:
    std::string m_savedLocale;
    bool m_silent;
};

// The application's language code ("en" until set), shared by the framework and the program.
class SVCORE_EXPORT LocaleSettings {
public:
    // Valid until the next SetAppLang.
    static const wchar_t* AppLang();
    static void SetAppLang(const wchar_t* lang);
};

} // namespace orv
