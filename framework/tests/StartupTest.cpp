/*
 * Drives a test application object through loading settings, initialization, the event loop and
 * shut-down, and checks what each stage leaves behind. Every test body runs inside RunIsolated,
 * with settings, folders and environment variables prepared before the application reads them.
 * LoadedApp brings the application to the point where initialize can be called, and Quit runs the
 * loop just long enough for shut-down to happen. The order matters: prompt answers and log capture
 * must be in place before the call that needs them, because the results are read back from those
 * recorders afterwards.
 */
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "svcore/runtime/ShutdownRegistry.h"
#include "svcoreapi/Data/UsageDataStore.h"
#include "svmeshbase/LODGenerationConfig.h"
#include "svtest/LogCapture.h"
#include "svtest/ScopedEnv.h"
#include "svtest/ScriptedPrompt.h"

namespace startup_test {

namespace {

using fwtest::App;
using fwtest::Env;
using fwtest::RunIsolated;
using fwtest::WriteSetting;

// Substring match, so a caller can give the fixed part of a message and leave out paths. An empty
// list gives false, and an empty part matches the first line there is.
bool Contains(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// The settings loaded and the usage-data question answered: what initialize needs.
fwtest::TestApp& LoadedApp(svtest::ScopedPrompt& prompt, bool consent = false) {
    fwtest::TestApp& app = App();
    Env().writeIdentity(fwtest::kIdentity);
    // EXPECT and not ASSERT: the fatal macros return without a value, which does not compile in a
    // function that returns a reference.
    EXPECT_TRUE(app.LoadSettings());
    orv::UsageDataStore::SetFolder(svtest::WidenUtf8(Env().dir().sub("usage")));
    // The answer is scripted ahead of time because the question is asked inside initialize, when
    // the test has no chance to react.
    prompt->answerMessage(consent ? orv::UiPrompt::Yes : orv::UiPrompt::No);
    return app;
}

// Leaves the event loop the way the program does: Qt emits aboutToQuit on the way out. The
// loop runs only until the queued quit arrives.
void Quit(fwtest::TestApp& app) {
    // The quit is posted as an event, since quit called directly before exec has no loop to end
    // and exec would then run on.
    QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    EXPECT_EQ(app.exec(), 0);
}

std::string Documents() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}

TEST(Initialize, SecondCallFailsAndStartsNoSecondTimer) {
    RunIsolated([] {
        svtest::ScopedPrompt prompt;
        fwtest::TestApp& app = LoadedApp(prompt);
        int idles = 0;
        QObject::connect(&app, &orv::OrvApplication::Idle, [&] { ++idles; });
        EXPECT_TRUE(app.initialize());
        // Both spellings must refuse a repeated start; the single timer checked below shows that
        // neither call started another one.
        EXPECT_FALSE(app.initialize());
        EXPECT_FALSE(app.Initialize());
        // The dispatcher lists the timers by owning object, so timers of other objects do not
        // disturb the count.
        const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(&app);
        ASSERT_EQ(timers.size(), 1);
        EXPECT_EQ(timers[0].interval, 250);
        // Qt hands out positive timer ids, so -1 cannot match the application's own timer.
        QTimerEvent probe(-1);
        QCoreApplication::sendEvent(&app, &probe);
        EXPECT_EQ(idles, 0); // a foreign timer id is not the idle tick
        // The usage-data consent question came through the prompt service, once.
        const auto requests = prompt->requests();
        // A fatal check, because the next line indexes the list. It leaves just this lambda.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].title, L"Usage Data");
        EXPECT_EQ(QCoreApplication::applicationName(), "Stratavo Test");
        EXPECT_EQ(QCoreApplication::organizationName(), "Stratavo");
    });
}

TEST(Initialize, DictionaryVariableIsSetOnlyWhenUnsetAndTheFolderExists) {
    struct Case {
        bool folder;
        const char* before;
        const char* after; // "<folder>" stands for the program's dictionaries folder
    };
    // The three cases separate the two conditions: unset with a folder gives the folder, a value
    // set beforehand survives although the folder exists, and unset without a folder stays unset.
    for (const Case& c : {Case{true, nullptr, "<folder>"}, Case{true, "/elsewhere", "/elsewhere"},
                          Case{false, nullptr, nullptr}}) {
        RunIsolated([&] {
            svtest::ScopedEnv variable("TUTELA_DICTIONARY_PATH", c.before);
            const std::string folder = Env().programFolder() + "/CSDictionaries";
            // The folder has to exist before initialize, which decides then whether to set the
            // variable.
            if (c.folder)
                QDir().mkpath(QString::fromStdString(folder));
            svtest::ScopedPrompt prompt;
            fwtest::TestApp& app = LoadedApp(prompt);
            ASSERT_TRUE(app.initialize());
            const char* value = std::getenv("TUTELA_DICTIONARY_PATH");
            if (!c.after) {
                EXPECT_EQ(value, nullptr);
                return;
            }
            ASSERT_NE(value, nullptr);
            // Compared as strings, since comparing the two char pointers would compare addresses.
            EXPECT_EQ(std::string(value),
                      std::string(c.after) == "<folder>" ? folder : std::string(c.after));
        });
    }
}

TEST(Initialize, ResourceFolderFromTheSystemStoreElseAnError) {
    RunIsolated([] {
        svtest::ScopedPrompt prompt;
        svtest::LogCapture log;
        fwtest::TestApp& app = LoadedApp(prompt);
        ASSERT_TRUE(app.initialize());
        EXPECT_TRUE(Contains(log.errors(), "No application resource path set."));
    });
    // A program that brings its resources (beside it) uses them without an error; one whose
    // folder is missing still reports the missing setting.
    RunIsolated([] {
        const std::string resources = Env().dir().sub("beside");
        // mkpath creates the parents too, so this one call makes both the resource folder and its
        // assets folder.
        QDir().mkpath(QString::fromStdString(resources + "/assets"));
        svtest::ScopedPrompt prompt;
        svtest::LogCapture log;
        fwtest::TestApp& app = LoadedApp(prompt);
        app.SetResourceDataFallback(QString::fromStdString(resources));
        ASSERT_TRUE(app.initialize());
        // The whole error list must be empty here, which is stricter than checking that the one
        // known message is absent.
        EXPECT_EQ(log.errors(), std::vector<std::string>{});
        EXPECT_TRUE(Contains(log.messages(log4cplus::INFO_LOG_LEVEL),
                             "No application resource path set; the program's resources are "
                             "used: " +
                                 resources));
        EXPECT_EQ(app.GetResourceDataPath().toStdString(), resources + "/");
    });
    RunIsolated([] {
        svtest::ScopedPrompt prompt;
        svtest::LogCapture log;
        fwtest::TestApp& app = LoadedApp(prompt);
        // The path is named but the folder is not created, so the fallback cannot be used and the
        // error appears as if none had been given.
        app.SetResourceDataFallback(QString::fromStdString(Env().dir().sub("missing")));
        ASSERT_TRUE(app.initialize());
        EXPECT_TRUE(Contains(log.errors(), "No application resource path set."));
    });
    RunIsolated([] {
        const std::string resources = Env().dir().sub("resources");
        QDir().mkpath(QString::fromStdString(resources + "/assets"));
        // Written before LoadedApp loads the settings. The stored path has no slash at its end;
        // the getters checked below add one.
        WriteSetting(QSettings::SystemScope, "AppResourcePath/", QString::fromStdString(resources));
        svtest::ScopedPrompt prompt;
        svtest::LogCapture log;
        fwtest::TestApp& app = LoadedApp(prompt);
        ASSERT_TRUE(app.initialize());
        EXPECT_FALSE(Contains(log.errors(), "No application resource path set."));
        EXPECT_EQ(app.GetResourceDataPath().toStdString(), resources + "/");
        EXPECT_EQ(app.GetAssetsDataPath().toStdString(), resources + "/assets/");
    });
}

// A deleted user folder falls back to the documents folder plus "/Stratavo Models", which is
// created and written back.
TEST(Initialize, DeletedUserFolderIsRecreatedUnderDocuments) {
    RunIsolated([] {
        WriteSetting(QSettings::UserScope, "UserResourcePath",
                     QString::fromStdString(Env().dir().sub("gone")));
        svtest::ScopedPrompt prompt;
        fwtest::TestApp& app = LoadedApp(prompt);
        ASSERT_TRUE(app.initialize());
        const std::string expected = Env().documents() + "/Stratavo Models";
        // Confirms that Qt's documents location is the test's own folder, without which the
        // expected path would point at the wrong place.
        EXPECT_EQ(Documents(), Env().documents());
        EXPECT_TRUE(QFileInfo(QString::fromStdString(expected)).isDir());
        // The setting is stored without a trailing slash while GetUserDataPath adds one, so the
        // two expectations differ by that character.
        EXPECT_EQ(app.UserSettings()->value("UserResourcePath").toString().toStdString(), expected);
        EXPECT_EQ(app.GetUserDataPath().toStdString(), expected + "/");
        EXPECT_EQ(app.GetUserDataSourcePath().toStdString(), Env().documents());
    });
}

TEST(Initialize, GenerationLimitsNotAboveZeroAreIgnored) {
    struct Case {
        int stored;
        bool applied;
    };
    // Zero is the boundary and must be ignored like -5; 17 is the positive value that must reach
    // both limits.
    for (const Case& c : {Case{0, false}, Case{-5, false}, Case{17, true}}) {
        RunIsolated([&] {
            WriteSetting(QSettings::UserScope, "LOD Generation/MaxTexturedBuildingsPerTile",
                         c.stored);
            WriteSetting(QSettings::UserScope, "LOD Generation/FacadeTextureDataPerTile", c.stored);
            // The defaults are read before initialize can change them, so the test does not depend
            // on their actual numbers.
            const int defaultBuildings = orv::LODGenerationConfig::MaxTexturedBuildingsPerTile();
            const int defaultFacades = orv::LODGenerationConfig::FacadeTextureDataPerTile();
            svtest::ScopedPrompt prompt;
            fwtest::TestApp& app = LoadedApp(prompt);
            ASSERT_TRUE(app.initialize());
            EXPECT_EQ(orv::LODGenerationConfig::MaxTexturedBuildingsPerTile(),
                      c.applied ? c.stored : defaultBuildings);
            EXPECT_EQ(orv::LODGenerationConfig::FacadeTextureDataPerTile(),
                      c.applied ? c.stored : defaultFacades);
            // A settings group left open would prefix later keys, turning "UserResourcePath" into
            // "LOD Generation/UserResourcePath".
            EXPECT_TRUE(app.UserSettings()->group() == "");
        });
    }
}

TEST(Initialize, RecentListsAreReadFromTheStore) {
    RunIsolated([] {
        // The lists are stored as one map under a single key, with the list name as the key inside
        // the map.
        QVariantMap lists;
        lists.insert("Mru.RoadStyles", QVariantList{"a", "b"});
        WriteSetting(QSettings::UserScope, "MruLists", lists);
        svtest::ScopedPrompt prompt;
        fwtest::TestApp& app = LoadedApp(prompt);
        ASSERT_TRUE(app.initialize());
        EXPECT_EQ(app.GetMRUStringList("Mru.RoadStyles"), (QStringList{"a", "b"}));
    });
}

// Start-up asks the usage-data question after the core and network starts, and shut-down ends
// usage-data logging before the registered shut-down actions run.
TEST(StartAndShutDown, UsageDataLoggingBracketsTheRun) {
    RunIsolated([] {
        svtest::ScopedPrompt prompt;
        fwtest::TestApp& app = LoadedApp(prompt, true);
        std::vector<std::string> steps;
        app.onStartingUp = [&] { steps.push_back("StartingUp"); };
        ASSERT_TRUE(app.initialize());
        EXPECT_TRUE(orv::UsageDataStore::IsActive());
        EXPECT_EQ(prompt->requests().size(), 1u);
        // The state of the logging is sampled at the moment of the call, which is how the order of
        // hook, end of logging and registered action becomes visible in one list.
        app.onShuttingDown = [&] {
            steps.push_back(orv::UsageDataStore::IsActive() ? "ShuttingDown:active"
                                                            : "ShuttingDown:inactive");
        };
        // The action holds a reference to steps, so it has to run before this lambda ends; Quit
        // below sees to that.
        orv::ShutdownRegistry::Register([&steps] {
            steps.push_back(orv::UsageDataStore::IsActive() ? "action:active" : "action:inactive");
        });
        Quit(app);
        EXPECT_EQ(steps, (std::vector<std::string>{"StartingUp", "ShuttingDown:active",
                                                   "action:inactive"}));
    });
}

TEST(StartAndShutDown, ShutDownRunsWithoutATimerToo) {
    RunIsolated([] {
        // LoadedApp is not used: without initialize no consent question is asked and no timer is
        // started, yet the registered action must still run.
        fwtest::TestApp& app = App();
        Env().writeIdentity(fwtest::kIdentity);
        ASSERT_TRUE(app.LoadSettings());
        bool ran = false;
        orv::ShutdownRegistry::Register([&ran] { ran = true; });
        Quit(app);
        EXPECT_TRUE(ran);
    });
}

// An exception out of ShuttingDown is shown (critical box, one OK button) and goes no further.
TEST(StartAndShutDown, ExceptionInShuttingDownIsShownAndSwallowed) {
    // One case for each way the text is made: a standard exception gets the prefix "Exception: ",
    // a wide string is shown as it is, and other types get a fixed text.
    struct Case {
        std::function<void()> raise;
        std::wstring text;
    };
    const std::vector<Case> cases = {
        {[] { throw std::runtime_error("disk gone"); }, L"Exception: disk gone"},
        {[] { throw std::wstring(L"wide failure"); }, L"wide failure"},
        {[] { throw 42; }, L"Unknown exception"},
    };
    for (const Case& c : cases) {
        RunIsolated([&] {
            svtest::ScopedPrompt prompt;
            fwtest::TestApp& app = LoadedApp(prompt);
            ASSERT_TRUE(app.initialize());
            app.onShuttingDown = c.raise;
            // The second scripted answer. The first, from LoadedApp, goes to the consent question
            // during initialize.
            prompt->answerMessage(orv::UiPrompt::Ok);
            Quit(app);
            const auto requests = prompt->requests();
            // Entry 0 is the consent question, so the box for the exception is entry 1.
            ASSERT_EQ(requests.size(), 2u);
            EXPECT_EQ(requests[1].title, L"OrvApplication: ShuttingDown");
            EXPECT_EQ(requests[1].text, c.text);
            EXPECT_EQ(requests[1].icon, orv::UiPrompt::Icon::Critical);
            EXPECT_EQ(requests[1].buttons, static_cast<std::uint32_t>(orv::UiPrompt::Ok));
        });
    }
}

TEST(CreateMainWindow, NullBeforeInitializeAndOneWindowAfter) {
    RunIsolated([] {
        svtest::ScopedPrompt prompt;
        fwtest::TestApp& app = LoadedApp(prompt);
        // The refusal must also have no side effect, hence the check that no window was counted.
        EXPECT_EQ(app.CreateMainWindow(), nullptr);
        EXPECT_EQ(app.windowsMade, 0);
        ASSERT_TRUE(app.initialize());
        orv::OrvMainWindow* first = app.CreateMainWindow();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isVisible());
        EXPECT_EQ(app.CreateMainWindow(), first);
        EXPECT_EQ(app.windowsMade, 1);
        EXPECT_EQ(app.MainWindow(), first);
        // The test deletes the window itself, and the application must then report null instead of
        // the old pointer.
        delete first;
        EXPECT_EQ(app.MainWindow(), nullptr);
    });
}

} // namespace

} // namespace startup_test
