// The test suite's LandXML entries: in this process with the model creation stood in for (what
// they ask, name, create and log), and once in the program itself run headless, where a real
// model is created in the user data folder and read back with sqlite3.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QMainWindow>
#include <QMenu>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "MenuEntry.h"
#include "TestSuite/ORVUnitTestSuite.h"
#include "svcore/Vec.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/runtime/DataArray.h"
#include "svtest/Cs2cs.h"
#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

namespace orv_unit_test_suite_landxml_test {

using apptest::App;
using orv::ORVUnitTestSuite;
using Kind = orv::UiPrompt::Kind;

// Projects two points of the WKT's own geographic system as EPSG:3068 (DHDN / Soldner Berlin)
// does according to cs2cs, to a millimetre.
void ExpectBerlinCassini(const std::wstring& wkt) {
    const auto begin = wkt.find(L"GEOGCS[");
    ASSERT_NE(begin, std::wstring::npos) << std::string(wkt.begin(), wkt.end());
    size_t end = begin + 7;
    for (int depth = 1; depth > 0 && end < wkt.size(); ++end)
        depth += wkt[end] == L'[' ? 1 : wkt[end] == L']' ? -1 : 0;
    auto transform = orv::SRSTransform::Create(wkt.substr(begin, end - begin), wkt);
    ASSERT_TRUE(transform);
    const std::vector<svtest::XY> lonLat = {{13.4, 52.5}, {13.1, 52.34}};
    std::vector<orv::Vec<2, double>> points;
    for (const auto& p : lonLat)
        points.emplace_back(p.x, p.y);
    ASSERT_TRUE(transform->Transform(orv::IDataArray<orv::Vec<2, double>>(points)));
    const auto expected = svtest::RunCs2cs("EPSG:4314", "EPSG:3068", lonLat, true, true);
    ASSERT_EQ(expected.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(points[i][0], expected[i].x, 0.001);
        EXPECT_NEAR(points[i][1], expected[i].y, 0.001);
    }
}

// A suite on the Berlin data set whose local share is a folder of the test's own; creating a
// model is recorded and answered with a stand-in document (or with none).
struct LandXmlFixture {
    struct Created {
        orv::api::NewCityModelConfig config;
        QString dataUri;
        QString credentials;
    };

    LandXmlFixture() {
        App().UserSettings()->remove(QStringLiteral("ORVUnitTestSuite"));
        App().UserSettings()->setValue(QStringLiteral("ORVUnitTestSuite/LocalRoot"),
                                       QString::fromStdString(root.path()));
        suite = std::make_unique<ORVUnitTestSuite>(nullptr, 0, 1);
        App().onNew = [this](const orv::api::NewCityModelConfig& config, const QString& uri,
                             const QString& credentials) {
            created.push_back({config, uri, credentials});
            return answer;
        };
    }
    ~LandXmlFixture() {
        App().onNew = nullptr;
        suite.reset();
        App().UserSettings()->remove(QStringLiteral("ORVUnitTestSuite"));
        App().UserSettings()->remove(QStringLiteral("UserLocaleOverride"));
    }

    svtest::TempDir root{"landxml-share"};
    svtest::ScopedPrompt prompt;
    std::unique_ptr<ORVUnitTestSuite> suite;
    std::vector<Created> created;
    orv::OrvDocument document;
    orv::OrvDocument* answer = &document;
};

// The dialog's file names the model up to its first dot; the model is created in the user
// data folder in the Berlin system, with nothing else set. Cancelling changes nothing.
TEST(ORVUnitTestSuiteLandXml, TheChosenFileNamesTheModelAndCancelChangesNothing) {
    LandXmlFixture f;
    const QString user = App().GetUserDataPath();
    svtest::LogCapture log;
    f.prompt->answerFile(Kind::OpenFile, {L"/data/survey/road.main.xml"});
    EXPECT_FALSE(f.suite->UnitTestLoadLandXMLDataWithDBConnection());
    const auto requests = f.prompt->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, Kind::OpenFile);
    EXPECT_EQ(requests[0].title, L"Select LandXML file...");
    EXPECT_EQ(requests[0].text, L"");
    EXPECT_EQ(requests[0].filter, L"");
    ASSERT_EQ(f.created.size(), 1u);
    const orv::api::NewCityModelConfig& config = f.created[0].config;
    EXPECT_EQ(config.name, L"LandXML_Test_road");
    EXPECT_EQ(config.description, L"LandXML test");
    EXPECT_EQ(config.schemaTemplateUri, L"");
    EXPECT_FALSE(config.extent.isValid());
    ExpectBerlinCassini(config.coordSys);
    EXPECT_EQ(f.created[0].dataUri, user);
    EXPECT_TRUE(f.created[0].credentials.isEmpty());
    EXPECT_EQ(ORVUnitTestSuite::ModelName, "LandXML_Test_road");
    EXPECT_EQ(ORVUnitTestSuite::ModelPath, user + "LandXML_Test_road.sqlite");

    f.prompt->answerFile(Kind::OpenFile, {});
    EXPECT_FALSE(f.suite->UnitTestLoadLandXMLDataWithDBConnection());
    EXPECT_EQ(f.created.size(), 1u);
    EXPECT_EQ(ORVUnitTestSuite::ModelName, "LandXML_Test_road");
    EXPECT_EQ(ORVUnitTestSuite::ModelPath, user + "LandXML_Test_road.sqlite");
    EXPECT_TRUE(log.entries().empty());
}

// Each fixed entry: without its file one WARN line naming the relative file and the test model
// as it was; with it, the model named after the file. A model that cannot be created is
// logged, and the paths already name it. Choosing a data set brings back its own model.
TEST(ORVUnitTestSuiteLandXml, FixedFilesCreateTheirModelOrAreReportedMissing) {
    LandXmlFixture f;
    QMainWindow window;
    f.suite->CreateTestingMenu(&window);
    const QString user = App().GetUserDataPath();
    using Slot = bool (ORVUnitTestSuite::*)();
    const struct Case {
        Slot slot;
        const char* entry;
        const char* file;
        const char* model;
    } cases[] = {
        {&ORVUnitTestSuite::UnitTestLoadLandXMLCorridor5c, "Import LandXML\\Corridor-5c.xml",
         "/LandXML/Corridor-5c.xml", "LandXML_Test_Corridor-5c"},
        {&ORVUnitTestSuite::UnitTestLoadLandXMLOlympusRoad,
         "Import LandXML\\Olympus Subdivision Road.xml", "/LandXML/Olympus Subdivision Road.xml",
         "LandXML_Test_Olympus Subdivision Road"},
        {&ORVUnitTestSuite::UnitTestLoadLandXMLParcel3A, "Import LandXML\\Parcel-3a.xml",
         "/LandXML/Civil/Parcel-3A_all.xml", "LandXML_Test_Parcel-3A_all"},
        {&ORVUnitTestSuite::UnitTestLoadLandXMLBentleyMX, "Import LandXML\\Bentley\\BentleyMX.xml",
         "/LandXML/Bentley/Bentley MX 2004 Edition Demo landxml data.xml",
         "LandXML_Test_Bentley MX 2004 Edition Demo landxml data"},
        {&ORVUnitTestSuite::UnitTestLoadLandXMLM6WiganLink,
         "Import LandXML\\M6 Wigan Link - Existing Groung.xml",
         "/LandXML/M6 Wigan Link - Existing Ground.xml",
         "LandXML_Test_M6 Wigan Link - Existing Ground"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        f.created.clear();
        const QString before = ORVUnitTestSuite::ModelName;
        {
            svtest::LogCapture log;
            EXPECT_FALSE((f.suite.get()->*c.slot)());
            EXPECT_EQ(log.warnings(), std::vector<std::string>{std::string("Could not access \"") +
                                                               c.file + "\" file."});
            ASSERT_EQ(log.entries().size(), 1u);
            EXPECT_NE(log.entries()[0].file.find("ORVUnitTestSuite"), std::string::npos);
            EXPECT_TRUE(f.created.empty());
            EXPECT_EQ(ORVUnitTestSuite::ModelName, before);
        }
        f.root.write(std::string(c.file).substr(1), "<LandXML/>\n");
        svtest::LogCapture log;
        EXPECT_FALSE((f.suite.get()->*c.slot)());
        ASSERT_EQ(f.created.size(), 1u);
        EXPECT_EQ(f.created[0].config.name, QString(c.model).toStdWString());
        EXPECT_EQ(ORVUnitTestSuite::ModelName, c.model);
        EXPECT_EQ(ORVUnitTestSuite::ModelPath, user + c.model + ".sqlite");
        // The menu entry runs the same test.
        QAction* entry = apptest::MenuEntry(f.suite->TestingMenu(), c.entry);
        ASSERT_NE(entry, nullptr);
        entry->trigger();
        EXPECT_EQ(f.created.size(), 2u);
        EXPECT_TRUE(log.entries().empty());
    }

    // No document: the ERROR line, and the paths name the model that was not made.
    f.answer = nullptr;
    {
        svtest::LogCapture log;
        EXPECT_FALSE(f.suite->UnitTestLoadLandXMLCorridor5c());
        EXPECT_EQ(log.errors(),
                  std::vector<std::string>{"There was a problem creating the model."});
        EXPECT_EQ(ORVUnitTestSuite::ModelPath, user + "LandXML_Test_Corridor-5c.sqlite");
    }

    // The numbered steps follow the LandXML model until a data set is chosen again.
    apptest::MenuEntry(f.suite->TestingMenu(), "Vancouver")->trigger();
    EXPECT_EQ(ORVUnitTestSuite::ModelName, "Vancouver");
    EXPECT_EQ(ORVUnitTestSuite::ModelPath, user + "Vancouver.sqlite");
}

// ---------------------------------------------------------------------------------------------
// The program itself

std::string Sql(const std::string& model, const std::string& query) {
    return svtest::RunProcess({"sqlite3", "-readonly", model, query},
                              svtest::ProcessOptions().QuietStderr())
        .out;
}

std::string LineAfter(const std::string& log, const std::string& prefix) {
    const auto at = log.find(prefix);
    if (at == std::string::npos)
        return std::string();
    const auto start = at + prefix.size();
    return log.substr(start, log.find('\n', start) - start);
}

// A headless run with the suite enabled (one model is made: a view costs seconds here). The
// Corridor model is created in the user data folder, empty, in the Berlin system, and becomes
// the open document; a missing file and a cancelled dialog leave it open; the same model once
// more, through the dialog, meets the existing one: the program keeps one document, so the
// open one is closed first, and creating it anew is refused.
TEST(ORVUnitTestSuiteLandXml, TheProgramCreatesAndOpensTheLandXmlModel) {
    svtest::TempDir home("landxml-home");
    svtest::TempDir share("landxml-data");
    share.write("LandXML/Corridor-5c.xml", "<LandXML/>\n");
    home.write(".config/Stratavo/Stratavo 2012.ini",
               "[General]\nShowTestingMenu=true\n\n[ORVUnitTestSuite]\nLocalRoot=" + share.path() +
                   "\n");
    home.write("data/Stratavo/Stratavo 2012/logs/usage-data-consent", "no\n");
    const std::string chosen = share.sub("LandXML/Corridor-5c.xml");
    home.write("answers.json", "{\"Select LandXML file...\": [null, \"" + chosen + "\"]}");
    home.write("landxml.js",
               "function check(ok, what) { if (!ok) throw new Error('landxml: ' + what); }\n"
               "function open() { var d = app.ActiveDocument(); return d ? d.Uri : 'none'; }\n"
               "check(testsuite.UnitTestLoadLandXMLCorridor5c() === false, 'corridor');\n"
               "print('corridor=' + open());\n"
               "check(testsuite.UnitTestLoadLandXMLOlympusRoad() === false, 'olympus');\n"
               "print('olympus=' + open());\n"
               "check(testsuite.UnitTestLoadLandXMLDataWithDBConnection() === false, 'cancel');\n"
               "print('cancel=' + open());\n"
               "check(testsuite.UnitTestLoadLandXMLDataWithDBConnection() === false, 'again');\n"
               "print('again=' + open());\n"
               "check(testsuite.UnitTestDisplayCityModel() === true, 'display');\n"
               "print('display=' + open());\n");
    const svtest::ProcessResult run = svtest::RunProcess(
        {"timeout", "-s", "KILL", "120", std::string(SV_BIN_DIR) + "/stratavo", "-script",
         home.sub("landxml.js")},
        svtest::ProcessOptions()
            .Env({"HOME=" + home.path(), "XDG_CONFIG_HOME=" + home.sub(".config"),
                  "XDG_DATA_HOME=" + home.sub("data"), "XDG_CACHE_HOME=" + home.sub("cache"),
                  "QT_QPA_PLATFORM=offscreen", "EGL_PLATFORM=surfaceless", "STRATAVO_HEADLESS=1",
                  "STRATAVO_TIMEOUT=100", "STRATAVO_PROMPTS=" + home.sub("answers.json"),
                  // The leak check at the end of a program that has drawn takes seconds; the
                  // program's own runs check its start and end for leaks.
                  "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:intercept_tls_get_addr=0"})
            .QuietStderr());
    const std::string log =
        svtest::ReadText(home.sub("data/Stratavo/Stratavo 2012/logs/Stratavo.log"));
    ASSERT_EQ(run.exitCode, 0) << log;

    const std::string model = LineAfter(log, "JavaScript output: corridor=");
    const std::string file = "/LandXML_Test_Corridor-5c.sqlite";
    ASSERT_TRUE(model.size() > file.size() &&
                model.compare(model.size() - file.size(), file.size(), file) == 0)
        << log;
    EXPECT_EQ(model.rfind(home.path() + "/", 0), 0u) << model;
    EXPECT_EQ(Sql(model, "SELECT _Name, _Description FROM City;"),
              "LandXML_Test_Corridor-5c|LandXML test\n");
    EXPECT_EQ(Sql(model, "SELECT count(*) FROM Buildings;"), "0\n");
    const std::string wkt = Sql(model, "SELECT _CoordSysWkt FROM City;");
    ExpectBerlinCassini(QString::fromStdString(wkt).trimmed().toStdWString());

    EXPECT_NE(log.find("WARN  Could not access \"/LandXML/Olympus Subdivision Road.xml\" file.\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(LineAfter(log, "JavaScript output: olympus="), model);
    EXPECT_NE(log.find("PROMPT: open-file \"Select LandXML file...\" -> cancelled"),
              std::string::npos)
        << log;
    EXPECT_EQ(LineAfter(log, "JavaScript output: cancel="), model);
    EXPECT_NE(log.find("PROMPT: open-file \"Select LandXML file...\" -> " + chosen),
              std::string::npos)
        << log;
    EXPECT_EQ(LineAfter(log, "JavaScript output: again="), "none");
    // "4. Display Model" opens the model the LandXML entry made.
    EXPECT_EQ(LineAfter(log, "JavaScript output: display="), model);
    const auto refused = log.find("ERROR There was a problem creating the model.\n");
    EXPECT_NE(refused, std::string::npos) << log;
    EXPECT_GT(refused, log.find("JavaScript output: cancel="));
    EXPECT_EQ(log.find("ERROR There", refused + 5), std::string::npos) << log;
}

} // namespace orv_unit_test_suite_landxml_test
