// The stylization scripts of the regression runs, evaluated as the test steps evaluate them
// (in the application's script engine, in their order) on a copy of the sample city whose
// features were prepared to meet every rule, again on the styled copy, on the copy emptied and
// with no model open; the changes are read back with sqlite3, and every style they name is
// looked up in the shipped catalogues.

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <QScriptValue>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "OpenedModelDocument.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"
#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace regression_scripts_test {

using apptest::App;
namespace fs = std::filesystem;

const std::string kScripts = SV_SOURCE_DIR "/DevHelpers/RegressionTestScripts/Stylization/";
// In the order the import step runs them.
const char* const kStylization[] = {"UpdateBarrierStyles.js",  "UpdateCoverageStyles.js",
                                    "UpdatePipelineStyles.js", "UpdateRailwayStyles.js",
                                    "UpdateRoadStyles.js",     "UpdateRoofHeights.js",
                                    "UpdateTreeTransforms.js"};

using TestCity = apptest::OpenedCity;
using TestDocument = apptest::OpenedCityDocument;

std::string Sql(const std::string& model, const std::string& query) {
    return svtest::RunProcess({"sqlite3", model, query}, svtest::ProcessOptions().QuietStderr())
        .out;
}

// The model file opened as the active document for the scripts.
class OpenModel {
public:
    explicit OpenModel(const std::string& file) {
        city = std::make_shared<TestCity>();
        EXPECT_TRUE(city->OpenAt(QString::fromStdString(file).toStdWString()));
        document.city = city;
        App().active = &document;
    }
    ~OpenModel() { App().active = nullptr; }

    std::shared_ptr<TestCity> city;
    TestDocument document;
};

// Evaluates the seven scripts in order; their results, each a number or an error's text.
std::vector<std::string> RunStylization() {
    std::vector<std::string> results;
    for (const char* script : kStylization) {
        const QScriptValue value =
            App().EvaluateScriptFile(QString::fromStdString(kScripts + script));
        results.push_back(value.isError() || !value.isNumber()
                              ? "error: " + value.toString().toStdString()
                              : value.toString().toStdString());
    }
    return results;
}

// Every rule met on the sample city, with some features prepared by hand: given styles and
// values stay, the rest follow the rules.
TEST(RegressionScripts, StylizationScriptsApplyTheirRulesToTheOpenModel) {
    App();
    svtest::TempDir dir("stylization");
    const std::string model = dir.sub("City.svdb");
    fs::copy_file(std::string(SV_TILED_SAMPLE) + "/sample.svdb", model);
    dir.mkdir("City.files/styles"); // without it the model does not open
    const std::string prepared =
        Sql(model,
            "UPDATE Barriers SET _Height = NULL WHERE _ID = 1;"
            "UPDATE Barriers SET _ManualStyle = 'Fences:Custom' WHERE _ID = 2;"
            "UPDATE Coverages SET _CoverageType = CASE _ID WHEN 1 THEN 'park' WHEN 2 THEN 'lawn'"
            " WHEN 3 THEN 'meadow' WHEN 4 THEN 'parking' WHEN 5 THEN 'water' WHEN 6 THEN 'PARK'"
            " WHEN 7 THEN 'park' END WHERE _ID <= 7;"
            "UPDATE Coverages SET _ManualStyle = 'Colors:Gray40' WHERE _ID = 7;"
            "UPDATE Coverages SET _ManualStyle = '' WHERE _ID = 8;"
            "UPDATE Pipelines SET _Diameter = CASE _ID WHEN 1 THEN 0 ELSE NULL END WHERE _ID <= 2;"
            "UPDATE Railways SET _Tracks = NULL WHERE _ID = 2;"
            "UPDATE Roads SET _RoadClass = CASE _ID WHEN 1 THEN 'motorway' WHEN 2 THEN 'trunk'"
            " WHEN 3 THEN 'secondary' WHEN 4 THEN 'tertiary' ELSE NULL END WHERE _ID <= 5;"
            "UPDATE Roads SET _ManualStyle = 'Deutschland:Autobahn' WHERE _ID = 6;"
            // A flat roof with a height, a hip roof without one, a tall roof on a low gabled
            // building and a building with neither roof type nor height.
            "UPDATE Buildings SET _RoofHeight = 2.5 WHERE _ID = (SELECT min(_ID) FROM Buildings"
            " WHERE _RoofType = 'flat');"
            "UPDATE Buildings SET _RoofHeight = NULL, _Height = 20 WHERE _ID = (SELECT min(_ID)"
            " FROM Buildings WHERE _RoofType = 'hip');"
            "UPDATE Buildings SET _RoofHeight = 4, _Height = 5 WHERE _ID = (SELECT min(_ID)"
            " FROM Buildings WHERE _RoofType = 'gable');"
            "UPDATE Buildings SET _RoofType = NULL, _RoofHeight = NULL WHERE _ID = 333;"
            "UPDATE Forests SET _ModelScaleX = 2, _ModelScaleY = 2, _ModelScaleZ = 2,"
            " _ModelRotation = 45 WHERE _ID = 1;"
            "UPDATE Forests SET _TreeHeight = NULL WHERE _ID = 2;"
            "UPDATE Forests SET _ModelScaleX = 0, _ModelScaleY = 3, _ModelScaleZ = 3,"
            " _TreeHeight = 14.9 WHERE _ID = 3;"
            "SELECT 'ok';");
    ASSERT_EQ(prepared, "ok\n");

    // The roof rule and the tree rule once more, in SQL, over every feature as prepared.
    const std::string roofRule =
        "SELECT _ID, CASE WHEN _RoofType = 'flat' THEN 0.0 ELSE"
        " CASE WHEN r IS NOT NULL AND _Height > 0 AND r > _Height / 2.0 THEN _Height / 2.0"
        " ELSE r END END FROM (SELECT *, CASE WHEN (_RoofHeight IS NULL OR _RoofHeight <= 0)"
        " AND _RoofType <> '' THEN 3.0 ELSE _RoofHeight END AS r FROM Buildings) ORDER BY _ID;";
    const std::string expectedRoofs = Sql(model, roofRule);
    const std::string treeRule =
        "SELECT _ID, s, s, s, r FROM (SELECT _ID, CASE WHEN coalesce(_ModelScaleX, 0) <= 0 OR"
        " coalesce(_ModelScaleY, 0) <= 0 OR coalesce(_ModelScaleZ, 0) <= 0 THEN CASE WHEN"
        " _TreeHeight > 0 THEN round(_TreeHeight / 10.0, 2) ELSE 1.0 END ELSE _ModelScaleX END"
        " AS s, coalesce(_ModelRotation, (_ID * 137) % 360 * 1.0) AS r FROM Forests) ORDER BY _ID;";
    const std::string expectedTrees = Sql(model, treeRule);

    svtest::LogCapture log;
    std::vector<std::string> results;
    {
        OpenModel open(model);
        results = RunStylization();
    }
    // Barriers: three styled, one height; coverages: all but the styled one; pipes: 24
    // styled, two diameters; railways: two styled, one track count; roads: all but the
    // styled one; roofs: the flat roof with a height, the hip roof without one and the 15
    // roofs taller than half their building; trees: all but the fully transformed one.
    EXPECT_EQ(results, (std::vector<std::string>{"4", "359", "26", "3", "261", "17", "605"}));
    EXPECT_TRUE(log.errors().empty()) << log.errors().front();

    EXPECT_EQ(Sql(model, "SELECT _ID, _ManualStyle, _Height FROM Barriers ORDER BY _ID;"),
              "1|Fences:GardenFence|1.2\n2|Fences:Custom|1.8\n3|Fences:GardenFence|1.8\n"
              "4|Fences:GardenFence|1.8\n");
    EXPECT_EQ(Sql(model, "SELECT _ID, _ManualStyle FROM Coverages WHERE _ID <= 9 ORDER BY _ID;"),
              "1|Land_Cover:Mat_Grass_01\n2|Land_Cover:Mat_Grass_01\n3|Land_Cover:Mat_Grass_05\n"
              "4|Roadways:Mat_Asphalt\n5|Water:Mat_WaterShore\n6|Land_Cover:Mat_Ground_06\n"
              "7|Colors:Gray40\n8|Land_Cover:Mat_Ground_06\n9|Land_Cover:Mat_Ground_06\n");
    EXPECT_EQ(Sql(model, "SELECT _ManualStyle, count(*) FROM Coverages GROUP BY 1 ORDER BY 1;"),
              "Colors:Gray40|1\nLand_Cover:Mat_Grass_01|2\nLand_Cover:Mat_Grass_05|1\n"
              "Land_Cover:Mat_Ground_06|354\nRoadways:Mat_Asphalt|1\nWater:Mat_WaterShore|1\n");
    EXPECT_EQ(Sql(model, "SELECT _ManualStyle, _Diameter, count(*) FROM Pipelines GROUP BY 1, 2"
                         " ORDER BY 2;"),
              "Utilities:WaterMain|0.25|2\nUtilities:WaterMain|0.3|22\n");
    EXPECT_EQ(Sql(model, "SELECT _ID, _ManualStyle, _Tracks FROM Railways ORDER BY _ID;"),
              "1|Rail:StandardGauge|2\n2|Rail:StandardGauge|1\n");
    EXPECT_EQ(Sql(model, "SELECT _ID, _ManualStyle FROM Roads WHERE _ID <= 6 OR _ID = 61"
                         " ORDER BY _ID;"),
              "1|Deutschland:Autobahn\n2|Deutschland:Bundesstrassen\n"
              "3|Deutschland:Nebenstrassen_Klasse_03\n4|Deutschland:Nebenstrassen_Klasse_04\n"
              "5|DefaultStreetStyles:Street0\n6|Deutschland:Autobahn\n"
              "61|Deutschland:Hauptstrassen\n");
    EXPECT_EQ(Sql(model, "SELECT _ManualStyle, count(*) FROM Roads GROUP BY 1 ORDER BY 1;"),
              "DefaultStreetStyles:Street0|235\nDeutschland:Autobahn|2\n"
              "Deutschland:Bundesstrassen|1\nDeutschland:Hauptstrassen|22\n"
              "Deutschland:Nebenstrassen_Klasse_03|1\nDeutschland:Nebenstrassen_Klasse_04|1\n");
    EXPECT_EQ(Sql(model, "SELECT _ID, _RoofHeight FROM Buildings ORDER BY _ID;"), expectedRoofs);
    EXPECT_EQ(
        Sql(model,
            "SELECT _ID, _RoofType, _RoofHeight FROM Buildings WHERE _ID IN (1, 3, 5, 12, 333)"
            " ORDER BY _ID;"),
        "1|hip|3.0\n3|gable|2.5\n5|flat|0.0\n12|gable|4.95\n333||\n");
    EXPECT_EQ(Sql(model, "SELECT _ID, _ModelScaleX, _ModelScaleY, _ModelScaleZ, _ModelRotation"
                         " FROM Forests ORDER BY _ID;"),
              expectedTrees);
    EXPECT_EQ(Sql(model, "SELECT _ID, _ModelScaleX, _ModelScaleY, _ModelScaleZ, _ModelRotation"
                         " FROM Forests WHERE _ID <= 3 ORDER BY _ID;"),
              "1|2.0|2.0|2.0|45.0\n2|1.0|1.0|1.0|274.0\n3|1.49|1.49|1.49|51.0\n");

    // A second run finds nothing left to change; with the seven classes emptied, and with no
    // model open, there is nothing to do: no error, every result 0.
    const std::vector<std::string> zeros(7, "0");
    {
        OpenModel open(model);
        EXPECT_EQ(RunStylization(), zeros);
    }
    ASSERT_EQ(Sql(model, "DELETE FROM Barriers; DELETE FROM Coverages; DELETE FROM Pipelines;"
                         " DELETE FROM Railways; DELETE FROM Roads; DELETE FROM Buildings;"
                         " DELETE FROM Forests; SELECT count(*) FROM Forests;"),
              "0\n");
    {
        OpenModel open(model);
        EXPECT_EQ(RunStylization(), zeros);
    }
    EXPECT_EQ(RunStylization(), zeros);
    EXPECT_TRUE(log.errors().empty());
}

// Every style reference the scripts write ("catalogue:style") names a style of a catalogue
// listed in the shipped collection.
TEST(RegressionScripts, StylesNamedByTheScriptsAreInTheShippedCatalogues) {
    const std::string styles = std::string(SV_TOWNWEAVE_RESOURCES) + "/styles/";
    std::map<std::string, std::set<std::string>> catalogues;
    const std::string collection = svtest::ReadText(styles + "CatalogCollection.xml");
    const std::regex entry("path=\"([^\"]+)\"");
    const std::regex catalogueId("<catalog [^>]*id=\"([^\"]+)\"");
    const std::regex styleId("<style id=\"([^\"]+)\"");
    for (std::sregex_iterator it(collection.begin(), collection.end(), entry), end; it != end;
         ++it) {
        const std::string text = svtest::ReadText(styles + (*it)[1].str());
        std::smatch id;
        ASSERT_TRUE(std::regex_search(text, id, catalogueId)) << (*it)[1].str();
        std::set<std::string>& ids = catalogues[id[1].str()];
        for (std::sregex_iterator s(text.begin(), text.end(), styleId); s != end; ++s)
            ids.insert((*s)[1].str());
    }
    ASSERT_GT(catalogues.size(), 10u);
    const std::regex reference("\"([A-Za-z_0-9]+):([A-Za-z_0-9]+)\"");
    int checked = 0;
    for (const char* script : kStylization) {
        const std::string text = svtest::ReadText(kScripts + script);
        ASSERT_FALSE(text.empty()) << script;
        for (std::sregex_iterator it(text.begin(), text.end(), reference), end; it != end;
             ++it, ++checked)
            EXPECT_EQ(catalogues[(*it)[1].str()].count((*it)[2].str()), 1u)
                << script << ": " << (*it)[0].str();
    }
    EXPECT_EQ(checked, 14);
}

} // namespace regression_scripts_test
