/*
 * Checks a guard that puts the process locale back when its scope ends and logs one warning if
 * there was something to put back, unless it was built silent. Current() takes the full LC_ALL
 * string before and after each scope, so a change in one category alone shows as a difference. A
 * smaller case covers the application language setting.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "svcore/text/LocaleGuard.h"
#include "svtest/LogCapture.h"

namespace locale_guard_test {

using svtest::LogCapture;

namespace {

std::string Current() {
    // A null locale makes setlocale a query that changes nothing.
    return std::setlocale(LC_ALL, nullptr);
}

} // namespace

TEST(LocaleGuard, UnchangedScopeNeitherLogsNorResets) {
    LogCapture capture;
    const std::string before = Current();
    { orv::LocaleGuard guard(false); }
    EXPECT_EQ(Current(), before);
    EXPECT_TRUE(capture.entries().empty());
}

TEST(LocaleGuard, RestoresAChangedNumericLocale) {
    for (bool silent : {false, true}) {
        LogCapture capture;
        const std::string before = Current();
        {
            orv::LocaleGuard guard(silent);
            ASSERT_NE(std::setlocale(LC_NUMERIC, "C.UTF-8"), nullptr);
            // Without a real change here the checks after the scope would pass for no reason.
            ASSERT_NE(Current(), before);
        }
        EXPECT_EQ(Current(), before);
        auto entries = capture.entries();
        if (silent) {
            EXPECT_TRUE(entries.empty());
        } else {
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].level, log4cplus::WARN_LOG_LEVEL);
            EXPECT_EQ(entries[0].message, "LocaleGuard: Locale was reset.");
            EXPECT_NE(entries[0].file.find("LocaleGuard"), std::string::npos);
        }
    }
}

TEST(LocaleGuard, CopyKeepsTheSavedLocale) {
    LogCapture capture;
    const std::string before = Current();
    {
        orv::LocaleGuard first(false);
        orv::LocaleGuard copy(first);
        std::setlocale(LC_NUMERIC, "C.UTF-8");
        copy.resetLocale();
        EXPECT_EQ(Current(), before);
    }
    // Three resets are possible here, the explicit one and two destructors, but only the first
    // finds a change to log.
    EXPECT_EQ(capture.entries().size(), 1u);
}

TEST(LocaleSettings, LanguageDefaultsToEnglish) {
    EXPECT_EQ(std::wstring(orv::LocaleSettings::AppLang()), L"en");
    orv::LocaleSettings::SetAppLang(L"de");
    EXPECT_EQ(std::wstring(orv::LocaleSettings::AppLang()), L"de");
    // The language is static state, so it goes back to the default that this test expects at its
    // start.
    orv::LocaleSettings::SetAppLang(L"en");
}

} // namespace locale_guard_test
