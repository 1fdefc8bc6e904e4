/*
 * Puts the C locale back to what it was when a guard was built, and keeps the application
 * language, which is independent of that locale, behind a mutex. A guard acts on destruction or
 * when resetLocale is called. The C locale belongs to the whole process, so a reset also affects
 * other threads.
 */
#include "svcore/text/LocaleGuard.h"

#include <clocale>
#include <mutex>

#include "svcore/runtime/Log.h"

namespace orv {

namespace {

std::string CurrentLocale() {
    // A null name queries without changing anything. The result is copied, as later setlocale
    // calls may overwrite it.
    const char* name = std::setlocale(LC_ALL, nullptr);
    return name ? name : "";
}

std::mutex& LanguageMutex() {
    // Never deleted, so the mutex still works while static objects are destroyed at exit.
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

std::wstring& Language() {
    static std::wstring language = L"en";
    return language;
}

// Initialised at load, so the language reads "en" before any SetAppLang.
const std::wstring& g_languageAtLoad = Language();

} // namespace

LocaleGuard::LocaleGuard(bool silent) : m_savedLocale(CurrentLocale()), m_silent(silent) {}

// Copies the saved name instead of reading the current locale, so both guards restore the same
// one.
LocaleGuard::LocaleGuard(const LocaleGuard& other)
    : m_savedLocale(other.m_savedLocale), m_silent(other.m_silent) {}

LocaleGuard::~LocaleGuard() {
    resetLocale();
}

void LocaleGuard::resetLocale() const {
    if (CurrentLocale() == m_savedLocale)
        return;
    if (!m_silent)
        ORV_LOG_WARN("LocaleGuard: Locale was reset.");
    std::setlocale(LC_ALL, m_savedLocale.c_str());
}

const wchar_t* LocaleSettings::AppLang() {
    std::lock_guard<std::mutex> lock(LanguageMutex());
    // The lock ends on return, so the pointer is good only until the next SetAppLang.
    return Language().c_str();
}

void LocaleSettings::SetAppLang(const wchar_t* lang) {
    std::lock_guard<std::mutex> lock(LanguageMutex());
    Language() = lang ? lang : L"";
}

} // namespace orv
