#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include "ScriptTestApp.h"
#include "svframework/OrvDocument.h"
#include "svtest/Process.h"

namespace application_test {

using scripttest::App;
using scripttest::RecordedEngine;

// Scripts connect once to "app" and hear the document that is active now.
TEST(ApplicationRelay, FollowsTheActiveDocument) {
    RecordedEngine r;
    r.Run("app.SelectionChanged.connect(function (c) { print('sel ', c); });\n"
          "app.SelectionWillChange.connect(function (c) { print('will ', c); });\n"
          "app.SelectableClassIDsHaveChanged.connect(function () { print('ids'); });\n"
          "app.FeaturesChanged.connect(function (c) { print('features ', c); });\n"
          "app.FeatureChanged.connect(function (c, f) { print('feature ', c, ' ', f, ' ', typeof "
          "f); });");
    ASSERT_TRUE(r.errors.isEmpty()) << r.errors.join("|").toStdString();

    orv::OrvDocument first;
    orv::OrvDocument second;
    emit first.SelectionChanged(1);
    EXPECT_TRUE(r.printed.isEmpty());

    emit App().DocumentActivated(&first);
    emit first.SelectionWillChange(2);
    emit first.SelectionChanged(3);
    emit first.SelectableClassIDsHaveChanged();
    emit first.FeaturesChanged(4);
    emit first.FeatureChanged(5, 9007199254740992LL);
    EXPECT_EQ(r.printed, (QStringList{"will 2", "sel 3", "ids", "features 4",
                                      "feature 5 9007199254740992 number"}));

    r.printed.clear();
    emit App().DocumentActivated(&second);
    emit first.SelectionChanged(6);
    emit second.SelectionChanged(7);
    EXPECT_EQ(r.printed, QStringList{"sel 7"});

    r.printed.clear();
    emit App().DocumentActivated(nullptr);
    emit second.SelectionChanged(8);
    EXPECT_TRUE(r.printed.isEmpty());
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join("|").toStdString();
}

struct CountedDocument : orv::OrvDocument {
    using QObject::receivers;
};

// The engine deletes its "app", and with it the relays: a document outliving the engine
// signals into nothing.
TEST(ApplicationRelay, GoesWithTheEngine) {
    CountedDocument document;
    {
        RecordedEngine r;
        emit App().DocumentActivated(&document);
        EXPECT_GT(document.receivers(SIGNAL(SelectionChanged(int))), 0);
    }
    EXPECT_EQ(document.receivers(SIGNAL(SelectionChanged(int))), 0);
    emit document.SelectionChanged(1);
    emit App().DocumentActivated(nullptr);
}

// Without an application object no engine can be made; the failure reaches the maker as a
// standard exception (no script runs that could receive a script error). The body runs in a
// child run of this program that makes no application object of the framework.
TEST(ApplicationRelay, NoApplicationObjectMeansNoEngine) {
    if (std::getenv("SVSCRIPT_WITHOUT_APP")) {
        int argc = 1;
        char name[] = "svscript_tests";
        char* argv[] = {name, nullptr};
        QCoreApplication core(argc, argv);
        try {
            velm::js::Engine engine(true, nullptr);
            ADD_FAILURE() << "an engine was made without an application object";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Failed to open the application instance");
        }
        return;
    }
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    ASSERT_FALSE(error) << error.message();
    const svtest::ProcessResult run = svtest::RunProcess(
        {self, "--gtest_filter=ApplicationRelay.NoApplicationObjectMeansNoEngine"},
        svtest::ProcessOptions().Env(
            {"SVSCRIPT_WITHOUT_APP=1", "GTEST_TOTAL_SHARDS=1", "GTEST_SHARD_INDEX=0"}));
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test."), std::string::npos) << run.out;
}

} // namespace application_test
