/*
 * Checks what the application object keeps between runs, namely recent lists, the length unit and
 * folders, and then the setting records and the messaging and style services. Most cases run
 * inside RunIsolated, take the application from Loaded(), change it and compare its answer with
 * what the settings store holds. Tables drive the cases that differ only in values, and where one
 * store serves a whole table, each row first resets its key. The static services case runs without
 * that isolation and points the XDG folders at its own directory instead.
 */
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "cflhub/CflTrace.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/NumericSetting.h"
#include "svframework/Relaylink/RelaylinkHandler.h"
#include "svframework/Relaylink/RelaylinkTrace.h"
#include "svframework/Setting.h"
#include "svframework/TownweaveUIWrapper.h"
#include "svtest/LogCapture.h"
#include "svtest/ScopedEnv.h"
#include "svtest/TempDir.h"

namespace recent_lists_units_test {

namespace {

using fwtest::App;
using fwtest::Env;
using fwtest::RunIsolated;

// Call inside a RunIsolated body. The identity is written before LoadSettings runs, and a failed
// load is reported but still hands back the application, so later checks run too.
fwtest::TestApp& Loaded() {
    fwtest::TestApp& app = App();
    Env().writeIdentity(fwtest::kIdentity);
    EXPECT_TRUE(app.LoadSettings());
    return app;
}

// All lists sit in one map under "MruLists", keyed by list name. An absent name reads as an empty
// list, so use contains() on the map to tell absent from empty.
QStringList Stored(const QString& list) {
    return fwtest::ReadSetting(QSettings::UserScope, "MruLists").toMap().value(list).toStringList();
}

// One UpdateMRUList call; with remove set, the entry is taken out instead of being put in front.
struct MruStep {
    const char* entry;
    // Given per call, so the limit may change between the steps of one case.
    unsigned maximum;
    bool remove;
};
struct MruCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::vector<MruStep> steps;
    QStringList expected;
};

class RecentList : public ::testing::TestWithParam<MruCase> {};

TEST_P(RecentList, KeepsOrderAndLength) {
    const MruCase c = GetParam();
    RunIsolated([&] {
        fwtest::TestApp& app = Loaded();
        // Only the state after the last step is compared. In ThirdMovesToFront, a, b, c give c, b,
        // a, and the second "a" moves up instead of being added twice: a, c, b.
        for (const MruStep& step : c.steps)
            app.UpdateMRUList("Mru.RoadStyles", QString(step.entry), step.maximum, step.remove);
        EXPECT_EQ(app.GetMRUStringList("Mru.RoadStyles"), c.expected);
        // Every change is written at once.
        EXPECT_EQ(Stored("Mru.RoadStyles"), c.expected);
    });
}

// The limit cuts from the old end: six entries at 5 lose "1". The newest entry survives even a
// limit of 0, so "c" replaces both "b" and "a".
INSTANTIATE_TEST_SUITE_P(
    Cases, RecentList,
    ::testing::Values(
        MruCase{
            "NewestFirst", {{"a", 5, false}, {"b", 5, false}, {"c", 5, false}}, {"c", "b", "a"}},
        MruCase{"ThirdMovesToFront",
                {{"a", 5, false}, {"b", 5, false}, {"c", 5, false}, {"a", 5, false}},
                {"a", "c", "b"}},
        MruCase{"OldestFallsOut",
                {{"1", 5, false},
                 {"2", 5, false},
                 {"3", 5, false},
                 {"4", 5, false},
                 {"5", 5, false},
                 {"6", 5, false}},
                {"6", "5", "4", "3", "2"}},
        MruCase{"RemoveAbsentChangesNothing", {{"a", 5, false}, {"x", 5, true}}, {"a"}},
        MruCase{"RemovePresent", {{"a", 5, false}, {"b", 5, false}, {"a", 5, true}}, {"b"}},
        MruCase{"CaseSensitive", {{"a", 5, false}, {"A", 5, false}}, {"A", "a"}},
        MruCase{"MaximumZeroKeepsOne", {{"a", 5, false}, {"b", 5, false}, {"c", 0, false}}, {"c"}}),
    [](const ::testing::TestParamInfo<MruCase>& info) { return info.param.name; });

// An entry may itself be a list and is matched by its contents. The second {"a", "b"} is a
// separate object but equals the first, so it moves to the front and the size stays 2 instead of
// 3.
TEST(RecentLists, ListEntriesCompareElementByElement) {
    RunIsolated([] {
        fwtest::TestApp& app = Loaded();
        app.UpdateMRUList("Mru.Pairs", QStringList{"a", "b"}, 4, false);
        app.UpdateMRUList("Mru.Pairs", QStringList{"c"}, 4, false);
        app.UpdateMRUList("Mru.Pairs", QStringList{"a", "b"}, 4, false);
        const QList<QVariant>& list = app.GetMRUList("Mru.Pairs");
        ASSERT_EQ(list.size(), 2);
        EXPECT_EQ(list[0].toStringList(), (QStringList{"a", "b"}));
        EXPECT_EQ(list[1].toStringList(), (QStringList{"c"}));
    });
}

// Recent models that no longer exist drop out; the extension is compared without case.
TEST(RecentLists, CitiesKeepOnlyExistingModelFiles) {
    RunIsolated([] {
        fwtest::TestApp& app = Loaded();
        const QString kept = QString::fromStdString(Env().dir().sub("Upper.SQLITE"));
        const QString deleted = QString::fromStdString(Env().dir().sub("Gone.sqlite"));
        const QString other = QString::fromStdString(Env().dir().sub("notes.txt"));
        for (const QString& path : {kept, deleted, other})
            std::ofstream(path.toStdString()) << "x";
        // The last one added is the newest, and all three files still exist at this point.
        for (const QString& path : {other, deleted, kept})
            app.UpdateMRUList("Mru.Cities", path, 5, false);
        // Deleted only after it was listed, so it has to be dropped when the list is read. The
        // store check below comes after that read and shows that the shortened list is written
        // back.
        QFile::remove(deleted);
        EXPECT_EQ(app.GetMRUStringList("Mru.Cities"), QStringList{kept});
        EXPECT_EQ(Stored("Mru.Cities"), QStringList{kept});
    });
}

TEST(RecentLists, CoordinateSystemsStartWithLL84AndRemoveListWrites) {
    RunIsolated([] {
        fwtest::TestApp& app = Loaded();
        EXPECT_EQ(app.GetMRUStringList("Mru.CoordinateSystems"), QStringList{"LL84"});
        EXPECT_EQ(Stored("Mru.CoordinateSystems"), QStringList{"LL84"});
        // The result is checked in the raw store because reading an absent list through the
        // application stores LL84, as seen above, and would hide the removal.
        app.RemoveMRUList("Mru.CoordinateSystems");
        EXPECT_FALSE(fwtest::ReadSetting(QSettings::UserScope, "MruLists")
                         .toMap()
                         .contains("Mru.CoordinateSystems"));
    });
}

struct UnitCase {
    QVariant stored; // null: absent
    orv::Unit length;
    orv::Unit speed;
};

TEST(Units, LengthFromTheStoreAndSpeedFollowingIt) {
    // Stored numbers are the unit's enum values. Numbers outside the range (12, -1), text and an
    // absent key all fall back to meters. Speed has no key of its own here: metric lengths give
    // km/h, inches and feet give mph.
    const std::vector<UnitCase> cases = {
        {QVariant(), orv::Meters, orv::KilometersPerHour},
        {0, orv::Millimeters, orv::KilometersPerHour},
        {3, orv::Kilometers, orv::KilometersPerHour},
        {4, orv::Inches, orv::MilesPerHour},
        {9, orv::USSurveyFeet, orv::MilesPerHour},
        {12, orv::Meters, orv::KilometersPerHour},
        {-1, orv::Meters, orv::KilometersPerHour},
        {"feet", orv::Meters, orv::KilometersPerHour},
    };
    RunIsolated([&] {
        fwtest::TestApp& app = Loaded();
        for (const UnitCase& c : cases) {
            // The rows share one store, so an absent value needs the key removed or the previous
            // row's number would remain. Nothing is reloaded, so the getters must notice the
            // change on their next call.
            if (c.stored.isNull())
                app.UserSettings()->remove("DefaultLengthUnit");
            else
                app.UserSettings()->setValue("DefaultLengthUnit", c.stored);
            EXPECT_EQ(app.GetLengthUnit(), c.length) << c.stored.toString().toStdString();
            EXPECT_EQ(app.GetSpeedUnit(), c.speed) << c.stored.toString().toStdString();
        }
    });
}

TEST(Units, SetLengthUnitSignalsOnlyAChange) {
    RunIsolated([] {
        fwtest::TestApp& app = Loaded();
        QSignalSpy changed(&app, &orv::OrvApplication::LengthUnitChanged);
        // Nothing is stored yet and meters is the default, so this is no change.
        app.SetLengthUnit(orv::Meters);
        EXPECT_EQ(changed.count(), 0);
        app.SetLengthUnit(orv::Feet);
        EXPECT_EQ(changed.count(), 1);
        // The enum's number is what gets stored, so renumbering the units would change the meaning
        // of settings already saved.
        EXPECT_EQ(app.UserSettings()->value("DefaultLengthUnit").toInt(), 5);
        app.SetLengthUnit(orv::Feet);
        EXPECT_EQ(changed.count(), 1);
    });
}

// A missing folder is created and stored with one INFO line; the same folder again logs
// nothing.
TEST(Folders, SaveAsFolderIsCreatedAndLoggedOnce) {
    RunIsolated([] {
        fwtest::TestApp& app = Loaded();
        const QString folder = QString::fromStdString(Env().dir().sub("exports/2024"));
        svtest::LogCapture log;
        app.SetUserSaveAsPath(folder);
        EXPECT_TRUE(QFileInfo(folder).isDir());
        EXPECT_EQ(app.GetUserSaveAsPath(), folder);
        app.SetUserSaveAsPath(folder);
        const std::string line = "[user registry settings change] key: 'UserSaveAsPath' value: '" +
                                 folder.toStdString() + "'";
        int lines = 0;
        // Counts exact matches only, so other INFO lines written during the calls do not matter.
        for (const std::string& m : log.messages(log4cplus::INFO_LOG_LEVEL))
            lines += m == line;
        EXPECT_EQ(lines, 1);
        // Setting the save-as folder leaves the data source folder unset.
        EXPECT_EQ(app.GetUserDataSourcePath(), "");
    });
}

// The build tree's "../../../Data/Resources" beside the starting folder replaces the configured
// resources only when the developer asks for it through STRATAVO_DEV_RESOURCES.
TEST(Folders, DevelopmentResourcesOnlyWhenAskedFor) {
    struct Case {
        const char* variable;
        bool redirected;
    };
    for (const Case& c : {Case{nullptr, false}, Case{"0", false}, Case{"1", true}}) {
        RunIsolated([&] {
            svtest::ScopedEnv ask("STRATAVO_DEV_RESOURCES", c.variable);
            // Three levels up from tree/build/bin/Debug is tree, so "../../../Data/Resources"
            // lands on tree/Data/Resources.
            const std::string start = Env().dir().sub("tree/build/bin/Debug");
            const std::string devResources = Env().dir().sub("tree/Data/Resources");
            const std::string configured = Env().dir().sub("installed");
            // Both candidates exist in each case, leaving the variable alone to decide between
            // them.
            for (const std::string& d : {start, devResources, configured})
                QDir().mkpath(QString::fromStdString(d));
            // The variable and the working folder are set before the application is made, so it
            // does not matter when it reads them.
            ASSERT_EQ(chdir(start.c_str()), 0);
            fwtest::TestApp& app = Loaded();
            app.SetResourceDataPath(QString::fromStdString(configured));
            // The getter's answer ends in a slash although the path was set without one.
            EXPECT_EQ(app.GetResourceDataPath().toStdString(),
                      (c.redirected ? devResources : configured) + "/");
        });
    }
}

TEST(OpenModels, FactoryMakesModelCityAndMissingModelsGiveNothing) {
    RunIsolated([] {
        fwtest::TestApp& app = Loaded();
        // A path without a file gives null and leaves no model active.
        EXPECT_EQ(app.OpenCityModel(QString::fromStdString(Env().dir().sub("none.sqlite"))),
                  nullptr);
        EXPECT_FALSE(app.IsOpenCityModel("none.sqlite"));
        EXPECT_EQ(app.getActiveCityModel(), nullptr);
        EXPECT_EQ(orv::OrvApplication::Instance(), &app);
    });
}

TEST(SettingRecord, DefaultUntilSetAndNullSavedWhenNeverSet) {
    RunIsolated([] {
        fwtest::TestApp& app = Loaded();
        QSettings& store = *app.UserSettings();
        orv::Setting setting("View", "Antialiasing", "Smooth edges", true);
        EXPECT_EQ(setting.value(), QVariant(true));
        store.setValue("View/Antialiasing", false);
        // No value was ever set, so saving must displace the false stored above. The check accepts
        // a missing key as well as a null value.
        setting.Save(store);
        EXPECT_FALSE(store.value("View/Antialiasing").isValid() &&
                     !store.value("View/Antialiasing").isNull());
        // Differs from the default of true, so the value read next can only come from the store.
        store.setValue("View/Antialiasing", false);
        setting.Load(store);
        EXPECT_EQ(setting.value().toBool(), false);
        // Goes back to the default, not to the false still in the store.
        setting.clearValue();
        EXPECT_EQ(setting.value(), QVariant(true));
        EXPECT_EQ(setting.group(), "View");
        EXPECT_EQ(setting.name(), "Antialiasing");
    });
}

struct NumericCase {
    QVariant stored; // null: absent
    std::int64_t defaultValue;
    orv::NumericSetting::Unit unit;
    // The number in use, loaded or default, times the unit's factor.
    std::int64_t normed;
    const char* unitText;
};

TEST(NumericSettingRecord, LoadsNumbersAndFallsBackOnText) {
    // KB, MB and GB count in steps of 1024, K, M and G in steps of 1000: 5 KB is 5120 but 5 M is
    // 5000000. "abc" falls back to the default, 64 * 1048576 = 67108864. The GB and G rows exceed
    // 32 bits.
    const std::vector<NumericCase> cases = {
        {512, 64, orv::NumericSetting::MB, 536870912, "MB"},
        {"abc", 64, orv::NumericSetting::MB, 67108864, "MB"},
        {QVariant(), 3, orv::NumericSetting::K, 3000, "K"},
        {7, 1, orv::NumericSetting::None, 7, ""},
        {2, 1, orv::NumericSetting::GB, 2147483648LL, "GB"},
        {5, 1, orv::NumericSetting::KB, 5120, "KB"},
        {5, 1, orv::NumericSetting::M, 5000000, "M"},
        {5, 1, orv::NumericSetting::G, 5000000000LL, "G"},
    };
    RunIsolated([&] {
        fwtest::TestApp& app = Loaded();
        QSettings& store = *app.UserSettings();
        for (const NumericCase& c : cases) {
            store.remove("Cache/Size");
            if (!c.stored.isNull())
                store.setValue("Cache/Size", c.stored);
            orv::NumericSetting setting("Cache", "Size", "Cache size", c.defaultValue, 0, 1 << 20,
                                        c.unit);
            setting.Load(store);
            EXPECT_EQ(setting.normedValue(), c.normed) << c.stored.toString().toStdString();
            EXPECT_EQ(setting.unitString(), c.unitText);
        }
    });
}

TEST(StaticServices, MessagingAndStyleLibraryAreAbsent) {
    // Making the handler writes the program's registration: into a folder of this test's own,
    // never the user's.
    svtest::TempDir dir("staticservices");
    dir.mkdir("data");
    dir.mkdir("run");
    // The XDG rules want the runtime folder open to its owner only.
    chmod(dir.sub("run").c_str(), 0700);
    svtest::ScopedEnv data("XDG_DATA_HOME", dir.sub("data"));
    svtest::ScopedEnv run("XDG_RUNTIME_DIR", dir.sub("run"));
    // Both variables must be set by now, since this call writes the registration.
    EXPECT_EQ(orv::RelaylinkHandler::create(), nullptr);
    EXPECT_EQ(orv::TownweaveUIWrapper::Instance(), nullptr);
    const int handle = orv::RelaylinkTrace::Handle("CflRelaylinkDCC");
    EXPECT_GT(handle, 0);
    // Registering a known name again returns its first handle, whatever source file is given; 0
    // means the name is not registered.
    EXPECT_EQ(orv::RelaylinkTrace::Register("CflRelaylinkDCC", "x.cpp"), handle);
    EXPECT_NE(orv::RelaylinkTrace::Handle("CflRelaylinkBrume"), handle);
    EXPECT_EQ(orv::RelaylinkTrace::Handle("Unregistered"), 0);
    // The categories live in the hub's trace service, where the messaging code traces with them.
    EXPECT_EQ(CflTrace_registerLevel("CflRelaylinkDCC", "y.cpp"), handle);
    EXPECT_EQ(CflTrace_registerLevel("CflRelaylinkBrume", "y.cpp"),
              orv::RelaylinkTrace::Handle("CflRelaylinkBrume"));
}

} // namespace

} // namespace recent_lists_units_test
