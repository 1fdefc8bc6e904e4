/*
 * Loads the application settings from identity files and stores written by each test, then checks
 * which store root and which language result. The identity line comes first, because without a
 * usable root key no store opens and the load fails. From the opened stores the language is
 * chosen, with a non-empty user override going before the system value, and its catalogues are
 * loaded from the locale's folder beside the program. Tests therefore write identity, settings and
 * catalogues before calling LoadSettings, and look at the log, the locale and translated texts
 * afterwards. Later InitI18N calls switch the language in the running application.
 */
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QSettings>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "svcore/text/LocaleGuard.h"
#include "svtest/LogCapture.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

namespace settings_locale_test {

namespace {

using fwtest::App;
using fwtest::Env;
using fwtest::RunIsolated;
using fwtest::WriteSetting;

// Matches a part of a line, so callers can leave out whatever surrounds the text they look for. An
// empty list gives false.
bool Contains(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// One identity file with the outcome it must have. A null errorLine marks the cases that load;
// when it is set, the test stops after the failure checks and group is not looked at.
struct IdentityCase {
    const char* name;
    const char* identity; // null: no identity file
    bool loads;
    const char* group; // where the stores are rooted, relative to the organisation files
    const char* errorLine;
};

class IdentityFile : public ::testing::TestWithParam<IdentityCase> {};

// The identity line decides the settings root, and a bad one fails the load with an ERROR.
TEST_P(IdentityFile, OpensTheStoresAtItsRootOrFails) {
    const IdentityCase c = GetParam();
    RunIsolated([&] {
        fwtest::TestApp& app = App();
        Env().writeIdentity(c.identity);
        // The same key is stored under C/D and at the root with different values, so the value
        // read back through the opened store tells where that store is rooted.
        WriteSetting(QSettings::UserScope, "C/D/Probe", "nested", "A", "B");
        WriteSetting(QSettings::UserScope, "Probe", "root", "A", "B");
        svtest::LogCapture log;
        EXPECT_EQ(app.LoadSettings(), c.loads);
        if (c.errorLine) {
            EXPECT_TRUE(Contains(log.errors(), c.errorLine));
            // A failed load must leave no user store behind. The return below keeps the remaining
            // checks, which dereference the store, from running in that case.
            EXPECT_EQ(app.UserSettings(), nullptr);
            return;
        }
        ASSERT_NE(app.UserSettings(), nullptr);
        // An empty group has the terminator as its first character and selects "root"; "C/D"
        // selects "nested".
        EXPECT_EQ(app.UserSettings()->value("Probe").toString(),
                  QString::fromLatin1(c.group[0] ? "nested" : "root"));
        EXPECT_EQ(app.UserSettings()->group(), QString::fromLatin1(c.group));
        // The machine-wide store is empty here, as on most machines: information, no warning.
        EXPECT_TRUE(Contains(log.messages(log4cplus::INFO_LOG_LEVEL), "doesn't contain any data"));
        EXPECT_FALSE(Contains(log.warnings(), "doesn't contain any data"));
    });
}

const char* const kNoRootKey =
    "The registry root key could not be loaded from the 'identity.ini' configuration file.";

// The first two names after the key are the organisation and application, and further ones become
// nested groups: \A\B\C\D opens the store of A and B at C/D. The key may stand on a later line,
// after other text, and with or without an equals sign, but its case must match. A single name is
// not enough. The case names become part of the test names, so they must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdentityFile,
    ::testing::Values(IdentityCase{"OrganisationAndApplication",
                                   "Other=1\nProductRegistryRootKey\\A\\B\n", true, "", nullptr},
                      IdentityCase{"TwoGroupsNest", "x ProductRegistryRootKey=\\A\\B\\C\\D\n", true,
                                   "C/D", nullptr},
                      IdentityCase{"OneBackslash", "ProductRegistryRootKey\\A\n", false, "",
                                   kNoRootKey},
                      IdentityCase{"LowerCaseKeyIgnored", "productregistryrootkey\\A\\B\n", false,
                                   "", kNoRootKey},
                      IdentityCase{"NoFile", nullptr, false, "",
                                   "The 'identity.ini' configuration file is missing."}),
    [](const ::testing::TestParamInfo<IdentityCase>& info) { return info.param.name; });

// The program's message when the load fails goes through the prompt service; here the default
// service, which logs and cancels, stands in for the user.
TEST(LoadSettingsFailure, ProgramsMessageGoesThroughThePromptService) {
    RunIsolated([] {
        fwtest::TestApp& app = App();
        Env().writeIdentity(nullptr);
        svtest::ScopedPrompt prompt;
        // The answer is prepared before the message is raised, since ShowSettingsLoadFailure asks
        // for it during the call and then returns the value 255.
        prompt->answerMessage(orv::UiPrompt::Close);
        EXPECT_FALSE(app.LoadSettings());
        EXPECT_EQ(orv::OrvApplication::ShowSettingsLoadFailure(), 255);
        const auto requests = prompt->requests();
        // One request after both calls: the failed load and the message function together ask the
        // user once.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].title, L"Initialization Error");
        EXPECT_EQ(requests[0].text, L"The application settings could not be loaded.");
        EXPECT_EQ(requests[0].icon, orv::UiPrompt::Icon::Critical);
    });
}

// The contents of the two stores and the language they must lead to. Null and empty differ: null
// writes no value at all, while an empty string is stored and must be passed over.
struct LocaleCase {
    const char* name;
    const char* langLong;     // system store; null: absent
    const char* userOverride; // user store; null: absent
    const char* localeStr;
    int localeId;
    bool mappingLine;
    const char* appLang;
};

class Locale : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(Locale, ChoosesTheLanguageFromTheStores) {
    const LocaleCase c = GetParam();
    RunIsolated([&] {
        fwtest::TestApp& app = App();
        Env().writeIdentity(fwtest::kIdentity);
        if (c.langLong)
            WriteSetting(QSettings::SystemScope, "LangLong/", c.langLong);
        if (c.userOverride)
            WriteSetting(QSettings::UserScope, "UserLocaleOverride", c.userOverride);
        svtest::LogCapture log;
        ASSERT_TRUE(app.LoadSettings());
        EXPECT_EQ(app.GetLocaleStr(), QString::fromLatin1(c.localeStr));
        EXPECT_EQ(app.GetLocaleID(), c.localeId);
        // QLocale writes its names with an underscore, so "de-DE" is compared as "de_DE". A
        // default-constructed QLocale also shows that the application's default locale was
        // changed.
        EXPECT_EQ(QLocale().name(), QString::fromLatin1(c.localeStr).replace('-', '_'));
        // Compared with the flag instead of only expected, so the cases without a mapping also
        // prove that the line is absent.
        EXPECT_EQ(Contains(log.messages(log4cplus::INFO_LOG_LEVEL),
                           std::string("mapped application locale string to '") + c.localeStr),
                  c.mappingLine);
        // Widens exactly two characters of appLang, which therefore must be at least two long in
        // every case.
        EXPECT_EQ(std::wstring(orv::LocaleSettings::AppLang()),
                  std::wstring(c.appLang, c.appLang + 2));
    });
}

// The mapping line is expected when an override replaces the system value and when an unknown
// locale falls back, as xx-YY does to en-US. An empty override leaves fr-FR in force and logs no
// mapping.
INSTANTIATE_TEST_SUITE_P(
    Cases, Locale,
    ::testing::Values(LocaleCase{"NoLangLong", nullptr, nullptr, "en-US", 0x409, false, "en"},
                      LocaleCase{"LangLongGerman", "de-DE", nullptr, "de-DE", 0x407, false, "de"},
                      LocaleCase{"OverrideWins", "fr-FR", "de-DE", "de-DE", 0x407, true, "de"},
                      LocaleCase{"EmptyOverrideIgnored", "fr-FR", "", "fr-FR", 0x40C, false, "fr"},
                      LocaleCase{"UnknownMapsToUsEnglish", "xx-YY", nullptr, "en-US", 0x409, true,
                                 "en"}),
    [](const ::testing::TestParamInfo<LocaleCase>& info) { return info.param.name; });

// The override's folder beside the program supplies the catalogues, whatever "LangLong/" says.
TEST(LocaleCatalogues, OverrideLoadsThatFoldersCatalogues) {
    RunIsolated([] {
        fwtest::TestApp& app = App();
        Env().writeIdentity(fwtest::kIdentity);
        // Both folders hold a catalogue for the same text, so a load from the wrong one shows as
        // "Ouvrir" and not merely as a missing translation.
        Env().dir().write("program/de-DE/framework_de.qm",
                          fwtest::MakeCatalogue("FrameworkTest", {{"Open", u"\u00D6ffnen"}}));
        Env().dir().write("program/fr-FR/framework_fr.qm",
                          fwtest::MakeCatalogue("FrameworkTest", {{"Open", u"Ouvrir"}}));
        WriteSetting(QSettings::SystemScope, "LangLong/", "fr-FR");
        WriteSetting(QSettings::UserScope, "UserLocaleOverride", "de-DE");
        ASSERT_TRUE(app.LoadSettings());
        // The literal is split after the two UTF-8 bytes of the first letter. In one piece, the
        // hex escape would run on into the following "ff", which are hex digits too.
        EXPECT_EQ(QCoreApplication::translate("FrameworkTest", "Open"), QString::fromUtf8("\xC3\x96"
                                                                                          "ffnen"));
    });
}

TEST(LocaleCatalogues, MissingFolderWarnsAndLeavesTextsUntranslated) {
    RunIsolated([] {
        fwtest::TestApp& app = App();
        Env().writeIdentity(fwtest::kIdentity);
        WriteSetting(QSettings::SystemScope, "LangLong/", "it-IT");
        svtest::LogCapture log;
        ASSERT_TRUE(app.LoadSettings());
        EXPECT_TRUE(
            Contains(log.warnings(), "No translation files (.qm) found in the locale dir '" +
                                         Env().programFolder() + "/it-IT'"));
        // Without a catalogue, translate() hands back the source text.
        EXPECT_EQ(QCoreApplication::translate("FrameworkTest", "Open"), "Open");
    });
}

// English, the language the program's texts are written in, needs no catalogue: a locale
// folder without one is no warning there, while any other language without one is.
TEST(LocaleCatalogues, EnglishNeedsNoCatalogue) {
    struct Case {
        const char* locale;
        bool warns;
    } cases[] = {{"en-US", false}, {"en-GB", false}, {"it-IT", true}, {"de-DE", true}};
    for (const Case& c : cases) {
        RunIsolated([&] {
            fwtest::TestApp& app = App();
            Env().writeIdentity(fwtest::kIdentity);
            WriteSetting(QSettings::SystemScope, "LangLong/", c.locale);
            svtest::LogCapture log;
            ASSERT_TRUE(app.LoadSettings());
            const std::string line = "No translation files (.qm) found in the locale dir '" +
                                     Env().programFolder() + "/" + c.locale + "'";
            // The same line is looked for at both levels: it must be a warning for it-IT and
            // de-DE, information for the English locales, and never both.
            EXPECT_EQ(Contains(log.warnings(), line), c.warns) << c.locale;
            EXPECT_EQ(Contains(log.messages(log4cplus::INFO_LOG_LEVEL), line), !c.warns)
                << c.locale;
        });
    }
}

// A second InitI18N drops the catalogues of the first.
TEST(LocaleCatalogues, SecondInitDropsTheFirstCatalogues) {
    RunIsolated([] {
        fwtest::TestApp& app = App();
        Env().writeIdentity(fwtest::kIdentity);
        Env().dir().write("program/de-DE/framework_de.qm",
                          fwtest::MakeCatalogue("FrameworkTest", {{"Open", u"\u00D6ffnen"}}));
        ASSERT_TRUE(app.LoadSettings());
        app.InitI18N("de-DE");
        // Proves that the German catalogue was in effect. Without this, the check after the switch
        // to en-US would also pass if no catalogue had ever been loaded.
        ASSERT_NE(QCoreApplication::translate("FrameworkTest", "Open"), "Open");
        app.InitI18N("en-US");
        EXPECT_EQ(QCoreApplication::translate("FrameworkTest", "Open"), "Open");
        EXPECT_EQ(app.GetLocaleStr(), "en-US");
    });
}

// "TEST_I18N" with two markers puts them in front of every text; alone it shows the sources.
TEST(LocaleCatalogues, PseudoTranslationPrefixesEveryText) {
    RunIsolated([] {
        fwtest::TestApp& app = App();
        Env().writeIdentity(fwtest::kIdentity);
        Env().dir().write("program/de-DE/framework_de.qm",
                          fwtest::MakeCatalogue("FrameworkTest", {{"Open", u"\u00D6ffnen"}}));
        // What follows "TEST_I18N" is the marker text, here "##".
        WriteSetting(QSettings::SystemScope, "LangLong/", "TEST_I18N##");
        ASSERT_TRUE(app.LoadSettings());
        EXPECT_EQ(QCoreApplication::translate("FrameworkTest", "Open"), "##Open");
        // Neither this context nor this text is in a catalogue, so the prefix does not depend on a
        // translation being found.
        EXPECT_EQ(QCoreApplication::translate("Other", "Close"), "##Close");
        EXPECT_EQ(app.GetLocaleStr(), "en-US");
        EXPECT_EQ(std::wstring(orv::LocaleSettings::AppLang()), L"en");
        app.InitI18N("TEST_I18N");
        EXPECT_EQ(QCoreApplication::translate("FrameworkTest", "Open"), "Open");
        app.InitI18N("de-DE");
        // The catalogue lacks "Close", so the plain text shows that the markers are gone, while
        // the next check shows that the real catalogue is back in use.
        EXPECT_EQ(QCoreApplication::translate("FrameworkTest", "Close"), "Close");
        EXPECT_EQ(QCoreApplication::translate("FrameworkTest", "Open"), QString::fromUtf8("\xC3\x96"
                                                                                          "ffnen"));
    });
}

} // namespace

} // namespace settings_locale_test
