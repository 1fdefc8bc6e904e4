// The model test steps' whole road on the synthetic data sets, in the test program's own
// application and main window, each model made, imported, generated and shown in a real
// document and view: "Run All" on Salzburg and on Vancouver, Berlin's failing imports, the
// Boston test, and "Run All" without the generation script; checked from the log, Qt's debug
// lines and the models they leave (sqlite3). The views draw, so the suite runs in a process of
// its own (the DRAWING list in CMakeLists.txt), where the application and its main window are
// made once for every case.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "StepsTestSupport.h"
#include "TestSuite/ORVUnitTestSuite.h"
#include "svcoreapi/Data/CoreApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvMainWindow.h"
#include "svscript/Engine.h"
#include "svscript/Initialize.h"
#include "svscript/ModelScripts.h"
#include "svtest/LogCapture.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileCacheRenderer.h"

namespace orv_unit_test_suite_road_test {

namespace fs = std::filesystem;
using namespace steps_test;
using orv::ORVUnitTestSuite;

enum DataSet { kSalzburg = 0, kBerlin = 1, kVancouver = 2, kBoston = 3 };

// One case's road: the models in a folder of its own, the data sets' shares in the user
// settings (the local share and the sites given), scripts stored in models allowed, and the
// working folder three levels below a copy of the regression scripts; every setting, the
// user data folder and the working folder put back afterwards, and every document closed.
class ORVUnitTestSuiteRoad : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        apptest::TestAtriumApp& app = apptest::App();
        // As the program starts them: imports map their features through scripts, and views
        // make their tile renderers through the factory.
        velm::js::Initialize();
        orv::TileCacheRenderer::RegisterContextFactory();
        if (!app.MainWindow()) {
            svtest::ScopedPrompt prompt;
            app.CreateMainWindow();
        }
        // Small: each frame a view draws while a model is shown costs its pixels.
        app.MainWindow()->resize(400, 300);
        app.MainWindow()->show();
    }

    void SetUp() override { m_previousFolder = QDir::currentPath(); }

    // Lays the road out; `sites` are the roots of "Site 1" onwards.
    void Prepare(const std::vector<std::string>& sets, const std::vector<std::string>& sites,
                 bool withGenerateScript) {
        const std::string root = DataRoot(sets).path();
        m_localRoot = root;
        QSettings* settings = app().UserSettings();
        settings->remove(QStringLiteral("ORVUnitTestSuite"));
        settings->setValue(QStringLiteral("ORVUnitTestSuite/LocalRoot"),
                           QString::fromStdString(root));
        for (size_t i = 0; i < sites.size(); ++i)
            settings->setValue(QStringLiteral("ORVUnitTestSuite/Site%1").arg(i + 1),
                               QString::fromStdString(sites[i]));
        m_previousScripts = settings->value(velm::js::ModelScripts::kSetting);
        settings->setValue(velm::js::ModelScripts::kSetting, velm::js::ModelScripts::kAlways);
        m_previousUserData = app().GetUserDataPath();
        fs::create_directories(models());
        app().SetUserDataPath(QString::fromStdString(models()));
        ASSERT_TRUE(
            QDir::setCurrent(QString::fromStdString(LayOutScripts(dir, withGenerateScript))));
    }

    void TearDown() override {
        m_suite.reset();
        {
            svtest::ScopedPrompt prompt;
            while (orv::OrvDocument* document = app().ActiveDocument())
                if (!app().CloseDocument(document)) {
                    ADD_FAILURE() << "a document stayed open";
                    break;
                }
        }
        QSettings* settings = app().UserSettings();
        settings->remove(QStringLiteral("ORVUnitTestSuite"));
        if (m_previousScripts.isValid())
            settings->setValue(velm::js::ModelScripts::kSetting, m_previousScripts);
        else
            settings->remove(velm::js::ModelScripts::kSetting);
        if (!m_previousUserData.isEmpty())
            app().SetUserDataPath(m_previousUserData);
        QDir::setCurrent(m_previousFolder);
    }

    static apptest::TestAtriumApp& app() { return apptest::App(); }

    // The suite of a data set on the local share, as the testing menu makes it (stored choices
    // of an earlier suite would win over those given).
    ORVUnitTestSuite& suite(DataSet set) {
        m_suite.reset();
        app().UserSettings()->remove(QStringLiteral("ORVUnitTestSuite/DataSet"));
        app().UserSettings()->remove(QStringLiteral("ORVUnitTestSuite/NetShare"));
        m_suite = std::make_unique<ORVUnitTestSuite>(nullptr, 0, set);
        return *m_suite;
    }

    // The user data folder, with "/".
    std::string models() const { return dir.sub("models") + "/"; }
    const std::string& localRoot() const { return m_localRoot; }

    // The open model, or "none".
    static std::string Open() {
        orv::OrvDocument* document = app().ActiveDocument();
        return document ? document->Uri().toStdString() : "none";
    }

    // The log as the program's file has it, without the time: "LEVEL message" lines.
    std::string Log() {
        std::string text;
        for (const svtest::LogEntry& entry : log.entries()) {
            const char* level = entry.level >= log4cplus::FATAL_LOG_LEVEL   ? "FATAL"
                                : entry.level >= log4cplus::ERROR_LOG_LEVEL ? "ERROR"
                                : entry.level >= log4cplus::WARN_LOG_LEVEL  ? "WARN "
                                : entry.level >= log4cplus::INFO_LOG_LEVEL  ? "INFO "
                                                                            : "DEBUG";
            text += std::string(level) + " " + entry.message + "\n";
        }
        return text;
    }
    std::vector<std::string> Info() { return log.messages(log4cplus::INFO_LOG_LEVEL); }

    svtest::TempDir dir{"steps-road"};
    svtest::LogCapture log{log4cplus::INFO_LOG_LEVEL};
    DebugLines debug;

private:
    std::unique_ptr<ORVUnitTestSuite> m_suite;
    std::string m_localRoot;
    QString m_previousFolder;
    QString m_previousUserData;
    QVariant m_previousScripts;
};

// A model the Boston test made: its own tile size, buildings, railways when `railways`, and
// tiles.
void ExpectBostonModel(const std::string& model, bool railways) {
    SCOPED_TRACE(model);
    EXPECT_EQ(Sql(model, "SELECT _MaxTileSize FROM City;"), "125.0\n");
    EXPECT_NE(Sql(model, "SELECT count(*) FROM Buildings;"), "0\n");
    EXPECT_EQ(Sql(model, "SELECT count(*) FROM Railways;") != "0\n", railways);
    EXPECT_GT(SffFiles(model.substr(0, model.size() - 7) + ".files/TileCache"), 0);
}

// The two Boston cases, the cheapest, come first: the first case of a process also pays for the
// process's first view (the graphics device and its effects), and the suite's cases are dealt
// to the two drawing runs in turn, so that each run starts with one of them.

// The Boston test fails once a vector file of the data set is missing, after its imports and
// its generation, its model left open; the model goes to the user data folder as it is when
// the net share changes.
TEST_F(ORVUnitTestSuiteRoad, BostonTestFailsWithoutRailways) {
    const std::string broken = CopyOfDataSet(dir, "Boston", {"/Boston/Rail/TRAINS_ARC.shp"});
    ASSERT_NO_FATAL_FAILURE(Prepare({"Boston"}, {std::string(), broken}, true));
    ORVUnitTestSuite& steps = suite(kBoston);
    auto* core = orv::api::CoreApplication::Instance();
    ASSERT_NE(core, nullptr);
    core->setUserDataFolder(QString::fromStdString(models() + "/broken").toStdWString().c_str());
    steps.SetNetShareIndex(2);
    EXPECT_FALSE(steps.UnitTestRunAll());
    const std::string model = models() + "broken/Boston.sqlite";
    EXPECT_EQ(Open(), model);

    const std::string log = Log();
    EXPECT_EQ(Count(log, "INFO  Import land use...\n"), 1);
    const std::vector<std::string> info = Info();
    ExpectTimeLines(info, "       Create Model time: ", 0, 1);
    ExpectTimeLines(info, "       Boston Generate time: ", 0, 1);
    ExpectBostonModel(model, false);
}

// "1. Create Model" refuses Boston silently; "Run All" runs the Boston test, which leaves its
// open model alone when run again.
TEST_F(ORVUnitTestSuiteRoad, BostonTestBuildsAndLeavesItsOpenModelAlone) {
    ASSERT_NO_FATAL_FAILURE(Prepare({"Boston"}, {}, true));
    ORVUnitTestSuite& steps = suite(kBoston);
    // Nothing logged.
    const size_t before = log.entries().size();
    EXPECT_FALSE(steps.UnitTestCreateCityModel());
    EXPECT_EQ(log.entries().size(), before) << Log();

    EXPECT_TRUE(steps.UnitTestRunAll());
    const std::string model = models() + "Boston.sqlite";
    EXPECT_EQ(Open(), model);
    EXPECT_FALSE(steps.UnitTestCreateBoston());
    EXPECT_EQ(Open(), model);

    const std::string log = Log();
    EXPECT_EQ(Count(log, "WARN  Could not remove old db files: " + models() + "Boston.*\n"), 1)
        << log;
    EXPECT_EQ(Count(log, "INFO  Import land use...\n"), 1);
    const std::vector<std::string> info = Info();
    ExpectTimeLines(info, "       Create Model time: ", 0, 1);
    ExpectTimeLines(info, "       Boston Generate time: ", 0, 1);
    ExpectBostonModel(model, true);
}

// "Run All" on Salzburg builds the model, imports its data sets, runs each of the seven
// stylization scripts once after the import, generates the tiles and leaves the model open, the
// local share published to the scripts.
TEST_F(ORVUnitTestSuiteRoad, RunAllBuildsStylesGeneratesAndShowsSalzburg) {
    ASSERT_NO_FATAL_FAILURE(Prepare({"Salzburg"}, {}, true));
    EXPECT_TRUE(suite(kSalzburg).UnitTestRunAll());
    const std::string salzburg = models() + "Salzburg.sqlite";
    EXPECT_EQ(Open(), salzburg);
    velm::js::Engine* engine = app().ScriptEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->globalObject().property(QStringLiteral("NetSharePath")).toString(),
              QString::fromStdString(localRoot()));
    const std::string log = Log();
    EXPECT_GT(SffFiles(models() + "Salzburg.files/TileCache"), 0);
    const std::string styled = Between(log, "Create Model time", "Import Data time");
    for (const char* script : kStylization)
        EXPECT_EQ(Count(styled, std::string("JavaScript output: stylized ") + script + "\n"), 1)
            << script;
    // One data-source record per configuration: the terrain, each image and the seven layers.
    EXPECT_EQ(Sql(salzburg, "SELECT count(*) - (SELECT count(*) FROM DataSources WHERE "
                            "_TargetClassName = 'TerrainTextures') FROM DataSources;"),
              "8\n");
    EXPECT_NE(Sql(salzburg, "SELECT count(*) FROM Buildings;"), "0\n");
    const std::vector<std::string> info = Info();
    ExpectTimeLines(info, "       Create Model time: ", 1, 0);
    ExpectTimeLines(info, "       Import Data time: ", 1, 0);
    ExpectTimeLines(info, "       Townweave Generate time: ", 1, 0);
    EXPECT_TRUE(debug.Lines().empty());
}

// Vancouver likewise, from the folder its own import program reads: made, filled (the same
// records as when its generation fails, below), generated and open.
TEST_F(ORVUnitTestSuiteRoad, RunAllBuildsGeneratesAndShowsVancouver) {
    ASSERT_NO_FATAL_FAILURE(Prepare({"Vancouver"}, {}, true));
    EXPECT_TRUE(suite(kVancouver).UnitTestRunAll());
    const std::string vancouver = models() + "Vancouver.sqlite";
    EXPECT_EQ(Open(), vancouver);
    EXPECT_EQ(Sql(vancouver, "SELECT count(*) FROM DataSources;"), "11\n");
    EXPECT_GT(SffFiles(models() + "Vancouver.files/TileCache"), 0);
    const std::vector<std::string> info = Info();
    ExpectTimeLines(info, "       Create Model time: ", 1, 0);
    ExpectTimeLines(info, "       Import Data time: ", 1, 0);
    ExpectTimeLines(info, "       Townweave Generate time: ", 1, 0);
    EXPECT_TRUE(debug.Lines().empty());
}

// Berlin's import fails (its aerial images and streets cannot be read here) with and without
// the unreadable placeholders, runs no stylization script and leaves no model open.
TEST_F(ORVUnitTestSuiteRoad, BerlinImportFailsWithAndWithoutItsPlaceholders) {
    const std::string berlin =
        CopyOfDataSet(dir, "Berlin",
                      {"/Berlin/AerialImage/2_DOP_1.ecw", "/Berlin/AerialImage/2_DOP_2.ecw",
                       "/Berlin/Streets/Deutschland_UTM_ETRS89.sdf"});
    ASSERT_NO_FATAL_FAILURE(Prepare({"Berlin"}, {berlin}, true));
    ORVUnitTestSuite& steps = suite(kBerlin);
    EXPECT_TRUE(steps.UnitTestCreateCityModel());
    EXPECT_FALSE(steps.UnitTestImportData());
    EXPECT_EQ(Open(), "none");
    steps.SetNetShareIndex(1);
    EXPECT_FALSE(steps.UnitTestImportData());
    const std::string log = Log();
    EXPECT_EQ(Count(log, "       Import Data time: "), 2) << log;
    EXPECT_FALSE(Has(log, "stylized")) << log;
    const std::vector<std::string> info = Info();
    ExpectTimeLines(info, "       Create Model time: ", 1, 0);
    ExpectTimeLines(info, "       Import Data time: ", 2, 0);
}

// Without "GenerateCity.js" Vancouver is built, imported and styled, then the generation step
// fails after logging its time and "Run All" stops before showing the model.
TEST_F(ORVUnitTestSuiteRoad, WithoutTheGenerationScriptRunAllStopsAfterLoggingItsTime) {
    ASSERT_NO_FATAL_FAILURE(Prepare({"Vancouver"}, {}, false));
    EXPECT_FALSE(suite(kVancouver).UnitTestRunAll());
    EXPECT_EQ(Open(), "none");
    const std::string log = Log();
    EXPECT_EQ(Count(log, "WARN  The test script \"../../../DevHelpers/RegressionTestScripts/"
                         "GenerateCity.js\" does not exist\n"),
              1)
        << log;
    const std::vector<std::string> info = Info();
    ExpectTimeLines(info, "       Create Model time: ", 1, 0);
    ExpectTimeLines(info, "       Import Data time: ", 1, 0);
    ExpectTimeLines(info, "       Townweave Generate time: ", 1, 0, false);
    const std::string styled = Between(log, "Create Model time", "Import Data time");
    for (const char* script : kStylization)
        EXPECT_EQ(Count(styled, std::string("JavaScript output: stylized ") + script + "\n"), 1)
            << script;
    EXPECT_EQ(Sql(models() + "Vancouver.sqlite", "SELECT count(*) FROM DataSources;"), "11\n");
    EXPECT_EQ(debug.Lines(), std::vector<std::string>{"FAILED : Unit Test : Generate Model"});
}

} // namespace orv_unit_test_suite_road_test
