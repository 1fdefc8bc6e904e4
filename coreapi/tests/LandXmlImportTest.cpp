// The LandXML importer: surfaces as terrain surfaces with TIN files, pipes and structures of a
// pipe network, and the failures reported per element.
#include "ImportRun.h"

#include "svcoreapi/Import/LandXmlDataImportConfig.h"

#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/Progress.h"
#include "svcore/text/wexception.h"
#include "svdata/CityObject.h"
#include "svdata/Terrain.h"

#include "svtest/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <set>

#include <cmath>
#include <filesystem>

namespace land_xml_import_test {

using namespace apitest;
using orv::api::LandXmlDataImportConfig;

namespace {

// The default units of the test documents: lengths in metres. Pipe and structure sizes under it
// are read as millimetres, so a channel height of 1500 is stored as 1.5.
const char* const kMetric = "<Metric linearUnit=\"meter\"/>";

// Puts the units and the given elements inside a LandXML 1.2 root. The body goes in unchecked,
// which lets a test pass an unclosed element to get a malformed document.
std::string Document(const std::string& body, const std::string& units = kMetric) {
    return "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" "
           "version=\"1.2\"><Units>" +
           units + "</Units>" + body + "</LandXML>\n";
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

// Each pipe takes another path through the importer. P7 has both structures and a circular shape,
// P8 names one structure that does not exist, P9 names two, U1 has no shape element, and C1 is an
// open channel. S1 has a sump elevation, 5 below its rim; S2 has none.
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

// Corridors: R1 names an alignment that exists and one that does not; R2 lacks the reference
// attribute; R3 names an alignment without coordinate geometry.
const char* const kRoadways = R"(
<Alignments>
  <Alignment name="A" desc="Main street" length="228.54" staStart="0"><CoordGeom>
    <Line><Start>5000000 500000</Start><End>5000000 500100</End></Line>
    <Curve rot="ccw" radius="50"><Start>5000000 500100</Start><Center>5000050 500100</Center>
      <End>5000050 500150</End></Curve>
    <Line><Start>5000050 500150</Start><End>5000100 500150 12.5</End></Line>
  </CoordGeom></Alignment>
  <Alignment name="NoGeom" length="0" staStart="0"/>
</Alignments>
<Roadways>
  <Roadway name="R1" alignmentRefs="A Absent"/>
  <Roadway name="R2" desc="no references"/>
  <Roadway name="R3" alignmentRefs="NoGeom"/>
</Roadways>)";

// Parcels: a rectangle; a block whose two lots are written instead of its own outline, one
// of them an open triangle under Exterior and one a half disc; a parcel without geometry;
// and one whose geometry is a single line, which bounds no area.
const char* const kParcels = R"(
<Parcels>
  <Parcel name="Lot1" area="200"><CoordGeom>
    <Line><Start>5000000 500000</Start><End>5000000 500020</End></Line>
    <Line><Start>5000000 500020</Start><End>5000010 500020</End></Line>
    <Line><Start>5000010 500020</Start><End>5000010 500000</End></Line>
    <Line><Start>5000010 500000</Start><End>5000000 500000</End></Line>
  </CoordGeom></Parcel>
  <Parcel name="Block"><CoordGeom>
    <Line><Start>5000100 500000</Start><End>5000100 500500</End></Line>
    <Line><Start>5000100 500500</Start><End>5000600 500500</End></Line>
  </CoordGeom><Parcels>
    <Parcel name="Lot2"><Exterior><CoordGeom>
      <Line><Start>5000100 500100</Start><End>5000100 500110</End></Line>
      <Line><Start>5000100 500110</Start><End>5000110 500110</End></Line>
    </CoordGeom></Exterior></Parcel>
    <Parcel name="Lot3"><CoordGeom>
      <Line><Start>5000200 500100</Start><End>5000200 500120</End></Line>
      <Curve rot="ccw" radius="10"><Start>5000200 500120</Start><Center>5000200 500110</Center>
        <End>5000200 500100</End></Curve>
    </CoordGeom></Parcel>
  </Parcels></Parcel>
  <Parcel name="Empty"/>
  <Parcel name="Sliver"><CoordGeom>
    <Line><Start>5000300 500000</Start><End>5000300 500050</End></Line>
  </CoordGeom></Parcel>
</Parcels>)";

// Decodes a stored geometry into its vertices in stored order, so a test can address single points
// by index. The third coordinate is the elevation.
std::vector<orv::Vec3d> Points(const std::vector<unsigned char>& fgf) {
    orv::GeometryBuffer g(8);
    g.LoadFromAgf(fgf.data(), static_cast<unsigned>(fgf.size()));
    std::vector<orv::Vec3d> points;
    for (int i = 0; i < g.point_count(); ++i)
        points.push_back(g.GetPoint(i));
    return points;
}

// Twice the signed area of a ring, by the shoelace formula.
double RingArea(const std::vector<orv::Vec3d>& ring) {
    // The loop adds one term per pair of neighbours and no term from the last point back to the
    // first, so the ring must repeat its first point at the end. Subtracting 500000 and 5000000
    // keeps the products small: the raw ones are near 2.5e12, where neighbouring doubles are about
    // 0.0005 apart, and the result would lose digits. An empty ring gives 0, as the bound is
    // written without a subtraction.
    double twice = 0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i)
        twice += (ring[i][0] - 500000) * (ring[i + 1][1] - 5000000) -
                 (ring[i + 1][0] - 500000) * (ring[i][1] - 5000000);
    // The absolute value makes the result the same for both directions of the ring. For Lot1, 20
    // by 10, the sum is 400 in size and the function returns 200.
    return std::abs(twice) / 2;
}

// Interrupts the LandXML element loop as a progress window would, at the first warning.
class InterruptOnWarning : public log4cplus::Appender {
public:
    // Keeps a reference only, so the progress object must outlive this appender's time on the
    // logger.
    explicit InterruptOnWarning(orv::Progress& root) : m_root(root) {}
    // log4cplus requires this call in the destructor of the concrete appender: it calls the
    // virtual close(), which the base class destructor could no longer dispatch to this class.
    ~InterruptOnWarning() override { destructorImpl(); }
    void close() override {}

protected:
    // Runs inside the logging call that emits the warning, so the interruption is set before the
    // importer moves on to its next element. The level is tested first, so the progress lock is
    // taken for warnings alone. If the lock is not obtained nothing is interrupted, and there is
    // nothing to unlock.
    void append(const log4cplus::spi::InternalLoggingEvent& event) override {
        if (event.getLogLevel() != log4cplus::WARN_LOG_LEVEL || !orv::Progress::LockProgressInfo())
            return;
        interrupt(m_root);
        orv::Progress::UnlockProgressInfo();
    }

private:
    // Searches the tree below the node depth first and interrupts the steps with this exact
    // description; the node passed in is not compared itself. The text must match the importer's
    // own step title, or the search finds nothing and the import runs to its end. The caller holds
    // the progress lock during the walk.
    void interrupt(const orv::Progress& node) {
        for (orv::Progress* child : node.children()) {
            if (child->description() == L"Importing LandXML data...")
                child->interrupt();
            interrupt(*child);
        }
    }
    orv::Progress& m_root;
};

// One record type for all target classes of these tests. Members whose property the class lacks
// keep their defaults: an empty text or a zero triangle count.
struct Row {
    std::wstring external, name, file;
    std::wstring description, style;
    std::int64_t triangles = 0;
    double elevationOffset = 0;
    std::vector<unsigned char> geometry;
};

class LandXmlImportTest : public ::testing::Test {
protected:
    // Always writes the same file, the one Configure points to, so a second call replaces the
    // document of the first. It has to run before the import.
    std::wstring Write(const std::string& body, const std::string& units = kMetric) {
        svtest::WriteText(fresh.path("site.xml"), Document(body, units));
        return fresh.wpath("site.xml");
    }
    // The kind selects which LandXML elements are read, and the names select which of them are
    // wanted. The source system is the one the model was created with, so coordinates arrive
    // unchanged apart from the swapped axes, and tests can compare them with the numbers in the
    // document.
    void Configure(LandXmlDataImportConfig& config, int kind, const wchar_t* target,
                   std::vector<std::wstring> names) {
        config.connectionString = fresh.wpath("site.xml");
        config.sourceType = kind;
        config.sourceIdentifiers = std::move(names);
        config.targetClassName = target;
        config.srcCSCode = L"UTM84-32N";
        config.name = L"site";
    }
    // Reads the whole class, whatever source its rows came from. Tests address the result by index
    // and so count on the rows coming back in the order they were imported.
    std::vector<Row> Rows(const wchar_t* cls) {
        std::vector<Row> out;
        orv::CityObject o(fresh.db(), cls);
        o.querySequential();
        while (o.readNext()) {
            Row r;
            r.external = o.getExternalID();
            r.name = o.getStringValue(orv::DatabaseObject::_Name);
            // The property is asked for first because this reader also serves classes such as
            // Roads, which need not have a surface file. The triangle count is read under the same
            // condition.
            if (o.hasProperty(orv::TerrainSurface::_SurfaceFile)) {
                r.file = o.getStringValue(orv::TerrainSurface::_SurfaceFile);
                r.triangles = o.getInt64Value(orv::TerrainSurface::_NumberOfTriangles);
            }
            if (o.hasProperty(orv::DatabaseObject::_Description))
                r.description = o.getStringValue(orv::DatabaseObject::_Description);
            if (o.hasProperty(orv::CityFeature::_ManualStyle))
                r.style = o.getStringValue(orv::CityFeature::_ManualStyle);
            r.elevationOffset = o.getElevationOffset();
            r.geometry = o.getGeometry();
            out.push_back(r);
        }
        // Closes the running query before the object goes out of scope; the rows were copied out
        // above.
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
    // "Missing" is not in the document. A name that is not found is passed over without an error
    // or a warning and adds no row, which is why two rows are expected for three names.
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

    // GDAL's ogrinfo reads the TIN file as an independent check of what was written. Feature 0 is
    // the face 1 2 3: point 1 is stored as "5000100 500200 5" and must come out as "500200 5000100
    // 5".
    const std::string info =
        svtest::RunProcess({"ogrinfo", "-ro", "-al", "-fid", "0", folder + "EG.qivl"}).out;
    // Easting first, and a point without elevation at 0.
    EXPECT_NE(info.find("POLYGON Z ((500200 5000100 5,500210 5000100 6,500210 5000110 7,"),
              std::string::npos)
        << info;
    const std::string second =
        svtest::RunProcess({"ogrinfo", "-ro", "-al", "-fid", "1", folder + "EG.qivl"}).out;
    // Point 4 is the one without an elevation, and of the two faces only the second, 1 3 4, uses
    // it, so its default height shows in feature 1.
    EXPECT_NE(second.find("500200 5000110 0"), std::string::npos) << second;
}

// Names that make one safe file name, long names alike in their first 120 characters and a
// name whose characters take four bytes each: every surface keeps a file of its own, within the
// 255 bytes a file name takes, and its record keeps the real name.
TEST_F(LandXmlImportTest, SurfaceNamesThatMakeOneFileNameGetFilesOfTheirOwn) {
    // 100 characters of four bytes make 400 bytes. A limit counted in characters could let this
    // name through although it exceeds the 255 bytes.
    std::string emoji;
    for (int i = 0; i < 100; ++i)
        emoji += "\xF0\x9F\x8C\x8D"; // U+1F30D
    // With a digit appended, the two long names have 126 characters and differ in the last one
    // alone, so plain truncation would give both the same file.
    const std::string longName(125, 'x');
    // The first three names all turn into "a_b" once the slash and the colon are replaced. The
    // test needs "a/b" in front, since the last check expects the first of them to get the plain
    // file name.
    const std::vector<std::string> names = {"a/b",          "a_b",          "a:b",
                                            longName + "1", longName + "2", emoji};
    std::string body = "<Surfaces>";
    // The elevation marks the owner of a file: surface k lies flat at k + 10, so "a/b" is at 10
    // and the emoji name at 15. If two surfaces wrote to one file, the later search for that
    // height would fail for one of them.
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string z = std::to_string(k + 10);
        body += "<Surface name=\"" + names[k] +
                "\"><Definition surfType=\"TIN\"><Pnts><P id=\"1\">5000000 500000 " + z +
                "</P><P id=\"2\">5000000 500010 " + z + "</P><P id=\"3\">5000010 500000 " + z +
                "</P></Pnts><Faces><F>1 2 3</F></Faces></Definition></Surface>";
    }
    Write(body + "</Surfaces>");
    std::vector<std::wstring> wide;
    for (const std::string& n : names)
        wide.push_back(orv::A2W_SLOW(n));
    LandXmlDataImportConfig config(fresh.model.get());
    Configure(config, LandXmlDataImportConfig::Surface, orv::TerrainSurface::ClassName(), wide);
    svtest::LogCapture log;
    ASSERT_TRUE(config.import(nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(log.errors().empty());
    const std::vector<Row> rows = Rows(orv::TerrainSurface::ClassName());
    ASSERT_EQ(rows.size(), names.size());
    std::set<std::wstring> files;
    const std::wstring prefix = config.getResourcePath();
    for (const Row& row : rows) {
        // The row is traced to its surface by its stored name. If the name was altered, find
        // returns the end, k equals the number of names, and the assertion below stops the test
        // before names[k] is read out of range.
        const auto k = std::size_t(std::find(wide.begin(), wide.end(), row.name) - wide.begin());
        ASSERT_LT(k, names.size());
        SCOPED_TRACE(names[k]);
        EXPECT_EQ(row.external, wide[k]);
        files.insert(row.file);
        // The stored path must start with the resource folder; what follows is taken as the file
        // name and must contain no further slash.
        ASSERT_EQ(row.file.compare(0, prefix.size(), prefix), 0);
        const std::string file = orv::W2A_SLOW(row.file.substr(prefix.size()));
        // Measured on the narrow string, so this counts bytes and not characters, as file systems
        // do.
        EXPECT_LE(file.size(), 255u);
        EXPECT_EQ(file.find('/'), std::string::npos);
        // The file holds this surface's triangle.
        const std::string info =
            svtest::RunProcess(
                {"ogrinfo", "-ro", "-al", orv::W2A_SLOW(config.getAbsResourcePath()) + file})
                .out;
        // The comma after the height ends the number, so the whole elevation has to match and not
        // just its first digits.
        EXPECT_NE(info.find("500000 5000000 " + std::to_string(k + 10) + ","), std::string::npos)
            << info;
    }
    // A set drops duplicates, so six entries mean six different files.
    EXPECT_EQ(files.size(), names.size());
    // The first of the names keeps its plain file name.
    EXPECT_EQ(rows[0].name, L"a/b");
    EXPECT_EQ(rows[0].file, prefix + L"a_b.qivl");
}

TEST_F(LandXmlImportTest, StructuresAndPipes) {
    Write(kNetwork);
    LandXmlDataImportConfig structs(fresh.model.get());
    Configure(structs, LandXmlDataImportConfig::Struct, orv::PipeConnector::ClassName(),
              {L"S1", L"S2"});
    ASSERT_TRUE(structs.import(nullptr, nullptr, nullptr, nullptr));
    const std::vector<Row> connectors = Rows(orv::PipeConnector::ClassName());
    ASSERT_EQ(connectors.size(), 2u);
    // The stored external ID is not the bare name from the file: S1 becomes "S1_S1", and pipes
    // follow the same pattern with "P7_P7".
    EXPECT_EQ(connectors[0].external, L"S1_S1");
    // The offset is the sump elevation minus the rim elevation: 100.5 - 105.5 = -5. These values
    // are exact in binary, so no tolerance is needed.
    EXPECT_EQ(connectors[0].elevationOffset, -5.0);
    EXPECT_EQ(connectors[1].external, L"S2_S2");

    LandXmlDataImportConfig pipes(fresh.model.get());
    // Of these five names two can be imported. The other three are reported one by one, and the
    // import as a whole still succeeds.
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
    // Limits the query to rows that this configuration imported. FdoPtr takes over the returned
    // filter and releases it at the end of the test.
    FdoPtr<FdoFilter> c1(orv::CityObject::CreateFilterByDataSourceID(pipes.guid));
    channel.querySequential(c1.p);
    // Two reads are needed: the first stands on P7, the second on C1. If either fails, the
    // assertion stops the test before values are read without a current row.
    ASSERT_TRUE(channel.readNext() && channel.readNext());
    // The height goes to X: 1500 / 1000 = 1.5. The next line checks Y, the larger of 3000 and
    // 2000, giving 3.0.
    EXPECT_DOUBLE_EQ(channel.getDoubleValue(orv::CityFeature::_ModelScaleX), 1.5);
    EXPECT_DOUBLE_EQ(channel.getDoubleValue(orv::CityFeature::_ModelScaleY), 3.0);
    channel.endQuery();
    // The list is compared as a whole, so it fixes the number of errors, their exact text and
    // their order, which follows the requested names. One missing structure and two missing
    // structures give different reasons.
    EXPECT_EQ(log.errors(),
              (std::vector<std::string>{
                  "Failed to import element 'P8'. Reason: Couldn't insert pipe P8 into the model.",
                  "Failed to import element 'P9'. Reason: Could not find referenced structs. "
                  "Failed to import pipe..",
                  "Failed to import element 'U1'. Reason: Unsupported pipe type found in pipe "
                  "element U1."}));
}

TEST_F(LandXmlImportTest, ImperialSizesAndDepthsInMetres) {
    // Lengths in US survey feet (1200 / 3937 m), diameters in inches (0.0254 m).
    Write(R"(
<PipeNetworks><PipeNetwork name="Storm"><Structs>
  <Struct name="MH-1" elevRim="110" elevSump="100"><Center>16404000 1640400</Center>
    <CircStruct diameter="48"/><Invert elev="101" refPipe="C1"/></Struct>
  <Struct name="MH-2" elevRim="108" elevSump="99"><Center>16404100 1640400</Center>
    <CircStruct diameter="48"/><Invert elev="100" refPipe="C1"/></Struct>
</Structs><Pipes>
  <Pipe name="C1" refStart="MH-1" refEnd="MH-2">
    <Channel height="18" widthTop="24" widthBottom="36"/></Pipe>
</Pipes></PipeNetwork></PipeNetworks>)",
          "<Imperial linearUnit=\"USSurveyFoot\" diameterUnit=\"inch\"/>");
    LandXmlDataImportConfig structs(fresh.model.get());
    Configure(structs, LandXmlDataImportConfig::Struct, orv::PipeConnector::ClassName(), {L"MH-1"});
    ASSERT_TRUE(structs.import(nullptr, nullptr, nullptr, nullptr));
    const std::vector<Row> connectors = Rows(orv::PipeConnector::ClassName());
    // One structure was asked for, so the other one in the file adds no row. Its depth is 110 -
    // 100 = 10 feet, and 10 x 1200 / 3937 = 3.048006096 m. The tolerance of 1e-9 tells this from
    // the international foot, which would give 3.048.
    ASSERT_EQ(connectors.size(), 1u);
    EXPECT_EQ(connectors[0].external, L"MH-1_MH-1");
    // 10 US survey feet deep.
    EXPECT_NEAR(connectors[0].elevationOffset, -3.048006096, 1e-9);

    LandXmlDataImportConfig pipes(fresh.model.get());
    Configure(pipes, LandXmlDataImportConfig::Pipe, orv::Pipeline::ClassName(), {L"C1"});
    svtest::LogCapture log;
    ASSERT_TRUE(pipes.import(nullptr, nullptr, nullptr, nullptr));
    // An empty error list shows that the pipe found both structures in the file, although only
    // MH-1 was imported before: the references are not looked up among the stored rows.
    EXPECT_TRUE(log.errors().empty());
    orv::CityObject channel(fresh.db(), orv::Pipeline::ClassName());
    channel.querySequential();
    ASSERT_TRUE(channel.readNext());
    EXPECT_EQ(channel.getExternalID(), L"C1_C1");
    // 18 and 36 inches.
    EXPECT_NEAR(channel.getDoubleValue(orv::CityFeature::_ModelScaleX), 0.4572, 1e-12);
    // The bottom width is the larger one here, 36 x 0.0254 = 0.9144, while in the metric network
    // it is the top width. Together the two tests cover both outcomes of the choice.
    EXPECT_NEAR(channel.getDoubleValue(orv::CityFeature::_ModelScaleY), 0.9144, 1e-12);
    EXPECT_FALSE(channel.readNext());
    channel.endQuery();
}

TEST_F(LandXmlImportTest, StructureWithoutCentreIsReportedAndTheLoopGoesOn) {
    // The faulty structure comes first, in the file and in the list of names, so S1 is stored only
    // if the loop continues after the failure.
    Write(R"(
<PipeNetworks><PipeNetwork name="Storm"><Structs>
  <Struct name="S0" elevRim="105" elevSump="100"><CircStruct diameter="1000"/></Struct>
  <Struct name="S1" elevRim="105" elevSump="100"><Center>5000000 500000</Center>
    <CircStruct diameter="1000"/></Struct>
</Structs></PipeNetwork></PipeNetworks>)");
    LandXmlDataImportConfig structs(fresh.model.get());
    Configure(structs, LandXmlDataImportConfig::Struct, orv::PipeConnector::ClassName(),
              {L"S0", L"S1"});
    svtest::LogCapture log;
    ASSERT_TRUE(structs.import(nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(log.errors().size(), 1u);
    // rfind with position 0 can match at the very start only, so this tests for a prefix. The rest
    // of the message, after the opening bracket, is left open. The size assertion before it guards
    // the access to element 0.
    EXPECT_EQ(log.errors()[0].rfind("Failed to import element 'S0'. Reason: LandXML error (", 0),
              0u)
        << log.errors()[0];
    const std::vector<Row> connectors = Rows(orv::PipeConnector::ClassName());
    ASSERT_EQ(connectors.size(), 1u);
    EXPECT_EQ(connectors[0].external, L"S1_S1");
}

TEST_F(LandXmlImportTest, HostileFilesAreRefusedAndChangeNothing) {
    // Ten levels of ten references each: 10^10 copies of "lol" if expanded.
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE LandXML [\n<!ENTITY a \"lol\">\n";
    // Builds the entities b to k, each made of ten references to the letter before it: b stands
    // for 10 copies of "lol", c for 100, and k for 10^10, about 30 GB of text.
    for (char c = 'b'; c <= 'k'; ++c) {
        laughs += std::string("<!ENTITY ") + c + " \"";
        for (int i = 0; i < 10; ++i)
            laughs += std::string("&") + static_cast<char>(c - 1) + ";";
        laughs += "\">\n";
    }
    laughs += "]>\n<LandXML version=\"1.2\"><Roadways><Roadway name=\"&k;\" "
              "alignmentRefs=\"&k;\"/></Roadways></LandXML>\n";
    // The file holds the name of an alignment that exists in the document below. If the external
    // entity were resolved, the reference would become "A1", a road would be imported and the
    // comparison of the model would show it.
    svtest::WriteText(fresh.path("secret.txt"), "A1");
    const std::string external =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE LandXML [<!ENTITY leak SYSTEM \"secret.txt\">]>\n"
        "<LandXML version=\"1.2\"><Alignments><Alignment name=\"A1\"><CoordGeom><Line>"
        "<Start>0 0</Start><End>10 10</End></Line></CoordGeom></Alignment></Alignments>"
        "<Roadways><Roadway name=\"R\" alignmentRefs=\"&leak;\"/></Roadways></LandXML>\n";
    // Roadway and Roadways are left open while the root is closed, so the document declares no
    // entities but cannot be parsed. It checks the second kind of refusal.
    const std::string unclosed = Document("<Roadways><Roadway name=\"R\" alignmentRefs=\"A1\">");
    const std::string file = fresh.path("site.xml");
    // Entities are refused by the guard every model XML reader goes through, before parsing.
    const std::string entities = "The XML document \"" + file +
                                 "\" is not read: it declares entities in its document type "
                                 "declaration (DTD)";
    const struct {
        const std::string* text;
        std::string reason;
    } cases[] = {{&laughs, entities},
                 {&external, entities},
                 {&unclosed, "'" + file + "' is not well-formed XML ("}};
    for (const auto& c : cases) {
        svtest::WriteText(file, *c.text);
        // Each case uses a new configuration but the same file path, so the expected messages can
        // be composed once before the loop.
        LandXmlDataImportConfig config(fresh.model.get());
        Configure(config, LandXmlDataImportConfig::Corridor, L"Roads", {L"R", L"lol"});
        // Saved before the dump is taken, so the configuration's own record is already in the text
        // that the model is compared with afterwards.
        config.save();
        const std::string before = fresh.dump();
        LogCapture log;
        EXPECT_FALSE(config.import(nullptr, nullptr, nullptr, nullptr)) << *c.text;
        const std::vector<std::string> lines = log.lines();
        // Exactly one line may be logged. This also keeps the access to the first line below
        // within range.
        ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
        EXPECT_EQ(lines[0].rfind(
                      "ERROR The LandXML file " + file + " cannot be imported: " + c.reason, 0),
                  0u)
            << lines[0];
        // The texts are compared inside EXPECT_TRUE, so a failure prints the offending document
        // and not two complete database dumps.
        EXPECT_TRUE(fresh.dump() == before) << "the model changed:\n" << *c.text;
    }
}

TEST_F(LandXmlImportTest, RoadwaysBecomeCentreLines) {
    Write(kRoadways);
    LandXmlDataImportConfig config(fresh.model.get());
    // Only R1 leads to a usable alignment. "Nowhere" is not in the file, R2 has no references and
    // R3 points to an alignment without geometry. Of these three, R2 alone is worth a warning.
    Configure(config, LandXmlDataImportConfig::Corridor, L"Roads",
              {L"R1", L"Nowhere", L"R2", L"R3"});
    config.style = L"Asphalt";
    svtest::LogCapture log;
    ASSERT_TRUE(config.import(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(log.warnings(),
              (std::vector<std::string>{"R2: Required \"alignmentRefs\" attribute is missing. This "
                                        "LandXML element will be skipped."}));
    EXPECT_TRUE(log.errors().empty());

    // One centre line: alignment A. The absent alignment, the absent roadway and the
    // alignment without geometry add nothing.
    const std::vector<Row> rows = Rows(L"Roads");
    ASSERT_EQ(rows.size(), 1u);
    // The row is named after the alignment, not after the roadway R1 that refers to it, and the
    // description comes from the alignment as well. The style comes from the configuration.
    EXPECT_EQ(rows[0].external, L"A");
    EXPECT_EQ(rows[0].description, L"Main street");
    EXPECT_EQ(rows[0].style, L"Asphalt");

    // Easting first. The quarter circle of radius 50 about (500100, 5000050) turns left
    // from heading east to heading north.
    const std::vector<orv::Vec3d> line = Points(rows[0].geometry);
    // Five points are the least for this shape: the start, the start of the arc, one point on it,
    // its end and the last point. The indexes used below, including size - 2, rely on it.
    ASSERT_GE(line.size(), 5u);
    EXPECT_DOUBLE_EQ(line[0][0], 500000);
    EXPECT_DOUBLE_EQ(line[0][1], 5000000);
    EXPECT_DOUBLE_EQ(line[1][0], 500100);
    EXPECT_DOUBLE_EQ(line[1][1], 5000000);
    EXPECT_DOUBLE_EQ(line[line.size() - 2][0], 500150);
    EXPECT_DOUBLE_EQ(line[line.size() - 2][1], 5000050);
    EXPECT_DOUBLE_EQ(line.back()[0], 500150);
    EXPECT_DOUBLE_EQ(line.back()[1], 5000100);
    // Only the last point of the alignment has a third number in the file, so this shows that a
    // given elevation is carried through.
    EXPECT_DOUBLE_EQ(line.back()[2], 12.5);
    // The two ends of the arc pass the checks in the loop by themselves. This flag demands a
    // vertex near the middle as well, so a line that cuts the corner is noticed.
    bool midArc = false;
    for (std::size_t i = 1; i + 1 < line.size(); ++i) {
        // Offsets from the centre of the arc. It begins straight south of the centre and ends
        // straight east, so every inner vertex must have dx >= 0 and dy <= 0. An arc turning the
        // wrong way would pass through the other three quadrants with the same radius.
        const double dx = line[i][0] - 500100, dy = line[i][1] - 5000050;
        EXPECT_NEAR(std::hypot(dx, dy), 50, 1e-6) << i;
        EXPECT_GE(dx, -1e-6) << i;
        EXPECT_LE(dy, 1e-6) << i;
        // Half way: 50 / sqrt(2) = 35.355 east and south of the centre.
        midArc = midArc || (std::abs(dx - 35.3553) < 1 && std::abs(dy + 35.3553) < 1);
    }
    EXPECT_TRUE(midArc);
}

TEST_F(LandXmlImportTest, InterruptionSkipsTheRemainingNames) {
    // R2 has no references and so produces the warning that triggers the interruption. R4 refers
    // to a valid alignment and would be imported if the loop went on.
    Write(R"(
<Alignments>
  <Alignment name="A"><CoordGeom><Line><Start>0 0</Start><End>0 10</End></Line></CoordGeom>
  </Alignment>
  <Alignment name="B"><CoordGeom><Line><Start>0 10</Start><End>0 20</End></Line></CoordGeom>
  </Alignment>
</Alignments>
<Roadways><Roadway name="R1" alignmentRefs="A"/><Roadway name="R2"/>
  <Roadway name="R4" alignmentRefs="B"/></Roadways>)");
    LandXmlDataImportConfig config(fresh.model.get());
    Configure(config, LandXmlDataImportConfig::Corridor, L"Roads", {L"R1", L"R2", L"R4"});
    // The root of the progress tree. The import's steps have to appear below it for the
    // interrupter to find them, so the context on the next line must stay alive during the import.
    orv::Progress task(L"import", 1, orv::Progress::AllowCancel, true);
    orv::Progress::ThreadContext context(task);
    // R2's warning interrupts the loop: R1 stays imported, R4 is never reached.
    svtest::LogCapture log;
    log4cplus::SharedAppenderPtr interrupter(new InterruptOnWarning(task));
    // Attached for the one import only, and removed before the checks, so later messages no longer
    // reach an appender that refers to the local progress object.
    orv::Log::getORVLogger().addAppender(interrupter);
    const bool imported = config.import(nullptr, nullptr, nullptr, nullptr);
    orv::Log::getORVLogger().removeAppender(interrupter);
    // An interrupted loop counts as a successful import: what was read before the interruption is
    // kept.
    EXPECT_TRUE(imported);
    const std::vector<Row> rows = Rows(L"Roads");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].external, L"A");
}

TEST_F(LandXmlImportTest, ParcelsBecomeClosedPolygons) {
    Write(kParcels);
    LandXmlDataImportConfig config(fresh.model.get());
    // Lot2 is also asked for by its own name. It is nested inside Block, so that name finds
    // nothing, and the lot is written once, through Block.
    Configure(config, LandXmlDataImportConfig::Parcel, orv::Coverage::ClassName(),
              {L"Lot1", L"Block", L"Empty", L"Sliver", L"Lot2"});
    config.style = L"Lawn";
    svtest::LogCapture log;
    ASSERT_TRUE(config.import(nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(log.errors().empty());
    // Sliver is the only one to warn. Empty has no geometry at all and is passed over silently.
    EXPECT_EQ(log.warnings(), (std::vector<std::string>{
                                  "Sliver: The parcel's geometry encloses no area. This LandXML "
                                  "element will be skipped."}));

    // The block gives its two lots and nothing for itself; "Lot2" is no top-level parcel.
    const std::vector<Row> rows = Rows(orv::Coverage::ClassName());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].external, L"Lot1");
    EXPECT_EQ(rows[1].external, L"Lot2");
    EXPECT_EQ(rows[2].external, L"Lot3");
    for (const Row& row : rows)
        EXPECT_EQ(row.style, L"Lawn");

    const std::vector<orv::Vec3d> lot1 = Points(rows[0].geometry);
    // Four corners and the repeated first one. The checks below follow them from the south-west,
    // eastwards first, in the order of the lines in the file.
    ASSERT_EQ(lot1.size(), 5u);
    const double corners[5][2] = {{500000, 5000000},
                                  {500020, 5000000},
                                  {500020, 5000010},
                                  {500000, 5000010},
                                  {500000, 5000000}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(lot1[i][0], corners[i][0]) << i;
        EXPECT_DOUBLE_EQ(lot1[i][1], corners[i][1]) << i;
    }
    EXPECT_DOUBLE_EQ(RingArea(lot1), 200);

    // The open triangle is closed: back to its first corner, area 10 x 10 / 2.
    const std::vector<orv::Vec3d> lot2 = Points(rows[1].geometry);
    // Two lines give three corners; the fourth point is the one added to close the ring.
    ASSERT_EQ(lot2.size(), 4u);
    EXPECT_DOUBLE_EQ(lot2[3][0], 500100);
    EXPECT_DOUBLE_EQ(lot2[3][1], 5000100);
    EXPECT_DOUBLE_EQ(RingArea(lot2), 50);

    // The half disc of radius 10 lies north of its diameter: area pi x 100 / 2.
    const std::vector<orv::Vec3d> lot3 = Points(rows[2].geometry);
    // The arc is stored as a chain of short straight pieces, so the exact count is left open and
    // only a reasonable minimum is required.
    ASSERT_GE(lot3.size(), 10u);
    EXPECT_DOUBLE_EQ(lot3.front()[0], lot3.back()[0]);
    EXPECT_DOUBLE_EQ(lot3.front()[1], lot3.back()[1]);
    // The exact area is 157.08. A chain of chords lies inside its arc and encloses slightly less,
    // hence the wide tolerance.
    EXPECT_NEAR(RingArea(lot3), 157.08, 0.5);
    // The area would be the same if the arc bulged to the south. Requiring every point to lie at
    // or above the diameter, and the highest about 10 above it, settles the direction.
    double north = 0;
    for (const orv::Vec3d& p : lot3) {
        EXPECT_GE(p[1], 5000200 - 1e-6);
        north = std::max(north, p[1] - 5000200);
    }
    EXPECT_NEAR(north, 10, 0.05);
}

TEST_F(LandXmlImportTest, LargeSurfaceImportsWhole) {
    // 101 x 100 points, 19 800 faces.
    std::string body = "<Surfaces><Surface name=\"Big\"><Definition surfType=\"TIN\"><Pnts>";
    // A grid of 101 by 100 points has 100 x 99 = 9900 cells, and two triangles for each make
    // 19800.
    const int nx = 101, ny = 100;
    // Point IDs start at 1 and run row by row, so the point in column i of row j has the ID j * nx
    // + i + 1. Northing is written first; elevations repeat between 0 and 16.
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            body += "<P id=\"" + std::to_string(j * nx + i + 1) + "\">" +
                    std::to_string(5000000 + j) + " " + std::to_string(500000 + i) + " " +
                    std::to_string((i * j) % 17) + "</P>";
    body += "</Pnts><Faces>";
    for (int j = 0; j + 1 < ny; ++j)
        for (int i = 0; i + 1 < nx; ++i) {
            // The ID of the cell's south-west corner; its northern neighbour is nx higher. The
            // cell is split along the diagonal from there to the north-east, so the first cell
            // gives the faces 1 2 103 and 1 103 102. Both loops stop one short of the grid's edge,
            // where no further neighbour exists.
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
    // The stored triangle count comes from the importer itself; the feature count that ogrinfo
    // reports comes from the file, so a truncated file would be noticed.
    const std::string info =
        svtest::RunProcess({"ogrinfo", "-ro", "-al", "-so",
                            orv::W2A_SLOW(config.getAbsResourcePath()) + "Big.qivl"})
            .out;
    EXPECT_NE(info.find("Feature Count: 19800"), std::string::npos) << info;
}

TEST_F(LandXmlImportTest, UnreadableFileChangesNothing) {
    // Both elements are left open, so parsing fails at the end of the text. This document bypasses
    // Write, which would add the closing root tag.
    svtest::WriteText(fresh.path("site.xml"), "<LandXML><Surfaces>");
    LandXmlDataImportConfig config(fresh.model.get());
    Configure(config, LandXmlDataImportConfig::Surface, orv::TerrainSurface::ClassName(), {L"EG"});
    config.save();
    const std::string before = fresh.dump();
    LogCapture log;
    EXPECT_FALSE(config.import(nullptr, nullptr, nullptr, nullptr));
    const std::vector<std::string> lines = log.lines();
    // The parser's failure must be reported once, with nothing logged in addition.
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    const std::string file = fresh.path("site.xml");
    EXPECT_EQ(lines[0].rfind("ERROR The LandXML file " + file + " cannot be imported: '" + file +
                                 "' is not well-formed XML (",
                             0),
              0u)
        << lines[0];
    EXPECT_EQ(fresh.dump(), before);
    // Every pause of the tile update thread must be matched by a resume even when the import
    // fails. The comparison also holds if the import gave up before pausing at all.
    EXPECT_EQ(updater.updater->resumes.load(), updater.updater->pauses.load());
}

} // namespace land_xml_import_test
