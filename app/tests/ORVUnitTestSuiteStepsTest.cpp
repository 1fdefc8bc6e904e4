// The test suite's model test steps: the stage-time block and the steps that fail before any
// model work, in the test program's application; then the real program, headless, running
// "Run All", the single steps and the Boston test through the script global "testsuite" on the
// synthetic data sets (the build's, copied once per test process), checked from its log, its
// console and the models it leaves (sqlite3).

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <QApplication>
#include <QString>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "OpenedModelDocument.h"
#include "TestSuite/ORVUnitTestSuite.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace orv_unit_test_suite_steps_test {

namespace fs = std::filesystem;
using apptest::App;
using orv::ORVUnitTestSuite;

const std::string kBanner(57, '=');

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The text between the first line holding `from` and the next line holding `to`.
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
    const auto begin = text.find(from);
    if (begin == std::string::npos)
        return std::string();
    const auto start = text.find('\n', begin);
    const auto end = text.find(to, start);
    if (start == std::string::npos || end == std::string::npos)
        return std::string();
    return text.substr(start + 1, text.rfind('\n', end) - start);
}

// Debug lines of Qt, gathered while the object lives.
class DebugLines {
public:
    DebugLines() {
        Lines().clear();
        m_previous = qInstallMessageHandler(&DebugLines::Handle);
    }
    ~DebugLines() { qInstallMessageHandler(m_previous); }
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtDebugMsg)
            Lines().push_back(text.toStdString());
    }
    QtMessageHandler m_previous;
};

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

// What tools/make_test_datasets/make_test_datasets.py wrote in the build
// (app/tests/CMakeLists.txt).
const char* const kDataSets = SV_BIN_DIR "/../test-datasets";
const char* const kScripts = SV_SOURCE_DIR "/DevHelpers/RegressionTestScripts";
const char* const kStylization[] = {
    "UpdateBarrierStyles", "UpdateCoverageStyles", "UpdatePipelineStyles", "UpdateRailwayStyles",
    "UpdateRoadStyles",    "UpdateRoofHeights",    "UpdateTreeTransforms"};

// The data sets under one root, each copied once per process from the build's when a test
// first needs it.
const svtest::TempDir& DataRoot(const std::vector<std::string>& sets) {
    static svtest::TempDir root("step-datasets");
    static std::set<std::string> made;
    for (const std::string& set : sets) {
        if (!made.insert(set).second)
            continue;
        // Vancouver's files lie in the folder its import program reads.
        const std::string folder = set == "Vancouver" ? "VanCity" : set;
        std::error_code error;
        fs::copy(std::string(kDataSets) + "/" + folder, root.sub(folder),
                 fs::copy_options::recursive, error);
        EXPECT_FALSE(error) << kDataSets << "/" << folder << ": " << error.message();
    }
    return root;
}

// A root with one data set copied from the shared one, less the named files (with their
// companions of the same stem).
std::string CopyOfDataSet(const svtest::TempDir& dir, const std::string& folder,
                          const std::vector<std::string>& removed) {
    const std::string root = dir.sub("share-" + folder);
    fs::create_directories(root);
    fs::copy(DataRoot({folder}).sub(folder), root + "/" + folder, fs::copy_options::recursive);
    for (const std::string& file : removed) {
        const fs::path p(root + file);
        for (const auto& e : fs::directory_iterator(p.parent_path()))
            if (e.path().stem() == p.stem())
                fs::remove(e.path());
    }
    return root;
}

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
    const std::string scripts = dir.sub("tree/DevHelpers/RegressionTestScripts");
    fs::create_directories(scripts);
    fs::copy(kScripts, scripts, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::create_directories(scripts + "/Stylization");
    for (const char* name : kStylization) {
        const std::string file = scripts + "/Stylization/" + name + ".js";
        if (!fs::exists(file))
            std::ofstream(file) << "var standIn = true;\n";
        std::ofstream(file, std::ios::app) << "\nprint('stylized ' + '" << name << "');\n";
    }
    if (!withGenerateScript)
        fs::remove(scripts + "/GenerateCity.js");
    const std::string work = dir.sub("tree/a/b/c");
    fs::create_directories(work);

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

std::string Sql(const std::string& model, const std::string& query) {
    return svtest::RunProcess({"sqlite3", "-readonly", model, query},
                              svtest::ProcessOptions().QuietStderr())
        .out;
}

int SffFiles(const std::string& folder) {
    int n = 0;
    if (fs::is_directory(folder))
        for (const auto& e : fs::recursive_directory_iterator(folder))
            n += e.path().extension() == ".sff";
    return n;
}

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

struct TimeLines {
    int blocks = 0; // between two banners on either side
    int lone = 0;   // without banners
};

// The time lines of a kind: each shows a positive number of seconds and " s", and stands
// either between two banners on either side or without any banner next to it.
TimeLines CountTimeLines(const std::vector<std::string>& info, const std::string& timeLine,
                         bool positive) {
    TimeLines found;
    auto banner = [&](size_t i) { return i < info.size() && info[i] == kBanner; };
    for (size_t i = 0; i < info.size(); ++i) {
        if (info[i].rfind(timeLine, 0) != 0)
            continue;
        SCOPED_TRACE(info[i]);
        const std::string rest = info[i].substr(timeLine.size());
        EXPECT_GT(rest.size(), 2u);
        if (rest.size() > 2) {
            EXPECT_EQ(rest.substr(rest.size() - 2), " s");
            if (positive)
                EXPECT_GT(std::stod(rest), 0.0);
            else
                EXPECT_GE(std::stod(rest), 0.0);
        }
        const bool before = i >= 2 && banner(i - 1) && banner(i - 2);
        const bool after = banner(i + 1) && banner(i + 2);
        if (before && after)
            ++found.blocks;
        else if (!(i >= 1 && banner(i - 1)) && !banner(i + 1))
            ++found.lone;
        else
            ADD_FAILURE() << "banners on one side only";
    }
    return found;
}

// `positive`: stages that did some work.
void ExpectTimeLines(const std::vector<std::string>& info, const std::string& timeLine, int blocks,
                     int lone, bool positive = true) {
    const TimeLines found = CountTimeLines(info, timeLine, positive);
    EXPECT_EQ(found.blocks, blocks) << timeLine;
    EXPECT_EQ(found.lone, lone) << timeLine;
}

// "Run All" on Salzburg and on Vancouver builds, imports, styles, generates and opens the model;
// Berlin's import fails (its streets cannot be read here) with and without the unreadable
// placeholders and runs no stylization script; "1. Create Model" refuses Boston silently, and "Run
// All" runs the Boston test, which leaves its open model alone when run again and fails once a
// vector file of the data set is missing.
TEST(ORVUnitTestSuiteStepsRun,
     RunAllBuildsSalzburgVancouverAndBostonWhileBerlinAndBrokenBostonFail) {
#if defined(__SANITIZE_THREAD__)
    // Three generations take longer there than the run's watchdog allows; the failure run
    // below waits for the same imports on the pool.
    GTEST_SKIP() << "too slow under ThreadSanitizer";
#endif
    svtest::TempDir dir("steps-run");
    const std::string root = DataRoot({"Salzburg", "Vancouver", "Berlin", "Boston"}).path();
    const std::string berlin =
        CopyOfDataSet(dir, "Berlin",
                      {"/Berlin/AerialImage/2_DOP_1.ecw", "/Berlin/AerialImage/2_DOP_2.ecw",
                       "/Berlin/Streets/Deutschland_UTM_ETRS89.sdf"});
    const std::string boston = CopyOfDataSet(dir, "Boston", {"/Boston/Rail/TRAINS_ARC.shp"});
    const ProgramRun run = RunProgram(dir, std::string(kScriptHelpers) + R"(
expect('salzburg', testsuite.UnitTestRunAll(), true);
print('salzburg open=' + open());
print('salzburg net=' + NetSharePath);
choose('Vancouver');
expect('vancouver', testsuite.UnitTestRunAll(), true);
print('vancouver open=' + open());
choose('Berlin');
expect('berlin create', testsuite.UnitTestCreateCityModel(), true);
print('berlin import start');
expect('berlin', testsuite.UnitTestImportData(), false);
print('berlin open=' + open());
testsuite.SetNetShareIndex(1);
expect('berlin without placeholders', testsuite.UnitTestImportData(), false);
print('berlin import end');
testsuite.SetNetShareIndex(0);
choose('Boston');
print('boston create start');
expect('boston create', testsuite.UnitTestCreateCityModel(), false);
print('boston create end');
expect('boston', testsuite.UnitTestRunAll(), true);
print('boston open=' + open());
expect('boston again while open', testsuite.UnitTestCreateBoston(), false);
// The broken data set's model goes to a folder of its own (the share's change reads the
// folder again): the first one stays open.
app.UserDataFolder = app.UserDataFolder + '/broken';
testsuite.SetNetShareIndex(2);
expect('boston without railways', testsuite.UnitTestRunAll(), false);
print('boston without railways open=' + open());
)",
                                      root, {berlin, boston}, true);
    ASSERT_EQ(run.result.exitCode, 0) << run.result.out;
    const std::string& log = run.log;
    const std::vector<std::string> info = InfoMessages(log);

    const std::string salzburg = run.models + "Salzburg.sqlite";
    EXPECT_TRUE(Has(log, "JavaScript output: salzburg open=" + salzburg + "\n")) << log;
    EXPECT_TRUE(Has(log, "JavaScript output: salzburg net=" + root + "\n")) << log;
    EXPECT_GT(SffFiles(run.models + "Salzburg.files/TileCache"), 0);
    // The seven scripts ran, each once, after the import.
    const std::string styled = Between(log, "Create Model time", "Import Data time");
    for (const char* script : kStylization)
        EXPECT_EQ(Count(styled, std::string("JavaScript output: stylized ") + script + "\n"), 1)
            << script;
    // One data-source record per configuration: the terrain, each image and the seven layers.
    EXPECT_EQ(Sql(salzburg, "SELECT count(*) - (SELECT count(*) FROM DataSources WHERE "
                            "_TargetClassName = 'TerrainTextures') FROM DataSources;"),
              "8\n");
    EXPECT_NE(Sql(salzburg, "SELECT count(*) FROM Buildings;"), "0\n");

    // Vancouver likewise: made, filled (the same records as in the failure run below), generated
    // and open.
    const std::string vancouver = run.models + "Vancouver.sqlite";
    EXPECT_TRUE(Has(log, "JavaScript output: vancouver=true\n")) << log;
    EXPECT_TRUE(Has(log, "JavaScript output: vancouver open=" + vancouver + "\n")) << log;
    EXPECT_EQ(Sql(vancouver, "SELECT count(*) FROM DataSources;"), "11\n");
    EXPECT_GT(SffFiles(run.models + "Vancouver.files/TileCache"), 0);

    // Salzburg's and Vancouver's three stages, Berlin's creation and two imports; the two Boston
    // tests' lines.
    ExpectTimeLines(info, "       Create Model time: ", 3, 2);
    ExpectTimeLines(info, "       Import Data time: ", 4, 0);
    ExpectTimeLines(info, "       Townweave Generate time: ", 2, 0);
    ExpectTimeLines(info, "       Boston Generate time: ", 0, 2);

    const std::string imports = Between(log, "berlin import start", "berlin import end");
    EXPECT_EQ(Count(imports, "       Import Data time: "), 2) << imports;
    EXPECT_FALSE(Has(imports, "stylized")) << imports;
    EXPECT_TRUE(Has(imports, "JavaScript output: berlin open=none\n")) << imports;

    // Nothing but the script's own line.
    const std::string refused = Between(log, "boston create start", "boston create end");
    EXPECT_EQ(Count(refused, "\n"), 1) << refused;
    EXPECT_TRUE(Has(refused, "INFO  JavaScript output: boston create=false\n")) << refused;
    const std::string bostonModel = run.models + "Boston.sqlite";
    const std::string brokenModel = run.models + "broken/Boston.sqlite";
    EXPECT_TRUE(Has(log, "JavaScript output: boston open=" + bostonModel + "\n")) << log;
    EXPECT_TRUE(Has(log, "JavaScript output: boston without railways open=" + brokenModel + "\n"))
        << log;
    // The open model stays as it is.
    EXPECT_EQ(Count(log, "WARN  Could not remove old db files: " + run.models + "Boston.*\n"), 1)
        << log;
    EXPECT_EQ(Count(log, "INFO  Import land use...\n"), 2);
    for (const std::string& model : {bostonModel, brokenModel}) {
        SCOPED_TRACE(model);
        EXPECT_EQ(Sql(model, "SELECT _MaxTileSize FROM City;"), "125.0\n");
        EXPECT_NE(Sql(model, "SELECT count(*) FROM Buildings;"), "0\n");
        EXPECT_GT(SffFiles(model.substr(0, model.size() - 7) + ".files/TileCache"), 0);
    }
    EXPECT_NE(Sql(bostonModel, "SELECT count(*) FROM Railways;"), "0\n");
    EXPECT_EQ(Sql(brokenModel, "SELECT count(*) FROM Railways;"), "0\n");
}

// The failures: an old model that cannot be removed stops "Run All" at once; without
// "GenerateCity.js" the generation step fails after logging its time, "Run All" stops before
// showing the model, and the Boston test fails after logging its lines, its model left open.
TEST(ORVUnitTestSuiteStepsRun, FailedStepsStopRunAllAfterLoggingTheirTimes) {
    svtest::TempDir dir("steps-failures");
    dir.write("home/Documents/Stratavo Models/Salzburg.sqlite", "old model");
    ASSERT_EQ(chmod(dir.sub("home/Documents/Stratavo Models/Salzburg.sqlite").c_str(), 0444), 0);
    const ProgramRun run = RunProgram(dir, std::string(kScriptHelpers) + R"(
print('salzburg start');
expect('salzburg', testsuite.UnitTestRunAll(), false);
print('salzburg end');
choose('Vancouver');
expect('vancouver', testsuite.UnitTestRunAll(), false);
print('vancouver open=' + open());
choose('Boston');
expect('boston', testsuite.UnitTestRunAll(), false);
print('boston open=' + open());
)",
                                      DataRoot({"Vancouver", "Boston"}).path(), {}, false);
    EXPECT_EQ(run.result.exitCode, 0) << run.result.out;
    const std::string& log = run.log;
    const std::string missing = "WARN  The test script \"../../../DevHelpers/RegressionTestScripts/"
                                "GenerateCity.js\" does not exist\n";
    EXPECT_EQ(Count(log, missing), 2) << log;
    const std::string salzburg = Between(log, "salzburg start", "salzburg end");
    EXPECT_TRUE(
        Has(salzburg, "WARN  Could not remove old model data: " + run.models + "Salzburg.*\n"))
        << salzburg;
    EXPECT_EQ(Count(salzburg, " WARN  "), 1) << salzburg;
    EXPECT_EQ(Count(salzburg, " INFO  "), 1) << salzburg; // the script's own line
    EXPECT_EQ(svtest::ReadText(run.models + "Salzburg.sqlite"), "old model");

    // Vancouver was built, imported and styled before its generation failed.
    const std::vector<std::string> info = InfoMessages(log);
    ExpectTimeLines(info, "       Create Model time: ", 1, 1);
    ExpectTimeLines(info, "       Import Data time: ", 1, 0);
    ExpectTimeLines(info, "       Townweave Generate time: ", 1, 0, false);
    ExpectTimeLines(info, "       Boston Generate time: ", 0, 1, false);
    const std::string styled = Between(log, "Create Model time", "Import Data time");
    for (const char* script : kStylization)
        EXPECT_EQ(Count(styled, std::string("JavaScript output: stylized ") + script + "\n"), 1)
            << script;
    EXPECT_EQ(Sql(run.models + "Vancouver.sqlite", "SELECT count(*) FROM DataSources;"), "11\n");
    EXPECT_TRUE(Has(log, "JavaScript output: vancouver=false\n")) << log;
    EXPECT_TRUE(Has(log, "JavaScript output: vancouver open=none\n")) << log;
    EXPECT_TRUE(Has(log, "INFO         Boston Generate time: ")) << log;
    EXPECT_TRUE(Has(log, "JavaScript output: boston open=" + run.models + "Boston.sqlite\n"))
        << log;
    const std::string& console = run.result.out;
    EXPECT_EQ(Count(console, "FAILED : Unit Test : Create Model\n"), 1) << console;
    EXPECT_EQ(Count(console, "FAILED : Unit Test : Generate Model\n"), 1) << console;
    EXPECT_EQ(Count(console, "FAILED : Unit Test : "), 2) << console;
}

} // namespace orv_unit_test_suite_steps_test
