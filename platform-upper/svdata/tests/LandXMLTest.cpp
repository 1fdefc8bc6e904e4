// LandXML files as civil-design tools write them (1.1 and 1.2, metric and imperial), and
// files that must be refused.
#include "svdata/LandXMLAlignmentConverter.h"
#include "svdata/LandXMLParser.h"
#include "svdata/LandXMLStructConverter.h"
#include "svdata/LandXMLSurfaceConverter.h"

#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/UnitConverter.h"

#include "svtest/DecimalCommaLocale.h"
#include "svtest/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace land_xml_test {

namespace {

using orv::LandXMLParser;
using V3 = orv::Vec<3, double>;

// The 1.2 namespace is what Document writes unless a test passes another. The 1.1 one goes
// together with version "1.1", since the root element carries both.
const char* const kNs12 = "http://www.landxml.org/schema/LandXML-1.2";
const char* const kNs11 = "http://www.landxml.org/schema/LandXML-1.1";

// Body and units are pasted in as raw text, neither escaped nor checked, so a caller can pass an
// unclosed element and get a document that is broken on purpose. The default units name no
// diameterUnit, so tests that use the default depend on diameters falling back to millimetres.
std::string Document(const std::string& body,
                     const std::string& units = "<Metric linearUnit=\"meter\"/>",
                     const char* ns = kNs12, const char* version = "1.2") {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LandXML xmlns=\"") + ns +
           "\" version=\"" + version + "\" date=\"2024-05-02\" time=\"10:00:00\">\n<Units>" +
           units + "</Units>\n" + body + "</LandXML>\n";
}

// Googletest builds a new fixture for each test, so the folder and the parser never carry over
// from one test to the next. Within a test the parser is shared by all loads, so a loop over cases
// also checks that a load replaces what the previous one left.
class LandXMLTest : public ::testing::Test {
protected:
    // The stream is a temporary that closes at the end of its statement, so the bytes are on disk
    // before the parser opens the path. Binary mode keeps them unchanged, which the tests with
    // invalid UTF-8, zero bytes and exact cut lengths need. Writing to the same name again
    // replaces the file.
    std::wstring write(const std::string& text, const std::string& name = "file.xml") {
        std::ofstream(dir.sub(name), std::ios::binary) << text;
        return dir.wsub(name);
    }
    // Loads the text; the parser keeps what it read.
    bool load(const std::string& text) { return parser.loadLandXMLFile(write(text)); }

    // Members are destroyed in reverse order, so the parser goes before the folder that holds the
    // files it read.
    svtest::TempDir dir;
    LandXMLParser parser;
};

// ------------------------------------------------------------------------------------------
// Surfaces

const char* const kTinSurface = R"(
<Surfaces>
  <Surface name="EG" desc="Existing ground" state="existing">
    <Definition surfType="TIN" elevMax="7" elevMin="5">
      <Pnts>
        <P id="1">100 200 5</P>
        <P id="2" name="corner">100 210 6</P>
        <P id="3">110 210 7</P>
        <P id="4">110 200</P>
      </Pnts>
      <Faces>
        <F>1 2 3</F>
        <F>1 3 4</F>
      </Faces>
    </Definition>
  </Surface>
</Surfaces>
)";

// The surface mixes a named point, a point without elevation and two faces that share an edge, and
// it is followed from the text through the parsed model to the triangle corners.
TEST_F(LandXMLTest, TinSurfaceGivesOneTriangleAFaceWithEastingFirst) {
    ASSERT_TRUE(load(Document(kTinSurface))) << parser.getErrorMessage().size();
    const auto& surfaces = parser.getSurfaceMap();
    ASSERT_EQ(surfaces.size(), 1u);
    const QV::Surface& eg = surfaces.at(L"EG");
    EXPECT_EQ(eg.desc, L"Existing ground");
    EXPECT_EQ(eg.state, QV::State::Existing);
    EXPECT_EQ(eg.definition.surfType, L"TIN");
    ASSERT_EQ(eg.definition.points.size(), 4u);
    // The index counts from zero in file order while the ids in the file count from 1, so
    // points[1] is the point with id 2.
    EXPECT_EQ(eg.definition.points[1].name, L"corner");
    EXPECT_TRUE(eg.definition.points[1].hasId);
    EXPECT_EQ(eg.definition.points[1].id, 2);
    ASSERT_EQ(eg.definition.faces.size(), 2u);

    // With no shared references, a corner can be found only among the surface's own points.
    orv::LandXMLSurfaceConverter::PointRefs refs;
    orv::LandXMLSurfaceConverter converter(refs);
    std::vector<V3> corners;
    // A start value other than zero shows that triangles() writes the count itself, even when
    // nothing is left out.
    std::size_t skipped = 99;
    // A null transform means the corners stay in file coordinates. The return value counts
    // triangles and corners holds three entries for each, so two faces give six corners and the
    // points of the shared edge appear twice.
    EXPECT_EQ(converter.triangles(eg, nullptr, corners, &skipped), 2u);
    EXPECT_EQ(skipped, 0u);
    ASSERT_EQ(corners.size(), 6u);
    // LandXML writes northing first: "100 200 5" is easting 200, northing 100.
    const V3 expected[6] = {{200, 100, 5}, {210, 100, 6}, {210, 110, 7},
                            {200, 100, 5}, {210, 110, 7}, {200, 110, 0}};
    for (int i = 0; i < 6; ++i) {
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(corners[i][k], expected[i][k]) << "corner " << i << " axis " << k;
    }
}

TEST_F(LandXMLTest, SurfaceTransformIsAppliedToEveryCorner) {
    ASSERT_TRUE(load(Document(kTinSurface)));
    orv::LandXMLSurfaceConverter::PointRefs refs;
    orv::LandXMLSurfaceConverter converter(refs);
    std::vector<V3> corners;
    int calls = 0;
    // The transform changes the point in place and reports by its return value whether that
    // worked. The counter shows how often the converter calls it: the two faces have six corners
    // but use four points.
    auto shift = [&](V3& p) {
        ++calls;
        p = V3(p[0] + 1000.0, p[1] + 2000.0, p[2] * 2.0);
        return true;
    };
    ASSERT_EQ(converter.triangles(parser.getSurfaceMap().at(L"EG"), shift, corners), 2u);
    EXPECT_EQ(calls, 4); // once per point, not per corner
    // Corner 0 is "100 200 5", which reaches the transform as (200, 100, 5) and leaves it as
    // (1200, 2100, 10). The swap to easting first therefore comes before the transform; the other
    // order would give 1100 and 2200.
    EXPECT_EQ(corners[0][0], 1200.0);
    EXPECT_EQ(corners[0][1], 2100.0);
    EXPECT_EQ(corners[0][2], 10.0);
}

TEST_F(LandXMLTest, FacesThatCannotBeBuiltAreLeftOutAndCounted) {
    // One face is good and six are left out, each for its own reason: marked with i="1", using a
    // point whose text is no number, naming an id that does not exist, repeating a point, having
    // two corners, and holding text that is no id.
    const char* body = R"(
<Surfaces><Surface name="S"><Definition surfType="TIN">
  <Pnts>
    <P id="1">0 0 1</P><P id="2">0 10 1</P><P id="3">10 10 1</P><P id="4">bad text</P>
  </Pnts>
  <Faces>
    <F>1 2 3</F>
    <F i="1">1 2 3</F>
    <F>1 2 4</F>
    <F>1 2 99</F>
    <F>1 1 2</F>
    <F>1 2</F>
    <F>1 2 x</F>
  </Faces>
</Definition></Surface></Surfaces>)";
    ASSERT_TRUE(load(Document(body)));
    const QV::Surface& s = parser.getSurfaceMap().at(L"S");
    // A point that cannot be read keeps its place in the list and is marked invalid, so the points
    // after it do not shift and a face that names it can be recognised.
    EXPECT_FALSE(s.definition.points[3].point.valid());
    orv::LandXMLSurfaceConverter::PointRefs refs;
    std::vector<V3> corners;
    std::size_t skipped = 0;
    EXPECT_EQ(orv::LandXMLSurfaceConverter(refs).triangles(s, nullptr, corners, &skipped), 1u);
    EXPECT_EQ(skipped, 6u);
    // A transform that fails for a point leaves its faces out.
    corners.clear();
    // Points 2 and 3 have easting 10 and are refused. The one good face, 1 2 3, uses both, so no
    // triangle remains.
    auto refuse = [](V3& p) { return p[0] != 10.0; };
    EXPECT_EQ(orv::LandXMLSurfaceConverter(refs).triangles(s, refuse, corners, &skipped), 0u);
}

// Each surface numbers its own points from 1; the faces of the second surface must not take
// the first surface's points of the same ids.
TEST_F(LandXMLTest, FacesUseTheirOwnSurfacesPointsBeforeSharedReferences) {
    // Surface B defines points 1 and 2 but its face also names 3. One triangle thus tests both
    // lookups: its own points for the first two corners and the shared references for the third.
    const char* body = R"(
<Surfaces>
  <Surface name="A"><Definition surfType="TIN">
    <Pnts><P id="1">0 0 1</P><P id="2">0 1 1</P><P id="3">1 1 1</P></Pnts>
    <Faces><F>1 2 3</F></Faces></Definition></Surface>
  <Surface name="B"><Definition surfType="TIN">
    <Pnts><P id="1">50 50 9</P><P id="2">50 60 9</P></Pnts>
    <Faces><F>1 2 3</F></Faces></Definition></Surface>
</Surfaces>)";
    ASSERT_TRUE(load(Document(body)));
    // The file's point references as the importer gathers them: first surface by name wins.
    orv::LandXMLSurfaceConverter::PointRefs refs = {
        {L"1", V3(0, 0, 1)}, {L"2", V3(1, 0, 1)}, {L"3", V3(1, 1, 1)}};
    // The references are keyed by the id as text and already hold easting first: A's point 2, "0 1
    // 1", stands here as (1, 0, 1).
    std::vector<V3> corners;
    ASSERT_EQ(orv::LandXMLSurfaceConverter(refs).triangles(parser.getSurfaceMap().at(L"B"), nullptr,
                                                           corners),
              1u);
    // Taking the shared points first would give eastings 0 and 1 here instead of B's own 50 and
    // 60.
    EXPECT_EQ(corners[0][0], 50.0);
    EXPECT_EQ(corners[1][0], 60.0);
    // Point 3 is not B's own: it comes from the shared references.
    EXPECT_EQ(corners[2][0], 1.0);
    EXPECT_EQ(corners[2][2], 1.0);
}

TEST_F(LandXMLTest, LargeSurfaceIsReadWhole) {
    // 101 x 100 points, 100 x 99 x 2 = 19800 faces.
    const int nx = 101, ny = 100;
    std::ostringstream body;
    // The default of six significant digits would write 5000000.5 as 5e+06 and put all rows on the
    // same northing. Fifteen digits keep the quarter and half metres exactly.
    body << std::setprecision(15)
         << "<Surfaces><Surface name=\"Big\"><Definition surfType=\"TIN\"><Pnts>\n";
    for (int j = 0; j < ny; ++j) {
        // Ids run along the rows from 1: column i of row j has the id j * 101 + i + 1, so the last
        // point is 99 * 101 + 100 + 1 = 10100.
        for (int i = 0; i < nx; ++i)
            body << "<P id=\"" << j * nx + i + 1 << "\">" << 5000000.5 + j << " " << 300000.25 + i
                 << " " << (i + j) * 0.5 << "</P>\n";
    }
    body << "</Pnts><Faces>\n";
    for (int j = 0; j + 1 < ny; ++j) {
        for (int i = 0; i + 1 < nx; ++i) {
            // The id a is the cell's first corner, a + 1 the next column, a + nx the next row and
            // a + nx + 1 the opposite corner. Both triangles share the diagonal from a to a + nx +
            // 1. The loops stop one short of the last column and row, so these ids always exist.
            int a = j * nx + i + 1;
            body << "<F>" << a << " " << a + 1 << " " << a + nx + 1 << "</F>\n<F>" << a << " "
                 << a + nx + 1 << " " << a + nx << "</F>\n";
        }
    }
    body << "</Faces></Definition></Surface></Surfaces>\n";
    ASSERT_TRUE(load(Document(body.str())));
    const QV::Surface& s = parser.getSurfaceMap().at(L"Big");
    EXPECT_EQ(s.definition.points.size(), 10100u);
    EXPECT_EQ(s.definition.faces.size(), 19800u);
    orv::LandXMLSurfaceConverter::PointRefs refs;
    std::vector<V3> corners;
    // The count equals the number of faces, so none was left out. In the last cell a is 98 * 101 +
    // 99 + 1 = 9998, and its second triangle ends at 9998 + 101 = 10099, which is column 99 of row
    // 99 with height (99 + 99) * 0.5 = 99.
    EXPECT_EQ(orv::LandXMLSurfaceConverter(refs).triangles(s, nullptr, corners), 19800u);
    // The last face ends at the point above the corner of the last cell: column 99, row 99.
    EXPECT_DOUBLE_EQ(corners.back()[0], 300000.25 + 99);
    EXPECT_DOUBLE_EQ(corners.back()[1], 5000000.5 + 99);
    EXPECT_DOUBLE_EQ(corners.back()[2], 99.0);
}

// ------------------------------------------------------------------------------------------
// Units, versions, coordinate systems, states

struct UnitCase {
    // The text is placed inside the Units element as it stands. The two unit numbers are plain
    // ints because the parser's getters are compared with them directly.
    const char* units;
    int linear;
    int diameter;
    double metresOf100; // 100 length units in metres
};

TEST_F(LandXMLTest, LengthAndDiameterUnits) {
    // Where diameterUnit is absent it follows the system: millimetres for Metric, inches for
    // Imperial, and not the linear unit. The survey foot is 1200/3937 m, so 100 of them are about
    // 30.48006 m against 30.48 m for the plain foot. The tolerance of 1e-9 tells the two apart.
    const UnitCase cases[] = {
        {"<Metric linearUnit=\"meter\" diameterUnit=\"millimeter\"/>", orv::Meters,
         orv::Millimeters, 100.0},
        {"<Metric linearUnit=\"meter\"/>", orv::Meters, orv::Millimeters, 100.0},
        {"<Metric linearUnit=\"meter\" diameterUnit=\"meter\"/>", orv::Meters, orv::Meters, 100.0},
        {"<Imperial linearUnit=\"foot\" diameterUnit=\"inch\"/>", orv::Feet, orv::Inches, 30.48},
        {"<Imperial linearUnit=\"USSurveyFoot\" diameterUnit=\"foot\"/>", orv::USSurveyFeet,
         orv::Feet, 100.0 * 1200.0 / 3937.0},
        {"<Imperial linearUnit=\"foot\"/>", orv::Feet, orv::Inches, 30.48},
        {"<Metric linearUnit=\"kilometer\" diameterUnit=\"centimeter\"/>", orv::Kilometers,
         orv::Centimeters, 100000.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units);
        // An empty body is enough, because the units are read even when the document holds no
        // elements of the model.
        ASSERT_TRUE(load(Document("", c.units)));
        EXPECT_EQ(parser.getSourceUnits(), c.linear);
        EXPECT_EQ(parser.getSourceDiameterUnits(), c.diameter);
        EXPECT_NEAR(orv::UnitConverter::UnitToMeters(
                        static_cast<orv::Unit>(parser.getSourceUnits()), 100.0),
                    c.metresOf100, 1e-9);
    }
    // No <Units> at all: metres, diameters in millimetres.
    ASSERT_TRUE(load("<LandXML version=\"1.2\"/>"));
    // The case before this used kilometres and centimetres, so these values also show that a load
    // without units returns to the defaults rather than keeping the previous file's.
    EXPECT_EQ(parser.getSourceUnits(), orv::Meters);
    EXPECT_EQ(parser.getSourceDiameterUnits(), orv::Millimeters);
}

// The parser returns its units as plain numbers and callers cast them to orv::Unit, as the unit
// tests here do. That cast is right only while both enumerations give a unit the same number, so a
// change to one must be made in the other.
TEST_F(LandXMLTest, UnitNumbersAreTheCores) {
    EXPECT_EQ(orv::LandXMLUnit::Millimeters, orv::Millimeters);
    EXPECT_EQ(orv::LandXMLUnit::Centimeters, orv::Centimeters);
    EXPECT_EQ(orv::LandXMLUnit::Meters, orv::Meters);
    EXPECT_EQ(orv::LandXMLUnit::Kilometers, orv::Kilometers);
    EXPECT_EQ(orv::LandXMLUnit::Inches, orv::Inches);
    EXPECT_EQ(orv::LandXMLUnit::Feet, orv::Feet);
    EXPECT_EQ(orv::LandXMLUnit::Yards, orv::Yards);
    EXPECT_EQ(orv::LandXMLUnit::Miles, orv::Miles);
    EXPECT_EQ(orv::LandXMLUnit::USSurveyFeet, orv::USSurveyFeet);
}

TEST_F(LandXMLTest, VersionOneOneWithoutCoordinateSystem) {
    // The older namespace and version go with the same surface text, so the reader must find the
    // elements under either namespace.
    ASSERT_TRUE(load(Document(kTinSurface, "<Imperial linearUnit=\"foot\"/>", kNs11, "1.1")));
    EXPECT_EQ(parser.getLandXMLContent()->version, L"1.1");
    EXPECT_EQ(parser.getSurfaceMap().size(), 1u);
    // With no CoordinateSystem element the flag is false and the pointer is null. The flag matters
    // because the pointer is also null for a system that is given but not recognised.
    EXPECT_FALSE(parser.getLandXMLContent()->hasCoordinateSystem);
    EXPECT_EQ(parser.getCoordinateSystem(), nullptr);
}

TEST_F(LandXMLTest, CoordinateSystemByWktCodeOrName) {
    // This is the reference for the cases below, and EPSG code 32632 names the same zone. If it
    // cannot be created the comparisons would mean nothing, so the test stops here.
    auto utm32 = orv::SRSCoordSys::Create(L"UTM84-32N");
    ASSERT_TRUE(utm32);
    // In the first case only the code can be resolved, in the second only the name. In the third
    // both the WKT and the name fail, and the parser must go on to the code instead of giving up
    // at the first field that is present.
    const std::string cases[] = {
        "<CoordinateSystem name=\"whatever\" epsgCode=\"32632\"/>",
        "<CoordinateSystem horizontalCoordinateSystemName=\"UTM84-32N\"/>",
        "<CoordinateSystem name=\"unknown system\" ogcWktCode=\"not wkt\" epsgCode=\"32632\"/>",
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs);
        ASSERT_TRUE(load(Document(cs)));
        auto made = parser.getCoordinateSystem();
        ASSERT_TRUE(made);
        EXPECT_TRUE(made->IsSameAs(utm32.get()));
    }
    ASSERT_TRUE(load(Document("<CoordinateSystem name=\"a local grid of the site\"/>")));
    // The element is there but its name leads to no known system. The load still succeeds, and the
    // flag together with the null pointer tells a caller that a system was stated but could not be
    // made.
    EXPECT_TRUE(parser.getLandXMLContent()->hasCoordinateSystem);
    EXPECT_EQ(parser.getCoordinateSystem(), nullptr);
}

TEST_F(LandXMLTest, ElementStatesFilterTheNames) {
    // Four structures have a known state, N has none and X has a word that is no state. Names and
    // states share first letters so that the expected lists can be read directly.
    const char* body = R"(
<PipeNetworks><PipeNetwork name="Storm"><Structs>
  <Struct name="E" state="existing"/><Struct name="P" state="proposed"/>
  <Struct name="A" state="abandoned"/><Struct name="D" state="destroyed"/>
  <Struct name="N"/><Struct name="X" state="imagined"/>
</Structs></PipeNetwork></PipeNetworks>)";
    ASSERT_TRUE(load(Document(body)));
    using W = std::vector<std::wstring>;
    // The order is alphabetical and not that of the file, where E comes first.
    EXPECT_EQ(parser.getStructNames(orv::Filter::AllStates),
              (W{L"A", L"D", L"E", L"N", L"P", L"X"}));
    // A missing state and an unknown one both count as existing, so N and X are listed here and
    // under no other single state.
    EXPECT_EQ(parser.getStructNames(orv::Filter::Existing), (W{L"E", L"N", L"X"}));
    EXPECT_EQ(parser.getStructNames(orv::Filter::Proposed), (W{L"P"}));
    // Filters are bits that can be joined, and a name is listed when its state matches one of
    // them. With no bit set nothing matches, not even the elements without a state.
    EXPECT_EQ(parser.getStructNames(orv::Filter::Abandoned | orv::Filter::Destroyed),
              (W{L"A", L"D"}));
    EXPECT_TRUE(parser.getStructNames(0).empty());
    // The document holds structures alone, and their names must not turn up in the lists of other
    // kinds.
    EXPECT_TRUE(parser.getPipeNames(15).empty());
    EXPECT_TRUE(parser.getTerrainSurfaceNames(15).empty());
}

TEST_F(LandXMLTest, NamesAreOrderedAndTheFirstOfADuplicateIsKept) {
    // Zeta occurs twice with different descriptions so that the kept one can be told apart, and
    // one surface has no name to be stored under.
    const char* body = R"(
<Surfaces>
  <Surface name="Zeta" desc="first"/><Surface name="Alpha"/><Surface name="Zeta" desc="second"/>
  <Surface desc="nameless"/>
</Surfaces>)";
    ASSERT_TRUE(load(Document(body)));
    // The two Zetas make one entry and the nameless surface makes none, yet the load succeeds:
    // neither is a reason to refuse the file.
    EXPECT_EQ(parser.getTerrainSurfaceNames(15), (std::vector<std::wstring>{L"Alpha", L"Zeta"}));
    EXPECT_EQ(parser.getSurfaceMap().at(L"Zeta").desc, L"first");
    // A surface without a Definition still gets its entry. Code that wants its points must look at
    // hasDefinition to tell this from a definition that is empty.
    EXPECT_FALSE(parser.getSurfaceMap().at(L"Alpha").hasDefinition);
}

TEST_F(LandXMLTest, NumbersKeepTheirDecimalPointUnderADecimalCommaLocale) {
    // The locale object has to live until the end of the test, since parsing happens while it is
    // in scope.
    svtest::DecimalCommaLocale locale;
    // Without this check the test would pass on a machine that lacks such a locale, having tested
    // nothing.
    ASSERT_TRUE(locale.ok());
    // A reader that follows the locale would stop at the point and turn 1234.5 into 1234. The
    // second point adds a leading plus and exponents in both letter cases.
    const char* body = R"(<Surfaces><Surface name="S"><Definition surfType="TIN">
  <Pnts><P id="1">1234.5 6789.25 -0.125</P><P id="2">+1e3 2E-1 3</P></Pnts>
</Definition></Surface></Surfaces>)";
    ASSERT_TRUE(load(Document(body)));
    const auto& points = parser.getSurfaceMap().at(L"S").definition.points;
    EXPECT_EQ(points[0].point.northing(), 1234.5);
    EXPECT_EQ(points[0].point.easting(), 6789.25);
    EXPECT_EQ(points[0].point.elevation(), -0.125);
    EXPECT_EQ(points[1].point.northing(), 1000.0);
    // Unlike the other values, 0.2 has no exact binary form. Exact equality therefore asks for the
    // same nearest double that the compiler picks for the literal.
    EXPECT_EQ(points[1].point.easting(), 0.2);
}

// ------------------------------------------------------------------------------------------
// Alignments, roadways, parcels

double Dist(const V3& p, double x, double y) {
    // The distance is taken in plan; the elevation p[2] is ignored.
    return std::hypot(p[0] - x, p[1] - y);
}

TEST_F(LandXMLTest, AlignmentWithLineCurveAndSpiral) {
    // East along y = 0 to (100, 0), a quarter circle of radius 50 to the left around
    // (100, 50) up to (150, 50), then a spiral and a line north.
    const char* body = R"(
<CgPoints><CgPoint name="PC">0 100</CgPoint></CgPoints>
<Alignments name="set">
  <Alignment name="CL" length="300" staStart="1000" desc="Centre line">
    <CoordGeom>
      <Line length="100"><Start>0 0</Start><End pntRef="PC"/></Line>
      <Curve rot="ccw" radius="50" length="78.54"><Start>0 100</Start><Center>50 100</Center><End>50 150</End></Curve>
      <Spiral length="40" radiusStart="50" radiusEnd="INF" rot="ccw" spiType="clothoid"><Start>50 150</Start><PI>70 150</PI><End>90 145</End></Spiral>
      <Line><Start>90 145</Start><End>200 145</End></Line>
    </CoordGeom>
    <Profile name="P"><ProfAlign name="FG"><PVI>1000 10</PVI><ParaCurve length="40">1100 12</ParaCurve><PVI>1300 11</PVI></ProfAlign></Profile>
  </Alignment>
</Alignments>)";
    ASSERT_TRUE(load(Document(body)));
    const QV::Alignment& a = parser.getAlignmentMap().at(L"CL");
    EXPECT_EQ(a.desc, L"Centre line");
    EXPECT_EQ(a.staStart, 1000.0);
    ASSERT_EQ(a.profiles.size(), 1u);
    ASSERT_EQ(a.profiles[0].profAligns.size(), 1u);
    // PVI and ParaCurve elements go into one list in file order. The curve is the middle entry and
    // differs from its neighbours by its curveLength.
    ASSERT_EQ(a.profiles[0].profAligns[0].pvis.size(), 3u);
    EXPECT_EQ(a.profiles[0].profAligns[0].pvis[1].station, 1100.0);
    EXPECT_EQ(a.profiles[0].profAligns[0].pvis[1].curveLength, 40.0);

    std::vector<V3> line = orv::LandXMLAlignmentConverter(1.0).convert(a);
    ASSERT_GE(line.size(), 4u);
    EXPECT_EQ(line[0][0], 0.0);
    EXPECT_EQ(line[0][1], 0.0);
    EXPECT_EQ(line[1][0], 100.0); // the named point "0 100": northing 0, easting 100
    EXPECT_EQ(line[1][1], 0.0);
    // The quarter circle: 90 chords of one degree, every point at radius 50 from (100, 50),
    // turning counter-clockwise (y grows from the start).
    size_t arcEnd = 0;
    // The search compares exactly, so the arc must finish on the end point from the file and not
    // on one computed from the angle. If that point never comes, arcEnd stays 0 and the check
    // after the loop fails.
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i][0] == 150.0 && line[i][1] == 50.0) {
            arcEnd = i;
            break;
        }
        EXPECT_NEAR(Dist(line[i], 100.0, 50.0), 50.0, 1e-9) << i;
    }
    // Index 0 is the start, index 1 the end of the line and start of the arc, and 90 chords lead
    // from there to index 91. The clockwise way round would need 270 chords.
    EXPECT_EQ(arcEnd, 91u);
    // One degree along the arc is x = 100 + 50 sin 1° = 100.87 and y = 50 - 50 cos 1° = 0.008,
    // hence above 0 and below 101.
    EXPECT_GT(line[2][1], 0.0);
    EXPECT_LT(line[2][0], 101.0);
    // The spiral leaves tangent to the curve's end (northwards)... along x = 150 first.
    EXPECT_NEAR(line[arcEnd + 1][0], 150.0, 0.5);
    EXPECT_GT(line[arcEnd + 1][1], 50.0);
    EXPECT_EQ(line.back()[0], 145.0);
    EXPECT_EQ(line.back()[1], 200.0);
    // No point repeats the one before it.
    for (size_t i = 1; i < line.size(); ++i)
        EXPECT_FALSE(line[i][0] == line[i - 1][0] && line[i][1] == line[i - 1][1]) << i;
}

// Coordinates near the largest double turn the tangents by no number at all: the spiral and
// the curve still go from their start to their end, with their least count of chords.
TEST_F(LandXMLTest, ElementsWithHugeCoordinatesKeepTheirEnds) {
    // Each number fits a double, whose limit is about 1.797e308, but differences do not: from
    // 1e308 to -1e308 is -2e308, which overflows to infinity. Angles made from such differences
    // are no numbers, and a chord count must not be taken from them unchecked.
    const char* body = R"(
<Alignments name="set">
  <Alignment name="Huge" length="1">
    <CoordGeom>
      <Spiral length="1"><Start>0 0</Start><PI>1e308 1e308</PI><End>-1e308 1.5e308</End></Spiral>
      <Curve rot="ccw" radius="1"><Start>-1e308 1.5e308</Start><Center>1e308 -1e308</Center><End>1.7e308 1e308</End></Curve>
    </CoordGeom>
  </Alignment>
</Alignments>)";
    ASSERT_TRUE(load(Document(body)));
    const QV::Alignment& a = parser.getAlignmentMap().at(L"Huge");
    std::vector<V3> line = orv::LandXMLAlignmentConverter(1.0).convert(a);
    // Three points are the least that can hold the spiral's start, the point where the two
    // elements meet and the curve's end.
    ASSERT_GE(line.size(), 3u);
    EXPECT_EQ(line.front()[0], 0.0);
    EXPECT_EQ(line.front()[1], 0.0);
    EXPECT_EQ(line.back()[0], 1e308); // northing, easting
    EXPECT_EQ(line.back()[1], 1.7e308);
    EXPECT_LE(line.size(), 370u); // at most a full turn of the curve at one degree a chord
}

TEST_F(LandXMLTest, CurveDirections) {
    // The midpoint is given easting first like the converter's output, while the curve text has
    // northing first.
    struct Case {
        const char* curve;
        double midX, midY; // a point the arc passes near its middle
    };
    // From (10, 0) to (0, 10) around the origin: counter-clockwise is the short way through
    // (7.07, 7.07); clockwise the long way through (-7.07, -7.07).
    const double r = 10.0 / std::sqrt(2.0);
    // The text "0 10" is the point (10, 0). In the case with a radius and no centre, the tangent
    // from (10, 0) to the PI at (10, 10) runs north, so a centre 10 away on the side of the end is
    // the origin. With the radius gone too, the PI and the two ends still fix the same circle.
    const Case cases[] = {
        {"<Curve rot=\"ccw\"><Start>0 10</Start><Center>0 0</Center><End>10 0</End></Curve>", r, r},
        {"<Curve rot=\"cw\"><Start>0 10</Start><Center>0 0</Center><End>10 0</End></Curve>", -r,
         -r},
        {"<Curve><Start>0 10</Start><Center>0 0</Center><End>10 0</End></Curve>", r, r},
        // Without a centre: from the tangent at the start towards the PI and the radius.
        {"<Curve radius=\"10\"><Start>0 10</Start><PI>10 10</PI><End>10 0</End></Curve>", r, r},
        {"<Curve><Start>0 10</Start><PI>10 10</PI><End>10 0</End></Curve>", r, r},
        // The PI tells the side when there is no rotation: the long way round.
        {"<Curve><Start>0 10</Start><Center>0 0</Center><End>10 0</End><PI>-10 -10</PI></Curve>",
         -r, -r},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.curve);
        // A parcel carries the same CoordGeom as an alignment, so this exercises the converter's
        // overload that takes the geometry alone.
        ASSERT_TRUE(load(Document(std::string("<Parcels><Parcel name=\"L\"><CoordGeom>") + c.curve +
                                  "</CoordGeom></Parcel></Parcels>")));
        std::vector<V3> arc =
            orv::LandXMLAlignmentConverter(1.0).convert(parser.getParcelMap().at(L"L").coordGeom);
        ASSERT_GE(arc.size(), 3u);
        EXPECT_EQ(arc.front()[0], 10.0);
        EXPECT_EQ(arc.back()[1], 10.0);
        // The start value is far larger than any distance on this circle, so the first point
        // replaces it.
        double nearest = 1e9;
        for (const auto& p : arc) {
            EXPECT_NEAR(Dist(p, 0.0, 0.0), 10.0, 1e-6);
            nearest = std::min(nearest, Dist(p, c.midX, c.midY));
        }
        // Chords of one degree at radius 10 put the points about 0.17 apart, so some point lies
        // within 0.09 of any place on the arc. If the arc went the other way round, the nearest
        // point would be an end, at least 7.6 away.
        EXPECT_LT(nearest, 0.1);
    }
}

TEST_F(LandXMLTest, IrregularLinesAndChains) {
    // The chain names a point 404 that does not exist, and the list of the irregular line repeats
    // that line's own start and end.
    const char* body = R"(
<CgPoints><CgPoint name="1">0 0 1</CgPoint><CgPoint name="2">0 5 2</CgPoint><CgPoint name="3">5 5 3</CgPoint></CgPoints>
<Alignments><Alignment name="A"><CoordGeom>
  <Chain>1 2 3 404</Chain>
  <IrregularLine><Start>5 5</Start><End>9 9</End><PntList2D>5 5 7 8 9 9</PntList2D></IrregularLine>
</CoordGeom></Alignment></Alignments>)";
    ASSERT_TRUE(load(Document(body)));
    std::vector<V3> line =
        orv::LandXMLAlignmentConverter(1.0).convert(parser.getAlignmentMap().at(L"A"));
    // The unknown name is passed over and the rest of the chain is kept with its elevations. The
    // irregular line has no elevations, so its start (5, 5, 0) differs from the chain's end (5, 5,
    // 3) and both stay. The repeated start and end of the list add nothing, and "7 8" becomes (8,
    // 7).
    const double expected[][3] = {{0, 0, 1}, {5, 0, 2}, {5, 5, 3}, {5, 5, 0}, {8, 7, 0}, {9, 9, 0}};
    ASSERT_EQ(line.size(), 6u);
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(line[i][k], expected[i][k]) << i << " " << k;
}

TEST_F(LandXMLTest, RoadwaysParcelsAndSubParcels) {
    // The references are parted by two blanks on purpose. Lot 1 is bounded by three lines, Lot 2
    // by a half circle and a line, and both sit inside Block 1, which has no outline of its own.
    const char* body = R"(
<Roadways>
  <Roadway name="Main Street" alignmentRefs="A  B" desc="d"/>
  <Roadway name="Lane"/>
</Roadways>
<Parcels>
  <Parcel name="Block 1" area="200">
    <Parcels>
      <Parcel name="Lot 1"><CoordGeom><Line><Start>0 0</Start><End>0 10</End></Line><Line><Start>0 10</Start><End>10 10</End></Line><Line><Start>10 10</Start><End>0 0</End></Line></CoordGeom></Parcel>
      <Parcel name="Lot 2"><CoordGeom><Curve rot="cw"><Start>0 0</Start><Center>0 5</Center><End>0 10</End></Curve><Line><Start>0 10</Start><End>0 0</End></Line></CoordGeom></Parcel>
    </Parcels>
  </Parcel>
  <Parcel name="Empty"/>
</Parcels>)";
    ASSERT_TRUE(load(Document(body)));
    const auto& roads = parser.getRoadwayMap();
    ASSERT_EQ(roads.size(), 2u);
    EXPECT_TRUE(roads.at(L"Main Street").hasAlignmentRefs);
    // The run of blanks parts two names and must not leave an empty one between them.
    EXPECT_EQ(roads.at(L"Main Street").alignmentRefs, (std::vector<std::wstring>{L"A", L"B"}));
    EXPECT_FALSE(roads.at(L"Lane").hasAlignmentRefs);
    EXPECT_EQ(parser.getRoadwayNames(15), (std::vector<std::wstring>{L"Lane", L"Main Street"}));

    // The list gives the top-level parcels only. The lots are reached through their parent's
    // parcels member, so code that wants them all has to descend.
    EXPECT_EQ(parser.getParcelNames(15), (std::vector<std::wstring>{L"Block 1", L"Empty"}));
    const QV::Parcel& block = parser.getParcelMap().at(L"Block 1");
    EXPECT_FALSE(block.hasCoordGeom);
    ASSERT_EQ(block.parcels.size(), 2u);
    EXPECT_EQ(block.parcels[0].name, L"Lot 1");
    EXPECT_FALSE(parser.getParcelMap().at(L"Empty").hasCoordGeom);
    orv::LandXMLAlignmentConverter converter(1.0);
    // Three lines that share their ends give four points, because the closing point is written
    // again even though it equals the first.
    EXPECT_EQ(converter.convert(block.parcels[0].coordGeom).size(), 4u); // closed: ends at start
    std::vector<V3> lot2 = converter.convert(block.parcels[1].coordGeom);
    // The half circle has 181 points from (0, 0) to (10, 0), and the closing line adds its end
    // alone: 182. Index 90 is the middle of the arc, (5, 5), where the anticlockwise way round
    // would give y = -5.
    EXPECT_EQ(lot2.size(), 182u);        // 180 chords of the half circle, then back to the start
    EXPECT_NEAR(lot2[90][1], 5.0, 1e-9); // clockwise from (0,0) to (10,0) passes north
}

// ------------------------------------------------------------------------------------------
// Pipe networks

const char* const kPipeNetwork = R"(
<PipeNetworks>
  <PipeNetwork name="Storm" pipeNetType="storm">
    <Structs>
      <Struct name="S1" desc="Manhole" elevRim="105.5" elevSump="100.5">
        <Center>1000 2000</Center>
        <CircStruct diameter="1200"/>
        <Invert elev="101" flowDir="out" refPipe="P7"/>
      </Struct>
      <Struct name="S2" elevRim="104">
        <Center>1000 2050 103</Center>
        <RectStruct length="1500" width="900" rotation="30"/>
        <Invert elev="100.5" flowDir="in" refPipe="P7"/>
      </Struct>
      <Struct name="S3"><Center>nothing</Center></Struct>
    </Structs>
    <Pipes>
      <Pipe name="P7" refStart="S1" refEnd="S2" desc="Main"><CircPipe diameter="600"/></Pipe>
      <Pipe name="C1" refStart="S1" refEnd="S2"><Channel height="1.5" widthTop="3" widthBottom="2"/></Pipe>
      <Pipe name="E1" refStart="S1" refEnd="S2"><ElliPipe height="0.8" span="1.2"/></Pipe>
      <Pipe name="G1" refStart="S1" refEnd="S2"><EggPipe height="1" span="0.7"/></Pipe>
      <Pipe name="R1" refStart="S1" refEnd="S2"><RectPipe height="1" width="2"/></Pipe>
      <Pipe name="U1" refStart="S1" refEnd="S2"><Center>1025 2025</Center></Pipe>
    </Pipes>
  </PipeNetwork>
</PipeNetworks>)";

TEST_F(LandXMLTest, PipesAndStructures) {
    ASSERT_TRUE(load(Document(kPipeNetwork)));
    // Structures lie in one map under their own names rather than inside their network, so each
    // records the name of its network.
    const auto& structs = parser.getStructMap();
    ASSERT_EQ(structs.size(), 3u);
    const QV::Struct& s1 = structs.at(L"S1");
    EXPECT_EQ(s1.network, L"Storm");
    ASSERT_EQ(s1.inverts.size(), 1u);
    EXPECT_EQ(s1.inverts[0].refPipe, L"P7");
    EXPECT_EQ(s1.inverts[0].elev, 101.0);
    EXPECT_EQ(s1.inverts[0].flowDir, L"out");

    const auto& pipes = parser.getPipeMap();
    ASSERT_EQ(pipes.size(), 6u);
    const QV::Pipe& p7 = pipes.at(L"P7");
    EXPECT_EQ(p7.refStart, L"S1");
    EXPECT_EQ(p7.refEnd, L"S2");
    EXPECT_EQ(p7.desc, L"Main");
    // The shape follows from which child element the pipe has, and that also decides which of the
    // size fields are filled: diameter for this one, height and the two widths for the channel
    // below.
    EXPECT_EQ(p7.shape, QV::Pipe::Circular);
    // The number is kept as the file has it, in the diameter unit. Converting it is the caller's
    // task, as the end of this test does.
    EXPECT_EQ(p7.diameter, 600.0);
    const QV::Pipe& c1 = pipes.at(L"C1");
    EXPECT_EQ(c1.shape, QV::Pipe::Channel);
    EXPECT_EQ(c1.height, 1.5);
    EXPECT_EQ(c1.widthTop, 3.0);
    EXPECT_EQ(c1.widthBottom, 2.0);
    EXPECT_EQ(pipes.at(L"E1").shape, QV::Pipe::Elliptical);
    EXPECT_EQ(pipes.at(L"E1").span, 1.2);
    EXPECT_EQ(pipes.at(L"G1").shape, QV::Pipe::Egg);
    EXPECT_EQ(pipes.at(L"R1").shape, QV::Pipe::Rectangular);
    EXPECT_EQ(pipes.at(L"R1").width, 2.0);
    // A pipe without a shape element is still kept. It has a centre instead, which the test of
    // curved pipes uses.
    EXPECT_EQ(pipes.at(L"U1").shape, QV::Pipe::NoShape);
    // Diameters in millimetres: 600 is 0.6 m.
    EXPECT_DOUBLE_EQ(orv::UnitConverter::UnitToMeters(
                         static_cast<orv::Unit>(parser.getSourceDiameterUnits()), p7.diameter),
                     0.6);
}

TEST_F(LandXMLTest, StructureConversion) {
    ASSERT_TRUE(load(Document(kPipeNetwork)));
    const auto& structs = parser.getStructMap();
    struct Case {
        const wchar_t* name;
        double x, y, z, sizeX, sizeY, height, orientation;
        int type;
    };
    // S1 has a rim and a sump, so its height is 105.5 - 100.5 = 5 and it is a shaft. S2 has no
    // sump, so its height is 0 and it is a joint. The elevation is that of the rim: S2's centre
    // says 103, yet 104 is expected. A diameter fills both sizes; a rectangle gives length, then
    // width.
    const Case cases[] = {
        {L"S1", 2000, 1000, 105.5, 1200, 1200, 5.0, 0, orv::PipeConnectorShaft},
        {L"S2", 2050, 1000, 104, 1500, 900, 0.0, 30, orv::PipeConnectorJoint},
    };
    for (const auto& c : cases) {
        // These are declared anew for each case, so a result of S1 cannot pass for one of S2.
        std::vector<V3> geometry;
        double sx = 0, sy = 0, h = 0, o = 0;
        int type = 3;
        orv::LandXMLStructConverter::Convert(structs.at(c.name), geometry, sx, sy, h, o, type);
        ASSERT_EQ(geometry.size(), 1u);
        EXPECT_EQ(geometry[0][0], c.x);
        EXPECT_EQ(geometry[0][1], c.y);
        EXPECT_EQ(geometry[0][2], c.z);
        EXPECT_EQ(sx, c.sizeX);
        EXPECT_EQ(sy, c.sizeY);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(o, c.orientation);
        EXPECT_EQ(type, c.type);
    }
    std::vector<V3> geometry;
    double sx = 0, sy = 0, h = 0, o = 0;
    int type = 3;
    // The centre of S3 is text without numbers. The parser keeps the structure all the same, and
    // it is the conversion that throws, so a caller that goes through all structures has to catch
    // this for each one.
    EXPECT_THROW(
        orv::LandXMLStructConverter::Convert(structs.at(L"S3"), geometry, sx, sy, h, o, type),
        QV::Exception);
}

TEST_F(LandXMLTest, PipeConversionStraightAndCurved) {
    ASSERT_TRUE(load(Document(kPipeNetwork)));
    // The heights here are those of the rims. The pipe must run at the invert elevations passed
    // separately, so 105.5 and 104 may not appear in the result.
    const V3 start(2000, 1000, 105.5), end(2050, 1000, 104);
    std::vector<V3> straight =
        orv::LandXMLPipeConverter::Convert(start, end, QV::Point(), 101.0, 100.5);
    ASSERT_EQ(straight.size(), 2u);
    EXPECT_EQ(straight[0][0], 2000.0);
    EXPECT_EQ(straight[0][2], 101.0);
    EXPECT_EQ(straight[1][0], 2050.0);
    EXPECT_EQ(straight[1][2], 100.5);

    // U1's centre (northing 1025, easting 2025) is 25 * sqrt(2) from both ends: a quarter arc.
    const QV::Point& centre = parser.getPipeMap().at(L"U1").center;
    std::vector<V3> arc = orv::LandXMLPipeConverter::Convert(start, end, centre, 101.0, 100.0);
    // Seen from the centre, the ends lie 90 degrees apart; chords of 2 degrees make 45 of them and
    // so 46 points.
    ASSERT_EQ(arc.size(), 46u); // 90 degrees in chords of 2
    for (size_t i = 0; i < arc.size(); ++i) {
        EXPECT_NEAR(Dist(arc[i], 2025.0, 1025.0), 25.0 * std::sqrt(2.0), 1e-9);
        // The elevation falls evenly along the arc by 1/45 a chord, from 101 at index 0 to 100 at
        // index 45.
        EXPECT_NEAR(arc[i][2], 101.0 - static_cast<double>(i) / 45.0, 1e-12);
    }
    // Index 23 is one degree past the lowest point, at y of about 1025 - 35.35 = 989.65. The
    // longer way round would pass north of the centre.
    EXPECT_LT(arc[23][1], 1000.0); // the shorter way round passes south of the chord

    // A centre that is not equally far from both ends leaves the pipe straight.
    QV::Point off;
    // The point is filled by hand in file order, northing then easting, and dims says that the
    // third value is not set. It lies 14.1 from the start and 41.2 from the end, so no circle
    // around it meets both.
    off.dims = 2;
    off.v[0] = 1010;
    off.v[1] = 2010;
    EXPECT_EQ(orv::LandXMLPipeConverter::Convert(start, end, off, 101.0, 100.0).size(), 2u);
}

// ------------------------------------------------------------------------------------------
// Files that are refused

struct RefusedCase {
    const char* what;
    std::string text;
    const wchar_t* reason; // part of the error message
    int sniff;             // what isLandXMLFileValid says: 0 false, 1 true, -1 not asked
};

TEST_F(LandXMLTest, MalformedAndHostileFilesAreRefused) {
    // Both files really exist, so a parser that followed the references would find something to
    // read. A missing file could otherwise be the cause of the refusal.
    std::ofstream(dir.sub("secret.txt")) << "TOP SECRET";
    std::ofstream(dir.sub("evil.dtd")) << "<!ENTITY leak SYSTEM \"secret.txt\">";
    const std::string secret = "file://" + dir.sub("secret.txt");
    // This opens 10000 elements and closes none. The message about depth is expected, so the limit
    // has to act while reading, before the end of the text makes the file not well-formed.
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<Parcels><Parcel name=\"x\">";
    // Each level stands for ten of the level below, so lol9 would expand to a thousand million
    // copies of "lol", about 3 GB, from a file of a few lines. The refusal must come before any
    // expansion.
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE LandXML [\n<!ENTITY lol \"lol\">\n";
    laughs += "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n";
    for (int i = 2; i <= 9; ++i) {
        std::string e = "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            e += "&lol" + std::to_string(i - 1) + ";";
        laughs += e + "\">\n";
    }
    laughs += "]>\n<LandXML><Project name=\"&lol9;\"/></LandXML>\n";

    // The reason is checked as well as the refusal, so that a file turned away for some other
    // cause does not pass. The cases with -1 begin with a proper LandXML root and go wrong only
    // later.
    const RefusedCase cases[] = {
        {"unclosed element", Document("<Surfaces><Surface name=\"S\">"), L"not well-formed", -1},
        {"mismatched tags", "<LandXML><Units></LandXML>", L"not well-formed", -1},
        {"garbage", "this is not XML at all", L"not well-formed", 0},
        {"empty file", "", L"not well-formed", 0},
        {"invalid UTF-8", "<LandXML><Project name=\"\xff\xfe\"/></LandXML>", L"not well-formed",
         -1},
        {"other root element", "<?xml version=\"1.0\"?><gpx version=\"1.1\"/>", L"root element", 0},
        {"billion laughs", laughs, L"entities", 0},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE LandXML [<!ENTITY xxe SYSTEM \"" + secret +
             "\">]><LandXML><Project name=\"&xxe;\"/></LandXML>",
         L"entities", 0},
        {"external parameter entity",
         "<?xml version=\"1.0\"?><!DOCTYPE LandXML [<!ENTITY % dtd SYSTEM \"evil.dtd\"> %dtd;]>"
         "<LandXML><Project name=\"&leak;\"/></LandXML>",
         L"entities", 0},
        {"network entity",
         "<?xml version=\"1.0\"?><!DOCTYPE LandXML [<!ENTITY net SYSTEM "
         "\"http://127.0.0.1:9/x\">]><LandXML>&net;</LandXML>",
         L"entities", 0},
        {"nesting too deep", "<LandXML>" + deep,
         L"is not read: its elements nest more than 256 levels deep", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring path = write(c.text, "refused.xml");
        EXPECT_FALSE(parser.loadLandXMLFile(path));
        // After a failed load there is no content at all, not a partly filled one, so callers must
        // check the pointer before using it.
        EXPECT_EQ(parser.getLandXMLContent(), nullptr);
        EXPECT_NE(parser.getErrorMessage().find(c.reason), std::wstring::npos)
            << std::string(parser.getErrorMessage().begin(), parser.getErrorMessage().end());
        // The message names the file, which helps when several are loaded in a row.
        EXPECT_NE(parser.getErrorMessage().find(path), std::wstring::npos);
        if (c.sniff >= 0)
            EXPECT_EQ(LandXMLParser::isLandXMLFileValid(path), c.sniff == 1);
        // The map getters can still be called without content and then give an empty map.
        EXPECT_TRUE(parser.getSurfaceMap().empty());
    }
}

// Cut and damaged copies of a file with every kind of element: each is read or refused, the
// process survives, and what is read is usable.
TEST_F(LandXMLTest, CutAndDamagedFilesNeverCrash) {
    // The text joins surfaces, pipes, points, alignments, nested parcels and roadways, so that a
    // cut or a damaged byte can fall inside any of these readers.
    const std::string whole =
        Document(std::string(kTinSurface) + kPipeNetwork +
                 "<CgPoints><CgPoint name=\"c\">1 2</CgPoint></CgPoints><Alignments><Alignment "
                 "name=\"A\"><CoordGeom><Curve rot=\"cw\"><Start pntRef=\"c\"/><Center>0 "
                 "0</Center><End>2 1</End></Curve><Spiral><Start>2 1</Start><PI>3 3</PI><End>5 "
                 "4</End></Spiral></CoordGeom></Alignment></Alignments><Parcels><Parcel "
                 "name=\"B\"><Parcels><Parcel name=\"L\"><CoordGeom><IrregularLine><PntList3D>1 "
                 "2 3 4 5 6 7</PntList3D></IrregularLine></CoordGeom></Parcel></Parcels></Parcel>"
                 "</Parcels><Roadways><Roadway name=\"R\" alignmentRefs=\"A\"/></Roadways>");
    ASSERT_TRUE(load(whole));
    // Passing the result through the converters shows whether a damaged file that was accepted
    // left data they cannot cope with. The results themselves are not looked at.
    auto use = [&] {
        orv::LandXMLSurfaceConverter::PointRefs refs;
        std::vector<V3> corners;
        for (const auto& s : parser.getSurfaceMap())
            orv::LandXMLSurfaceConverter(refs).triangles(s.second, nullptr, corners);
        orv::LandXMLAlignmentConverter lines(1.0);
        for (const auto& a : parser.getAlignmentMap())
            lines.convert(a.second);
        for (const auto& p : parser.getParcelMap())
            for (const auto& sub : p.second.parcels)
                lines.convert(sub.coordGeom);
        for (const auto& st : parser.getStructMap()) {
            std::vector<V3> g;
            double a = 0, b = 0, c = 0, d = 0;
            int t = 3;
            // QV::Exception is an allowed outcome, and S3 causes it even in the undamaged text. An
            // exception of another type would leave the lambda and fail the test.
            try {
                orv::LandXMLStructConverter::Convert(st.second, g, a, b, c, d, t);
            } catch (const QV::Exception&) {
            }
        }
    };
    int read = 0;
    // The cuts start with an empty file and move on by 13 bytes, so they fall inside names, values
    // and tags. The full text is not among them, since n stays below its size.
    for (size_t n = 0; n < whole.size(); n += 13) {
        if (load(whole.substr(0, n))) {
            ++read;
            use();
        } else {
            EXPECT_FALSE(parser.getErrorMessage().empty());
        }
    }
    // A copy that lacked just the final newline would still be whole. The count of 0 thus needs
    // the steps to miss that length, which is worth checking when the text or the step changes.
    EXPECT_EQ(read, 0); // no cut copy is a whole document
    // The fixed seed gives the same damage on each run, so a failure can be repeated. The
    // arithmetic is unsigned because its overflow wraps by definition.
    unsigned seed = 12345;
    // The bytes include markup characters, a zero, one that cannot occur in UTF-8, and some that
    // change a number without breaking the XML, so that part of the damage can get past the XML
    // parser.
    const char junk[] = {'<', '>', '&', '"', '\0', '\xff', ' ', '9', '-', '/'};
    for (int round = 0; round < 300; ++round) {
        // Each round starts from the undamaged text; otherwise the damage would pile up and soon
        // no file would get as far as the model.
        std::string damaged = whole;
        for (int k = 0; k < 3; ++k) {
            seed = seed * 1103515245u + 12345u;
            // Position and replacement use different bits of the seed and leave out the lowest
            // ones, which repeat quickly in a generator of this kind. Two of the three positions
            // may coincide.
            size_t at = (seed >> 8) % damaged.size();
            damaged[at] = junk[(seed >> 4) % sizeof junk];
        }
        // Either result is accepted here, since some changes are harmless; the test fails only on
        // a crash or an unexpected exception.
        if (load(damaged))
            use();
    }
}

// An external DTD is never read: the entity it would declare stays unknown, and nothing of
// the file it names reaches the model.
TEST_F(LandXMLTest, ExternalDtdIsNotLoaded) {
    std::ofstream(dir.sub("secret.txt")) << "TOP SECRET";
    std::ofstream(dir.sub("evil.dtd")) << "<!ENTITY leak SYSTEM \"secret.txt\">";
    // Here the document type names an outside file and declares nothing itself, unlike the refused
    // cases, which declare their entities inside the document.
    std::wstring path = write("<?xml version=\"1.0\"?><!DOCTYPE LandXML SYSTEM \"evil.dtd\">"
                              "<LandXML><Surfaces><Surface name=\"S\" desc=\"a&leak;b\"/>"
                              "</Surfaces></LandXML>",
                              "dtd.xml");
    // Reading the file with the entity left out and refusing it are both allowed. What must hold
    // is that the text of the secret file is not in the description, or that a refusal has a
    // message.
    if (parser.loadLandXMLFile(path)) {
        const std::wstring& desc = parser.getSurfaceMap().at(L"S").desc;
        EXPECT_EQ(desc.find(L"SECRET"), std::wstring::npos);
    } else {
        EXPECT_FALSE(parser.getErrorMessage().empty());
    }
}

TEST_F(LandXMLTest, MissingFileAndReloading) {
    EXPECT_FALSE(parser.loadLandXMLFile(dir.wsub("absent.xml")));
    // A missing file gets its own message, so it can be told from one that was read but is not
    // well-formed.
    EXPECT_NE(parser.getErrorMessage().find(L"cannot be read"), std::wstring::npos);
    EXPECT_FALSE(LandXMLParser::isLandXMLFileValid(dir.wsub("absent.xml")));
    // A good file after a bad one, then a bad one again: nothing of the good one stays.
    std::wstring good = write(Document(kTinSurface), "good.xml");
    EXPECT_TRUE(LandXMLParser::isLandXMLFileValid(good));
    ASSERT_TRUE(parser.loadLandXMLFile(good));
    // A successful load clears the message left by the failed one before it, so an empty message
    // goes with success.
    EXPECT_TRUE(parser.getErrorMessage().empty());
    EXPECT_EQ(parser.getSurfaceMap().size(), 1u);
    // The unclosed root makes the load fail after a good one. The surfaces of the good file must
    // go, and the units getter still answers with metres although there is no document.
    EXPECT_FALSE(load("<LandXML>"));
    EXPECT_TRUE(parser.getSurfaceMap().empty());
    EXPECT_EQ(parser.getSourceUnits(), orv::Meters);
}

TEST_F(LandXMLTest, AFileNamedInUnicodeIsRead) {
    // The name is given as UTF-8 bytes. Its last character before the extension lies beyond U+FFFF
    // and takes two units where wchar_t has 16 bits, so a conversion that handles one unit at a
    // time would not find the file.
    std::wstring path = write(Document(kTinSurface), "Gel\xc3\xa4nde \xf0\x9f\x97\xba.landxml");
    ASSERT_TRUE(parser.loadLandXMLFile(path));
    EXPECT_EQ(parser.getSurfaceMap().size(), 1u);
}

} // namespace

} // namespace land_xml_test
