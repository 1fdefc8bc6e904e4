// The configurations a LandXML file gives, one per kind of element it holds.
#include "ImportModel.h"

#include "svcoreapi/Import/LandXmlSourceConfigs.h"

#include "svcore/coordsys/SRSCoordSys.h"

#include "svtest/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace land_xml_source_configs_test {

using namespace apitest;
using orv::api::LandXmlDataImportConfig;
using orv::api::LandXmlSourceConfigs;

namespace {

// Either argument may be empty and then adds nothing: File("", "") is still well-formed LandXML
// with metre units, but holds no element to import.
std::string File(const std::string& coordinateSystem, const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" "
           "version=\"1.2\"><Units><Metric linearUnit=\"meter\"/></Units>" +
           coordinateSystem + body + "</LandXML>\n";
}

// Ground stands before Design here, the reverse of the order the tests expect back, so a result in
// file order would fail.
const char* const kSurfacesAndParcels =
    "<Surfaces><Surface name=\"Ground\"/><Surface name=\"Design\" state=\"proposed\"/></Surfaces>"
    "<Parcels><Parcel name=\"Lot 1\"/></Parcels>";

class LandXmlSourceConfigsTest : public ::testing::Test {
protected:
    // The stream is a temporary that dies at the end of its statement, so the text is flushed and
    // the file closed before the path is returned. The name matters, because its stem starts the
    // configuration names: "site.xml" gives "site - Surfaces".
    std::wstring write(const std::string& text, const std::string& name = "site.xml") {
        std::ofstream(dir.sub(name), std::ios::binary) << text;
        return dir.wsub(name);
    }
    RecordingModel& model() { return ImportModel::Get().model(); }

    svtest::TempDir dir;
};

TEST_F(LandXmlSourceConfigsTest, SurfacesAndParcelsGiveTwoConfigurations) {
    // Fetching the model before the capture starts keeps whatever that logs out of the lines
    // checked below.
    model();
    LogCapture log;
    std::wstring path = write(File("", kSurfacesAndParcels));
    auto configs = LandXmlSourceConfigs(&model(), path);
    ASSERT_EQ(configs.size(), 2u);
    EXPECT_EQ(configs[0]->sourceType, LandXmlDataImportConfig::Surface);
    EXPECT_EQ(configs[0]->name, L"site - Surfaces");
    EXPECT_EQ(configs[0]->sourceIdentifiers, (std::vector<std::wstring>{L"Design", L"Ground"}));
    EXPECT_EQ(configs[1]->sourceType, LandXmlDataImportConfig::Parcel);
    EXPECT_EQ(configs[1]->name, L"site - Parcels");
    EXPECT_EQ(configs[1]->sourceIdentifiers, (std::vector<std::wstring>{L"Lot 1"}));
    // An untouched configuration supplies the default source system, so the test need not spell
    // out its code.
    LandXmlDataImportConfig fresh(&model());
    for (const auto& c : configs) {
        EXPECT_EQ(c->connectionString, path);
        EXPECT_EQ(c->srcCSCode, fresh.srcCSCode); // the file names no coordinate system
        EXPECT_FALSE(c->targetClassName.empty());
    }
    // Each captured line becomes a failure that shows its text; an empty log passes.
    for (const std::string& line : log.lines())
        ADD_FAILURE() << line;
}

TEST_F(LandXmlSourceConfigsTest, PipeNetworksGivePipesAndStructs) {
    // One PipeNetwork yields two configurations, one for its pipes and one for its structs. The
    // roadway comes last in the file but its corridor configuration comes first, so the order does
    // not follow the file.
    auto configs = LandXmlSourceConfigs(
        &model(), write(File("", "<PipeNetworks><PipeNetwork name=\"N\"><Structs><Struct "
                                 "name=\"S1\"/></Structs><Pipes><Pipe name=\"P7\"/></Pipes>"
                                 "</PipeNetwork></PipeNetworks><Roadways><Roadway name=\"R\"/>"
                                 "</Roadways>"),
                        "net.landxml"));
    ASSERT_EQ(configs.size(), 3u);
    EXPECT_EQ(configs[0]->sourceType, LandXmlDataImportConfig::Corridor);
    EXPECT_EQ(configs[0]->name, L"net - Corridors");
    EXPECT_EQ(configs[1]->sourceType, LandXmlDataImportConfig::Pipe);
    EXPECT_EQ(configs[1]->name, L"net - Pipes");
    EXPECT_EQ(configs[2]->sourceType, LandXmlDataImportConfig::Struct);
    EXPECT_EQ(configs[2]->name, L"net - Structs");
    EXPECT_EQ(configs[2]->sourceIdentifiers, (std::vector<std::wstring>{L"S1"}));
}

TEST_F(LandXmlSourceConfigsTest, CoordinateSystemOfTheFile) {
    // The expected code is read from a system created from the same EPSG number, because GetCode()
    // need not return the text passed to Create.
    auto utm = orv::SRSCoordSys::Create(L"EPSG:32632");
    ASSERT_TRUE(utm);
    auto configs = LandXmlSourceConfigs(
        &model(), write(File("<CoordinateSystem epsgCode=\"32632\"/>", kSurfacesAndParcels)));
    ASSERT_EQ(configs.size(), 2u);
    EXPECT_EQ(configs[0]->srcCSCode, utm->GetCode());
    EXPECT_EQ(configs[1]->srcCSCode, utm->GetCode());
}

TEST_F(LandXmlSourceConfigsTest, IncompatibleCoordinateSystemIsLeftOutWithAWarning) {
    model();
    LogCapture log;
    auto configs = LandXmlSourceConfigs(
        &model(), write(File("<CoordinateSystem horizontalCoordinateSystemName=\"XY-FT\"/>",
                             kSurfacesAndParcels)));
    // An unusable system costs only the system: both configurations still arrive, with the default
    // source code.
    ASSERT_EQ(configs.size(), 2u);
    LandXmlDataImportConfig fresh(&model());
    EXPECT_EQ(configs[0]->srcCSCode, fresh.srcCSCode);
    // The comparison is exact, so the warning must appear twice for the two configurations;
    // logging it once for the file would fail.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"WARN Incompatible source CS found: XY-FT",
                                                     "WARN Incompatible source CS found: XY-FT"}));
}

TEST_F(LandXmlSourceConfigsTest, FilesThatCannotBeLoadedGiveNothingSilently) {
    model();
    LogCapture log;
    EXPECT_TRUE(LandXmlSourceConfigs(&model(), dir.wsub("absent.xml")).empty());
    // The elements are left unclosed, so the XML does not parse.
    EXPECT_TRUE(LandXmlSourceConfigs(&model(), write("<LandXML><Surfaces>", "broken.xml")).empty());
    // This text is well-formed, but carries a DOCTYPE with an entity declaration.
    EXPECT_TRUE(LandXmlSourceConfigs(
                    &model(), write("<?xml version=\"1.0\"?><!DOCTYPE LandXML [<!ENTITY x \"y\">]>"
                                    "<LandXML/>",
                                    "entity.xml"))
                    .empty());
    // Here the file itself is sound and merely has nothing to import; the result is the same empty
    // list.
    EXPECT_TRUE(LandXmlSourceConfigs(&model(), write(File("", ""), "nothing.xml")).empty());
    // One capture spans all four calls, so a message from any of them fails here.
    EXPECT_TRUE(log.lines().empty());
}

} // namespace

} // namespace land_xml_source_configs_test
