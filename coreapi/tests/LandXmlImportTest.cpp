// The LandXML importer: surfaces as terrain surfaces with TIN files, pipes and structures of a
// pipe network, and the failures reported per element.
#include "ImportRun.h"

#include "svcoreapi/Import/LandXmlDataImportConfig.h"

#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "svcore/wexception.h"
#include "svdata/CityObject.h"
#include "svdata/Terrain.h"

#include "svtest/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace apitest;
using orv::api::LandXmlDataImportConfig;

namespace {

std::string Document(const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" "
           "version=\"1.2\"><Units><Metric linearUnit=\"meter\"/></Units>" +
           body + "</LandXML>\n";
}

// Northing first, as LandXML stores points.
const char* const kSurfaces = R"(
<Surfaces>
  <Surface name="EG" desc="Existing ground"><Definition surfType="TIN"><Pnts>
    <P id="1">5000100 500200 5</P><P id="2">5000100 500210 6</P>
    <P id="3">5000110 500210 7</P><P id="4">5000110 500200</P></Pnts>
    <Faces><F>1 2 3</F><F>1 3 4</F></Faces></Definition></Surface>
  <Surface name="a/../../b"><Definition surfType="TIN"><Pnts>
    <P id="1">5000000 500000 1</P><P id="2">5000000 500010 1</P><P id="3">5000010 500000 1</P>
    </Pnts><Faces><F>1 2 3</F></Faces></Definition></Surface>
</Surfaces>)";

const char* const kNetwork = R"(
<PipeNetworks><PipeNetwork name="Storm"><Structs>
  <Struct name="S1" elevRim="105.5" elevSump="100.5"><Center>5000000 500000</Center>
    <CircStruct diameter="1200"/><Invert elev="101" refPipe="P7"/>
    <Invert elev="101" refPipe="C1"/></Struct>
  <Struct name="S2" elevRim="104"><Center>5000050 500000 103</Center>
    <CircStruct diameter="1000"/><Invert elev="100.5" refPipe="P7"/>
    <Invert elev="100" refPipe="C1"/></Struct>
</Structs><Pipes>
  <Pipe name="P7" refStart="S1" refEnd="S2"><CircPipe diameter="600"/></Pipe>
  <Pipe name="P8" refStart="SX" refEnd="S2"><CircPipe diameter="600"/></Pipe>
  <Pipe name="P9" refStart="SX" refEnd="SY"><CircPipe diameter="600"/></Pipe>
  <Pipe name="U1" refStart="S1" refEnd="S2"/>
  <Pipe name="C1" refStart="S1" refEnd="S2"><Channel height="1500" widthTop="3000" widthBottom="2000"/></Pipe>
</Pipes></PipeNetwork></PipeNetworks>)";

struct Row {
    std::wstring external, name, file;
    std::int64_t triangles = 0;
    double elevationOffset = 0;
    std::vector<unsigned char> geometry;
};

class LandXmlImportTest : public ::testing::Test {
protected:
    std::wstring Write(const std::string& body) {
        svtest::WriteText(fresh.path("site.xml"), Document(body));
        return fresh.wpath("site.xml");
    }
    void Configure(LandXmlDataImportConfig& config, int kind, const wchar_t* target,
                   std::vector<std::wstring> names) {
        config.connectionString = fresh.wpath("site.xml");
        config.sourceType = kind;
        config.sourceIdentifiers = std::move(names);
        config.targetClassName = target;
        config.srcCSCode = L"UTM84-32N";
        config.name = L"site";
    }
    std::vector<Row> Rows(const wchar_t* cls) {
        std::vector<Row> out;
        orv::CityObject o(fresh.db(), cls);
        o.querySequential();
        while (o.readNext()) {
            Row r;
            r.external = o.getExternalID();
            r.name = o.getStringValue(orv::DatabaseObject::_Name);
            if (o.hasProperty(orv::TerrainSurface::_SurfaceFile)) {
                r.file = o.getStringValue(orv::TerrainSurface::_SurfaceFile);
                r.triangles = o.getInt64Value(orv::TerrainSurface::_NumberOfTriangles);
            }
            r.elevationOffset = o.getElevationOffset();
            r.geometry = o.getGeometry();
            out.push_back(r);
        }
        o.endQuery();
        return out;
    }

    FreshModel fresh;
    InstalledUpdater updater;
};

} // namespace

TEST_F(LandXmlImportTest, SurfacesBecomeTinFiles) {
    Write(kSurfaces);
    LandXmlDataImportConfig config(fresh.model.get());
    Configure(config, LandXmlDataImportConfig::Surface, orv::TerrainSurface::ClassName(),
              {L"EG", L"Missing", L"a/../../b"});
    svtest::LogCapture log;
    ASSERT_TRUE(config.import(nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(log.errors().empty());
    EXPECT_TRUE(log.warnings().empty());
    const std::vector<Row> rows = Rows(orv::TerrainSurface::ClassName());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].external, L"EG");
    EXPECT_EQ(rows[0].name, L"EG");
    EXPECT_EQ(rows[0].triangles, 2);
    EXPECT_EQ(rows[0].file, std::wstring(config.getResourcePath()) + L"EG.qivl");
    EXPECT_EQ(rows[1].triangles, 1);
    // A name from the file stays one file name inside the resource folder.
    EXPECT_EQ(rows[1].file, std::wstring(config.getResourcePath()) + L"a_.._.._b.qivl");
    const std::string folder = orv::W2A_SLOW(config.getAbsResourcePath());
    EXPECT_TRUE(std::filesystem::exists(folder + "a_.._.._b.qivl"));

    const std::string info =
        svtest::RunProcess({"ogrinfo", "-ro", "-al", "-fid", "0", folder + "EG.qivl"}).out;
    // Easting first, and a point without elevation at 0.
    EXPECT_NE(info.find("POLYGON Z ((500200 5000100 5,500210 5000100 6,500210 5000110 7,"),
              std::string::npos)
        << info;
    const std::string second =
        svtest::RunProcess({"ogrinfo", "-ro", "-al", "-fid", "1", folder + "EG.qivl"}).out;
    EXPECT_NE(second.find("500200 5000110 0"), std::string::npos) << second;
}

TEST_F(LandXmlImportTest, StructuresAndPipes) {
    Write(kNetwork);
    LandXmlDataImportConfig structs(fresh.model.get());
    Configure(structs, LandXmlDataImportConfig::Struct, orv::PipeConnector::ClassName(),
              {L"S1", L"S2"});
    ASSERT_TRUE(structs.import(nullptr, nullptr, nullptr, nullptr));
    const std::vector<Row> connectors = Rows(orv::PipeConnector::ClassName());
    ASSERT_EQ(connectors.size(), 2u);
    EXPECT_EQ(connectors[0].external, L"S1_S1");
    EXPECT_EQ(connectors[0].elevationOffset, -5.0);
    EXPECT_EQ(connectors[1].external, L"S2_S2");

    LandXmlDataImportConfig pipes(fresh.model.get());
    Configure(pipes, LandXmlDataImportConfig::Pipe, orv::Pipeline::ClassName(),
              {L"P7", L"P8", L"P9", L"U1", L"C1"});
    svtest::LogCapture log;
    ASSERT_TRUE(pipes.import(nullptr, nullptr, nullptr, nullptr));
    const std::vector<Row> lines = Rows(orv::Pipeline::ClassName());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].external, L"P7_P7");
    // A channel's sizes: its height, and the larger of its widths, from millimetres.
    EXPECT_EQ(lines[1].external, L"C1_C1");
    orv::CityObject channel(fresh.db(), orv::Pipeline::ClassName());
    FdoPtr<FdoFilter> c1(orv::CityObject::CreateFilterByDataSourceID(pipes.guid));
    channel.querySequential(c1.p);
    ASSERT_TRUE(channel.readNext() && channel.readNext());
    EXPECT_DOUBLE_EQ(channel.getDoubleValue(orv::CityFeature::_ModelScaleX), 1.5);
    EXPECT_DOUBLE_EQ(channel.getDoubleValue(orv::CityFeature::_ModelScaleY), 3.0);
    channel.endQuery();
    EXPECT_EQ(log.errors(),
              (std::vector<std::string>{
                  "Failed to import element 'P8'. Reason: Couldn't insert pipe P8 into the model.",
                  "Failed to import element 'P9'. Reason: Could not find referenced structs. "
                  "Failed to import pipe..",
                  "Failed to import element 'U1'. Reason: Unsupported pipe type found in pipe "
                  "element U1."}));
}

TEST_F(LandXmlImportTest, LargeSurfaceImportsWhole) {
    // 101 x 100 points, 19 800 faces.
    std::string body = "<Surfaces><Surface name=\"Big\"><Definition surfType=\"TIN\"><Pnts>";
    const int nx = 101, ny = 100;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            body += "<P id=\"" + std::to_string(j * nx + i + 1) + "\">" +
                    std::to_string(5000000 + j) + " " + std::to_string(500000 + i) + " " +
                    std::to_string((i * j) % 17) + "</P>";
    body += "</Pnts><Faces>";
    for (int j = 0; j + 1 < ny; ++j)
        for (int i = 0; i + 1 < nx; ++i) {
            const int a = j * nx + i + 1;
            body += "<F>" + std::to_string(a) + " " + std::to_string(a + 1) + " " +
                    std::to_string(a + nx + 1) + "</F><F>" + std::to_string(a) + " " +
                    std::to_string(a + nx + 1) + " " + std::to_string(a + nx) + "</F>";
        }
    body += "</Faces></Definition></Surface></Surfaces>";
    Write(body);
    LandXmlDataImportConfig config(fresh.model.get());
    Configure(config, LandXmlDataImportConfig::Surface, orv::TerrainSurface::ClassName(), {L"Big"});
    ASSERT_TRUE(config.import(nullptr, nullptr, nullptr, nullptr));
    const std::vector<Row> rows = Rows(orv::TerrainSurface::ClassName());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].triangles, 19800);
    const std::string info =
        svtest::RunProcess({"ogrinfo", "-ro", "-al", "-so",
                            orv::W2A_SLOW(config.getAbsResourcePath()) + "Big.qivl"})
            .out;
    EXPECT_NE(info.find("Feature Count: 19800"), std::string::npos) << info;
}

TEST_F(LandXmlImportTest, UnreadableFileChangesNothing) {
    svtest::WriteText(fresh.path("site.xml"), "<LandXML><Surfaces>");
    LandXmlDataImportConfig config(fresh.model.get());
    Configure(config, LandXmlDataImportConfig::Surface, orv::TerrainSurface::ClassName(), {L"EG"});
    config.save();
    const std::string before = fresh.dump();
    EXPECT_THROW(config.import(nullptr, nullptr, nullptr, nullptr), orv::wexception);
    EXPECT_EQ(fresh.dump(), before);
    EXPECT_EQ(updater.updater->resumes.load(), updater.updater->pauses.load());
}
