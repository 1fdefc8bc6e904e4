// The test suite's model test steps: the stage-time block and the steps that fail before any
// model work, in the test program's application; then the real program, headless, driving the
// steps through its testing menu and the script global "testsuite" on the synthetic data sets
// (the build's, copied once per test process), checked from its log, its console and the model
// it leaves (sqlite3). The whole road of each data set, in real documents and views, is
// ORVUnitTestSuiteRoadTest.cpp's.

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <QApplication>
#include <QString>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "OpenedModelDocument.h"
#include "StepsTestSupport.h"
#include "TestSuite/ORVUnitTestSuite.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace orv_unit_test_suite_steps_test {

namespace fs = std::filesystem;
using apptest::App;
using namespace steps_test;
using orv::ORVUnitTestSuite;

// ---------------------------------------------------------------------------------------------
// In the test program's application

TEST(ORVUnitTestSuiteSteps, StageTimeBlockShowsSecondsBetweenBanners) {
    struct Case {
        qint64 milliseconds;
        const char* seconds;
    } cases[] = {{1234, "1.234"}, {5, "0.005"}, {60000, "60"}, {0, "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        svtest::LogCapture log;
        ORVUnitTestSuite::LogStageTime("       Import Data time: ", c.milliseconds);
        EXPECT_EQ(log.messages(log4cplus::INFO_LOG_LEVEL),
                  (std::vector<std::string>{
                      kBanner, kBanner, std::string("       Import Data time: ") + c.seconds + " s",
                      kBanner, kBanner}));
        for (const auto& entry : log.at(log4cplus::INFO_LOG_LEVEL))
            EXPECT_TRUE(Has(entry.file, "ORVUnitTestSuite")) << entry.file;
    }
}

// The suite with the test's own user data folder; settings and paths put back afterwards.
struct StepsFixture {
    StepsFixture() : app(App()) {
        app.UserSettings()->remove(QStringLiteral("ORVUnitTestSuite"));
        app.onOpen = [this](const QString& path) { opened.push_back(path.toStdString()); };
    }
    ~StepsFixture() {
        app.onOpen = nullptr;
        app.onClose = nullptr;
        app.active = nullptr;
        app.UserSettings()->remove(QStringLiteral("ORVUnitTestSuite"));
    }
    // A suite of the data set whose models lie in the test's folder (an earlier suite stored
    // its data set on going, which would win over the one given).
    std::unique_ptr<ORVUnitTestSuite> suite(int dataSet) {
        app.UserSettings()->remove(QStringLiteral("ORVUnitTestSuite"));
        auto made = std::make_unique<ORVUnitTestSuite>(nullptr, 0, dataSet);
        ORVUnitTestSuite::UserDataPath = QString::fromStdString(dir.path() + "/");
        ORVUnitTestSuite::ModelPath = ORVUnitTestSuite::UserDataPath + ORVUnitTestSuite::ModelName +
                                      QStringLiteral(".sqlite");
        return made;
    }
    apptest::TestAtriumApp& app;
    svtest::TempDir dir{"steps"};
    std::vector<std::string> opened;
};

// An old model that cannot be removed (its file is marked read-only, which stops the removal
// even for a user the system would let write it): the WARN line, no model, nothing else runs.
TEST(ORVUnitTestSuiteSteps, AnOldModelThatStaysStopsCreateModelAndRunAll) {
    StepsFixture f;
    f.dir.write("Salzburg.sqlite", "old model");
    ASSERT_EQ(chmod(f.dir.sub("Salzburg.sqlite").c_str(), 0444), 0);
    auto suite = f.suite(0);
    for (bool runAll : {false, true}) {
        SCOPED_TRACE(runAll ? "Run All" : "1. Create Model");
        svtest::LogCapture log;
        DebugLines debug;
        EXPECT_FALSE(runAll ? suite->UnitTestRunAll() : suite->UnitTestCreateCityModel());
        EXPECT_EQ(log.warnings(), std::vector<std::string>{"Could not remove old model data: " +
                                                           f.dir.path() + "/Salzburg.*"});
        EXPECT_EQ(log.entries().size(), 1u);
        for (const auto& entry : log.entries())
            EXPECT_TRUE(Has(entry.file, "ORVUnitTestSuite")) << entry.file;
        EXPECT_EQ(DebugLines::Lines(),
                  runAll ? std::vector<std::string>{"FAILED : Unit Test : Create Model"}
                         : std::vector<std::string>{});
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(svtest::ReadText(f.dir.sub("Salzburg.sqlite")), "old model");
        EXPECT_TRUE(f.opened.empty());
    }
}

// Steps that find nothing to work on: each returns false with the cursor restored, and only
// "3. Generate" logs its (empty) stage; Boston has no model settings and no import program.
TEST(ORVUnitTestSuiteSteps, StepsWithoutAModelReturnFalse) {
    StepsFixture f;
    {
        SCOPED_TRACE("Boston");
        auto suite = f.suite(3);
        svtest::LogCapture log;
        EXPECT_FALSE(suite->UnitTestCreateCityModel());
        EXPECT_FALSE(suite->UnitTestImportData());
        EXPECT_TRUE(log.entries().empty());
        EXPECT_TRUE(f.opened.empty());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(fs::exists(f.dir.sub("Boston.sqlite")));
    }
    auto suite = f.suite(2);
    const std::string model = f.dir.sub("Vancouver.sqlite");
    {
        SCOPED_TRACE("2. Import Data");
        svtest::LogCapture log;
        EXPECT_FALSE(suite->UnitTestImportData());
        EXPECT_TRUE(log.entries().empty());
        EXPECT_EQ(f.opened, std::vector<std::string>{model});
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    {
        SCOPED_TRACE("3. Generate");
        svtest::LogCapture log;
        EXPECT_FALSE(suite->UnitTestGenerate());
        const std::vector<std::string> lines = log.messages(log4cplus::INFO_LOG_LEVEL);
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_TRUE(Has(lines[2], "       Townweave Generate time: ")) << lines[2];
        EXPECT_EQ(log.entries().size(), 5u);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    {
        SCOPED_TRACE("4. Display Model");
        DebugLines debug;
        EXPECT_FALSE(suite->UnitTestDisplayCityModel());
        EXPECT_EQ(DebugLines::Lines(), std::vector<std::string>{"Unable to open document."});
    }
    EXPECT_EQ(f.opened, std::vector<std::string>(3, model));
}

// A document showing a model file, without a view.
struct ModelDocument : apptest::OpenedCityDocument {
    QString uri;
    QString Uri() const override { return uri; }
};

// The model "1. Create Model" left open is the document "2. Import Data" and "3. Generate" work
// on: neither opens it again, each closes it when done. A document of another model is closed
// by the opening of the test model.
TEST(ORVUnitTestSuiteSteps, ImportAndGenerateTakeTheTestModelAlreadyOpen) {
    StepsFixture f;
    auto suite = f.suite(1); // Berlin: no stylization scripts; its data are missing here
    orv::api::NewCityModelConfig config;
    config.name = L"Berlin";
    config.extent =
        orv::BBox<2, double>(orv::Vec<2, double>(13.08, 52.33), orv::Vec<2, double>(13.77, 52.68));
    ASSERT_TRUE(f.app.NewCityModel(config, ORVUnitTestSuite::ModelPath));
    auto city = std::make_shared<apptest::OpenedCity>();
    ASSERT_TRUE(city->OpenAt(ORVUnitTestSuite::ModelPath.toStdWString()));
    ModelDocument document;
    document.city = city;
    // The path as another part of the program may spell it.
    document.uri = QString::fromStdString(f.dir.path() + "/./Berlin.sqlite");
    std::vector<orv::OrvDocument*> closed;
    f.app.onClose = [&closed](orv::OrvDocument* d) {
        closed.push_back(d);
        return true;
    };
    f.app.active = &document;
    {
        SCOPED_TRACE("2. Import Data");
        svtest::LogCapture log;
        EXPECT_FALSE(suite->UnitTestImportData());
        const std::vector<std::string> lines = log.messages(log4cplus::INFO_LOG_LEVEL);
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_TRUE(Has(lines[2], "       Import Data time: ")) << lines[2];
        EXPECT_EQ(closed, std::vector<orv::OrvDocument*>{&document});
    }
    {
        SCOPED_TRACE("3. Generate");
        svtest::LogCapture log;
        suite->UnitTestGenerate();
        EXPECT_EQ(log.messages(log4cplus::INFO_LOG_LEVEL).size(), 5u);
        EXPECT_EQ(closed, std::vector<orv::OrvDocument*>(2, &document));
    }
    EXPECT_TRUE(f.opened.empty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    SCOPED_TRACE("another model");
    document.uri = QString::fromStdString(f.dir.sub("Salzburg.sqlite"));
    EXPECT_FALSE(suite->UnitTestImportData());
    EXPECT_EQ(f.opened, std::vector<std::string>{f.dir.sub("Berlin.sqlite")});
}

// ---------------------------------------------------------------------------------------------
// The program, headless

struct ProgramRun {
    svtest::ProcessResult result; // the console, standard error included
    std::string log;
    std::string models; // the user data folder, with "/"
};

// The program in a fresh home with the testing menu on, the local share at `root` and the
// further shares given, scripts stored in models allowed, started three folders below a copy of
// the regression scripts (less GenerateCity.js on request). Each stylization script's copy
// prints its name last, so that the log tells which of them ran; missing ones are stand-ins.
ProgramRun RunProgram(const svtest::TempDir& dir, const std::string& script,
                      const std::string& root, const std::vector<std::string>& sites,
                      bool withGenerateScript) {
    const std::string work = LayOutScripts(dir, withGenerateScript);

    const std::string home = dir.sub("home");
    std::ostringstream ini;
    ini << "[General]\nShowTestingMenu=true\n[ORVUnitTestSuite]\nLocalRoot=" << root << "\n";
    for (size_t i = 0; i < sites.size(); ++i)
        ini << "Site" << i + 1 << "=" << sites[i] << "\n";
    ini << "[Scripting]\nRunScriptsStoredInModels=Always\n";
    dir.write("home/.config/Stratavo/Stratavo 2012.ini", ini.str());
    dir.write("home/data/Stratavo/Stratavo 2012/logs/usage-data-consent", "no\n");
    dir.write("run.js", script);
    fs::create_directories(home + "/Documents/Stratavo Models");

    const std::vector<std::string> env = {"HOME=" + home,
                                          "XDG_CONFIG_HOME=" + home + "/.config",
                                          "XDG_DATA_HOME=" + home + "/data",
                                          "XDG_CACHE_HOME=" + home + "/cache",
                                          "QT_QPA_PLATFORM=offscreen",
                                          "EGL_PLATFORM=surfaceless",
                                          "STRATAVO_HEADLESS=1",
                                          "STRATAVO_TIMEOUT=170"};
    // Standard error joins the console: Qt's debug lines go there.
    ProgramRun run;
    run.result = svtest::RunProcess({"bash", "-c", "exec \"$@\" 2>&1", "bash", "env", "-C", work,
                                     "timeout", "-s", "KILL", "180", SV_BIN_DIR "/stratavo",
                                     "-script", dir.sub("run.js")},
                                    svtest::ProcessOptions().Env(env));
    run.log = svtest::ReadText(home + "/data/Stratavo/Stratavo 2012/logs/Stratavo.log");
    run.models = home + "/Documents/Stratavo Models/";
    return run;
}

// The script helpers: `expect` prints what a step gave and throws when it is not what the test
// wants (so the exit code tells), `choose` triggers a data-set entry of the testing menu,
// `open` names the open model.
const char* const kScriptHelpers = R"(
function expect(what, got, wanted) {
    print(what + '=' + got);
    if (got !== wanted)
        throw new Error(what + ': expected ' + wanted + ', got ' + got);
}
function choose(text) {
    var entries = mainwindow.findChildren();
    for (var i = 0; i < entries.length; ++i)
        if (entries[i].checkable && entries[i].text === text) {
            entries[i].trigger();
            return;
        }
    throw new Error('no entry ' + text);
}
function open() {
    var document = app.ActiveDocument();
    return document ? document.Uri : 'none';
}
)";

// The INFO messages of the log, without time and level, in order.
std::vector<std::string> InfoMessages(const std::string& log) {
    std::vector<std::string> messages;
    std::istringstream in(log);
    std::string line;
    const std::string level = " INFO  ";
    while (std::getline(in, line)) {
        const auto at = line.find(level);
        if (at != std::string::npos && at < 30)
            messages.push_back(line.substr(at + level.size()));
    }
    return messages;
}

// The program's testing menu and its script global reach the steps, which find their scripts
// from the program's working folder: an old model that cannot be removed stops "Run All" at once
// (Salzburg, the data set the suite starts on); the Boston entry of the menu makes "Run All" the
// Boston test, which without "GenerateCity.js" fails after logging its lines, its model left
// open; the steps' failure lines reach the console, and the script runs to its end.
TEST(ORVUnitTestSuiteStepsRun, FailedStepsStopRunAllAfterLoggingTheirTimes) {
    svtest::TempDir dir("steps-failures");
    dir.write("home/Documents/Stratavo Models/Salzburg.sqlite", "old model");
    ASSERT_EQ(chmod(dir.sub("home/Documents/Stratavo Models/Salzburg.sqlite").c_str(), 0444), 0);
    const ProgramRun run = RunProgram(dir, std::string(kScriptHelpers) + R"(
print('salzburg start');
expect('salzburg', testsuite.UnitTestRunAll(), false);
print('salzburg end');
choose('Boston');
expect('boston', testsuite.UnitTestRunAll(), false);
print('boston open=' + open());
)",
                                      DataRoot({"Boston"}).path(), {}, false);
    EXPECT_EQ(run.result.exitCode, 0) << run.result.out;
    const std::string& log = run.log;
    const std::string missing = "WARN  The test script \"../../../DevHelpers/RegressionTestScripts/"
                                "GenerateCity.js\" does not exist\n";
    EXPECT_EQ(Count(log, missing), 1) << log;
    const std::string salzburg = Between(log, "salzburg start", "salzburg end");
    EXPECT_TRUE(
        Has(salzburg, "WARN  Could not remove old model data: " + run.models + "Salzburg.*\n"))
        << salzburg;
    EXPECT_EQ(Count(salzburg, " WARN  "), 1) << salzburg;
    EXPECT_EQ(Count(salzburg, " INFO  "), 1) << salzburg; // the script's own line
    EXPECT_EQ(svtest::ReadText(run.models + "Salzburg.sqlite"), "old model");

    const std::vector<std::string> info = InfoMessages(log);
    ExpectTimeLines(info, "       Create Model time: ", 0, 1);
    ExpectTimeLines(info, "       Boston Generate time: ", 0, 1, false);
    EXPECT_TRUE(Has(log, "INFO  Import land use...\n")) << log;
    EXPECT_TRUE(Has(log, "JavaScript output: boston=false\n")) << log;
    EXPECT_TRUE(Has(log, "JavaScript output: boston open=" + run.models + "Boston.sqlite\n"))
        << log;
    EXPECT_NE(Sql(run.models + "Boston.sqlite", "SELECT count(*) FROM Buildings;"), "0\n");
    const std::string& console = run.result.out;
    EXPECT_EQ(Count(console, "FAILED : Unit Test : Create Model\n"), 1) << console;
    EXPECT_EQ(Count(console, "FAILED : Unit Test : "), 1) << console;
}

} // namespace orv_unit_test_suite_steps_test
