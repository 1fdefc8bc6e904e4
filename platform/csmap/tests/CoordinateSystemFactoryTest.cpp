/*
 * Tests the coordinate system factory through its public interface: creating systems from codes
 * and WKT, turning them back into codes, listing categories, and reading ranges and units.
 * Expected values come from the built-in dictionary, from PROJ's EPSG data and from the dictionary
 * file in the test data folder. That folder is put into the environment by a static initializer,
 * before main starts, because the dictionary is built once and then shared by the tests of the
 * process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "csmap/CoordinateSystemFactory.h"
#include "csmap/Exception.h"
#include "csmap/Units.h"

namespace coordinate_system_factory_test {

using namespace csmap;

namespace {

// The dictionary reads its file once per process, so the folder is set before any test runs.
const int kDictionaryPathSet = setenv("TUTELA_DICTIONARY_PATH", SV_TEST_DATA_DIR, 1);

bool Contains(const std::vector<std::wstring>& list, const std::wstring& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

// Checks that a code and its EPSG equivalent lead to the same dictionary entry, with matching
// projection, unit and scale.
TEST(CoordinateSystemFactoryTest, DictionaryCodesDescribeTheirSystems) {
    CoordinateSystemFactory factory;
    // The expected code differs from the given one where the dictionary has an alias: EPSG:32733
    // comes back as UTM84-33S, while EPSG:2263 has none and keeps its own. The scale of a degree
    // is its length in meters on the WGS 84 equator, 6378137 * pi / 180 = 111319.49.
    struct Case {
        const wchar_t* code;
        const wchar_t* expectedCode;
        int projection;
        int unit;
        double scale;
    } cases[] = {
        {L"LL84", L"LL84", ProjectionLongLat, UnitDegree, 111319.49079327357},
        {L"EPSG:4326", L"LL84", ProjectionLongLat, UnitDegree, 111319.49079327357},
        {L"UTM84-32N", L"UTM84-32N", ProjectionOther, UnitMeter, 1.0},
        {L"EPSG:32733", L"UTM84-33S", ProjectionOther, UnitMeter, 1.0},
        {L"epsg:3857", L"WGS84.PseudoMercator", ProjectionOther, UnitMeter, 1.0},
        {L"EPSG:2263", L"EPSG:2263", ProjectionOther, UnitUSSurveyFoot, 1200.0 / 3937.0},
        {L"XY-M", L"XY-M", ProjectionNonEarth, UnitMeter, 1.0},
        {L"XY-FT", L"XY-FT", ProjectionNonEarth, UnitUSSurveyFoot, 0.3048006096012192},
    };
    for (const auto& c : cases) {
        // Narrowing character by character is enough here, as the codes are plain ASCII.
        SCOPED_TRACE(std::string(c.code, c.code + wcslen(c.code)));
        auto cs = factory.CreateFromCode(c.code);
        ASSERT_TRUE(cs);
        EXPECT_EQ(cs->GetCode(), c.expectedCode);
        EXPECT_EQ(cs->GetProjectionCode(), c.projection);
        EXPECT_EQ(cs->GetUnitCode(), c.unit);
        // The tolerance is relative, so it is equally strict for a foot and for a degree of 111
        // km.
        EXPECT_NEAR(cs->GetUnitScale(), c.scale, 1e-9 * c.scale);
        EXPECT_FALSE(cs->GetDescription().empty());
        EXPECT_FALSE(cs->GetUnits().empty());
        EXPECT_FALSE(cs->ToWkt().empty());
    }
}

TEST(CoordinateSystemFactoryTest, UnknownCodesAndBadTextThrow) {
    CoordinateSystemFactory factory;
    // Covers an unknown number, an unknown alias, empty text, a PROJ string that is not a code,
    // and a valid code with text after it. IsValid has to agree with CreateFromCode on each.
    for (const wchar_t* code : {L"EPSG:99999", L"LL85", L"", L"+proj=longlat", L"EPSG:4326 x"}) {
        EXPECT_THROW(factory.CreateFromCode(code), Exception);
        EXPECT_FALSE(factory.IsValid(code));
    }
    EXPECT_THROW(factory.Create(L"GEOGCS[broken"), Exception);
    // Create reads WKT, so even a valid dictionary code is refused here.
    EXPECT_THROW(factory.Create(L"LL84"), Exception);
    try {
        factory.CreateFromCode(L"NOPE:1");
        // Reached only if nothing was thrown; it records the failure and leaves the test.
        FAIL();
    } catch (const Exception& e) {
        // The message stays general and the details carry the code that was asked for.
        EXPECT_EQ(e.GetExceptionMessage(), L"Unknown coordinate system code.");
        EXPECT_EQ(e.GetDetails(), L"NOPE:1");
    }
}

// Goes from code to WKT and back, and expects both the code and the system to survive. EPSG:2056
// stands for systems without an alias, the two X-Y codes for systems without any EPSG number.
TEST(CoordinateSystemFactoryTest, WktRoundTripsToTheCode) {
    CoordinateSystemFactory factory;
    for (const wchar_t* code : {L"LL84", L"UTM84-32N", L"EPSG:2056", L"XY-M", L"XY-FT"}) {
        std::wstring wkt = factory.ConvertCoordinateSystemCodeToWkt(code);
        ASSERT_FALSE(wkt.empty());
        EXPECT_EQ(factory.ConvertWktToCoordinateSystemCode(wkt), code);
        auto a = factory.CreateFromCode(code);
        auto b = factory.Create(wkt);
        EXPECT_TRUE(a->IsSame(*b));
        EXPECT_EQ(a->GetUnitCode(), b->GetUnitCode());
    }
    // A search backwards from position 0 can match only at the start, so this means "begins with".
    // GEOGCS is the WKT1 keyword; WKT2 would begin with GEOGCRS.
    EXPECT_EQ(factory.ConvertCoordinateSystemCodeToWkt(L"LL84").rfind(L"GEOGCS[", 0), 0u);
}

// Feeds in WKT of other dialects that carries no authority code, so the system has to be
// recognized from its datum and parameters.
TEST(CoordinateSystemFactoryTest, ReadsWkt2AndEsriWkt) {
    CoordinateSystemFactory factory;
    const wchar_t* esri =
        L"PROJCS[\"WGS_1984_UTM_Zone_32N\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\","
        L"SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],"
        L"UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],"
        L"PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"False_Northing\",0.0],"
        L"PARAMETER[\"Central_Meridian\",9.0],PARAMETER[\"Scale_Factor\",0.9996],"
        L"PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"Meter\",1.0]]";
    // A central meridian of 9 degrees is that of UTM zone 32, as 32 * 6 - 183 = 9.
    EXPECT_EQ(factory.Create(esri)->GetCode(), L"UTM84-32N");
    const wchar_t* wkt2 =
        L"GEOGCRS[\"WGS 84\",DATUM[\"World Geodetic System 1984\",ELLIPSOID[\"WGS 84\","
        L"6378137,298.257223563]],CS[ellipsoidal,2],AXIS[\"latitude\",north,ANGLEUNIT["
        L"\"degree\",0.0174532925199433]],AXIS[\"longitude\",east,ANGLEUNIT[\"degree\","
        L"0.0174532925199433]]]";
    // The text names latitude as the first axis and must still be recognized as LL84.
    EXPECT_EQ(factory.Create(wkt2)->GetCode(), L"LL84");
    const wchar_t* esriGeographic =
        L"GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,"
        L"298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";
    EXPECT_EQ(factory.Create(esriGeographic)->GetCode(), L"LL84");
    // WKT1 with a datum shift to WGS 84 keeps it for transforms.
    const wchar_t* towgs84 =
        L"GEOGCS[\"DHDN\",DATUM[\"Deutsches_Hauptdreiecksnetz\",SPHEROID[\"Bessel 1841\","
        L"6377397.155,299.1528128],TOWGS84[598.1,73.7,418.2,0.202,0.045,-2.455,6.7]],"
        L"PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]";
    auto dhdn = factory.Create(towgs84);
    EXPECT_EQ(dhdn->GetProjectionCode(), ProjectionLongLat);
    // The datum warning is left on, so the Transform call below would throw if the shift
    // parameters had been lost and PROJ had fallen back to a ballpark operation.
    auto shift = factory.GetTransform(*dhdn, *factory.CreateFromCode(L"LL84"));
    ASSERT_TRUE(shift);
    double lon = 10.0, lat = 50.0;
    shift->Transform(lon, lat); // not a guessed (ballpark) shift: no exception
    // A hundred-thousandth of a degree is about 0.7 m at latitude 50. A smaller change would mean
    // the datum shift was not applied.
    EXPECT_GT(std::fabs(lon - 10.0), 1e-5);
    // A system PROJ cannot identify has no code but stays usable.
    const wchar_t* custom =
        L"PROJCS[\"Local TM\",GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\","
        L"6378137,298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],"
        L"PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"latitude_of_origin\",0],"
        L"PARAMETER[\"central_meridian\",8.123],PARAMETER[\"scale_factor\",1],"
        L"PARAMETER[\"false_easting\",0],PARAMETER[\"false_northing\",0],UNIT[\"metre\",1]]";
    // A central meridian of 8.123 fits no standard zone. The code is therefore empty, the
    // description falls back to the name in the WKT, and a transform can still be made.
    auto cs = factory.Create(custom);
    EXPECT_EQ(cs->GetCode(), L"");
    EXPECT_EQ(cs->GetDescription(), L"Local TM");
    EXPECT_TRUE(factory.GetTransform(*cs, *factory.CreateFromCode(L"LL84")));
}

// Systems given without an authority code, read several times over in turn: each keeps the code
// PROJ's projinfo --identify finds for it with full confidence (none for the last two).
TEST(CoordinateSystemFactoryTest, SystemsReadAgainKeepTheirOwnCodes) {
    CoordinateSystemFactory factory;
    // The first two are standard zones, with central meridians 33 * 6 - 183 = 15 and 10 * 6 - 183
    // = -123. The last two have parameters of their own and expect an empty code.
    const struct Case {
        const wchar_t* wkt;
        const wchar_t* code;
    } cases[] = {
        {L"PROJCS[\"WGS_1984_UTM_Zone_33N\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\","
         L"SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],"
         L"UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],"
         L"PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"False_Northing\",0.0],"
         L"PARAMETER[\"Central_Meridian\",15.0],PARAMETER[\"Scale_Factor\",0.9996],"
         L"PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"Meter\",1.0]]",
         L"UTM84-33N"},
        {L"PROJCS[\"NAD_1983_UTM_Zone_10N\",GEOGCS[\"GCS_North_American_1983\","
         L"DATUM[\"D_North_American_1983\",SPHEROID[\"GRS_1980\",6378137,298.257222101]],"
         L"PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.017453292519943295]],"
         L"PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",500000],"
         L"PARAMETER[\"False_Northing\",0],PARAMETER[\"Central_Meridian\",-123],"
         L"PARAMETER[\"Scale_Factor\",0.9996],PARAMETER[\"Latitude_Of_Origin\",0],"
         L"UNIT[\"Meter\",1]]",
         L"UTM83-10"},
        {L"PROJCS[\"DHDN.Berlin/Cassini\",GEOGCS[\"DHDN.LL\",DATUM[\"DHDN\",SPHEROID[\"BESSEL\","
         L"6377397.155,299.15281535],TOWGS84[582,105,414,-1.04,-0.35,3.08,8.3]],"
         L"PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.017453292519943295]],"
         L"PROJECTION[\"Cassini_Soldner\"],PARAMETER[\"false_easting\",40000],"
         L"PARAMETER[\"false_northing\",10000],PARAMETER[\"central_meridian\",13.62720366666667],"
         L"PARAMETER[\"latitude_of_origin\",52.41864827777778],UNIT[\"Meter\",1]]",
         L""},
        {L"PROJCS[\"Local TM\",GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\","
         L"6378137,298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],"
         L"PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"latitude_of_origin\",0],"
         L"PARAMETER[\"central_meridian\",8.123],PARAMETER[\"scale_factor\",1],"
         L"PARAMETER[\"false_easting\",0],PARAMETER[\"false_northing\",0],UNIT[\"metre\",1]]",
         L""},
    };
    // Going through the whole list three times puts other systems between two readings of the same
    // one. A result remembered for the wrong text would show up from the second round on.
    for (int round = 0; round < 3; ++round)
        for (const Case& c : cases) {
            // The first 40 characters are enough to tell the cases apart in a failure message.
            SCOPED_TRACE(std::to_string(round) + " " + std::string(c.wkt, c.wkt + 40));
            auto cs = factory.Create(c.wkt);
            ASSERT_TRUE(cs);
            EXPECT_EQ(cs->GetCode(), c.code);
            // The direct conversion must agree with the code of the created system, including the
            // empty one.
            EXPECT_EQ(factory.ConvertWktToCoordinateSystemCode(c.wkt), c.code);
        }
}

TEST(CoordinateSystemFactoryTest, CategoriesAndTheirSystems) {
    CoordinateSystemFactory factory;
    // Categories of the dictionary and the two EPSG ones are expected in a single list.
    auto categories = factory.EnumerateCategories();
    for (const wchar_t* c :
         {L"World", L"UTM, WGS84", L"Arbitrary X-Y", L"EPSG geographic", L"EPSG projected"})
        EXPECT_TRUE(Contains(categories, c));

    auto utm = factory.EnumerateCoordinateSystems(L"UTM, WGS84");
    // 60 zones in two hemispheres make 120. The northern ones come first, so index 0 is zone 1
    // north and index 119 is zone 60 south.
    ASSERT_EQ(utm.size(), 120u);
    EXPECT_EQ(utm[0][L"Code"], L"UTM84-1N");
    EXPECT_EQ(utm[119][L"Code"], L"UTM84-60S");

    auto xy = factory.EnumerateCoordinateSystems(L"Arbitrary X-Y");
    // A scale and rotation system would report NERTH-SRT; the one from the dictionary file is
    // listed under Site grids instead.
    for (auto& set : xy)
        EXPECT_EQ(set[L"Projection"], L"NERTH");

    auto geographic = factory.EnumerateCoordinateSystems(L"EPSG geographic");
    // Just a lower bound, as the exact number depends on the installed PROJ database. The same
    // holds for the projected systems below.
    EXPECT_GT(geographic.size(), 100u);
    bool found4326 = false;
    for (auto& set : geographic) {
        EXPECT_EQ(set[L"Projection"], L"LL");
        // Systems in the EPSG categories are listed by EPSG code, even where the dictionary has an
        // alias such as LL84.
        found4326 = found4326 || set[L"Code"] == L"EPSG:4326";
    }
    EXPECT_TRUE(found4326);
    EXPECT_GT(factory.EnumerateCoordinateSystems(L"EPSG projected").size(), 1000u);
    // An unknown category is an error, not an empty list.
    EXPECT_THROW(factory.EnumerateCoordinateSystems(L"No such category"), Exception);

    // A system with an alias belongs both to its dictionary category and to the matching EPSG
    // category.
    auto ll = factory.CreateFromCode(L"LL84")->GetCategories();
    EXPECT_TRUE(Contains(ll, L"World"));
    EXPECT_TRUE(Contains(ll, L"EPSG geographic"));
    auto zone = factory.CreateFromCode(L"UTM84-32N")->GetCategories();
    EXPECT_TRUE(Contains(zone, L"UTM, WGS84"));
    EXPECT_TRUE(Contains(zone, L"EPSG projected"));
}

TEST(CoordinateSystemFactoryTest, EpsgCodeConversion) {
    CoordinateSystemFactory factory;
    // The EPSG side accepts a bare number or one with the EPSG prefix, and the result is the alias
    // if there is one.
    EXPECT_EQ(factory.ConvertCode(L"4326", CodeFormatEpsg, CodeFormatDictionary), L"LL84");
    EXPECT_EQ(factory.ConvertCode(L"EPSG:32632", CodeFormatEpsg, CodeFormatDictionary),
              L"UTM84-32N");
    EXPECT_EQ(factory.ConvertCode(L"2056", CodeFormatEpsg, CodeFormatDictionary), L"EPSG:2056");
    // Unlike CreateFromCode, the conversion reports an unknown or malformed number with an empty
    // text and does not throw.
    EXPECT_EQ(factory.ConvertCode(L"99999", CodeFormatEpsg, CodeFormatDictionary), L"");
    EXPECT_EQ(factory.ConvertCode(L"43a6", CodeFormatEpsg, CodeFormatDictionary), L"");
    // In this direction the result is the bare number, without the prefix. XY-M has no EPSG
    // number, so it converts to empty text.
    EXPECT_EQ(factory.ConvertCode(L"UTM84-32N", CodeFormatDictionary, CodeFormatEpsg), L"32632");
    EXPECT_EQ(factory.ConvertCode(L"XY-M", CodeFormatDictionary, CodeFormatEpsg), L"");
}

TEST(CoordinateSystemFactoryTest, UsefulRange) {
    CoordinateSystemFactory factory;
    auto ll = factory.CreateFromCode(L"LL84");
    EXPECT_DOUBLE_EQ(ll->GetMinX(), -180.0);
    EXPECT_DOUBLE_EQ(ll->GetMaxY(), 90.0);
    auto utm = factory.CreateFromCode(L"UTM84-32N");
    // UTM puts its central meridian at an easting of 500000, so a range that covers the zone must
    // reach to both sides of it.
    EXPECT_LT(utm->GetMinX(), 500000.0);
    EXPECT_GT(utm->GetMaxX(), 500000.0);
    // A northing of 8000000 m lies at about 72 degrees north, so the range must extend beyond
    // that.
    EXPECT_GT(utm->GetMaxY(), 8000000.0);
    auto xy = factory.CreateFromCode(L"XY-M");
    // GetTransform relies on this exception to switch off the range check for sources without a
    // useful range.
    EXPECT_THROW(xy->GetMinX(), Exception);
}

TEST(CoordinateSystemFactoryTest, UnitCodeOfArbitrarySystems) {
    CoordinateSystemFactory factory;
    auto xy = factory.CreateFromCode(L"XY-M");
    // Changing the unit must carry through to the code, the scale and the unit name together.
    xy->SetUnitCode(UnitFoot);
    EXPECT_EQ(xy->GetUnitCode(), UnitFoot);
    EXPECT_DOUBLE_EQ(xy->GetUnitScale(), 0.3048);
    EXPECT_EQ(xy->GetUnits(), L"Foot");
    // An arbitrary X-Y system accepts lengths but not angles.
    EXPECT_THROW(xy->SetUnitCode(UnitDegree), Exception);
    auto ll = factory.CreateFromCode(L"LL84");
    // The unit of an earth system is part of its definition, so the change is refused and the
    // degree stays.
    EXPECT_THROW(ll->SetUnitCode(UnitMeter), Exception);
    EXPECT_EQ(ll->GetUnitCode(), UnitDegree);
}

// Depends on the Dictionary.csv in the test data folder, which supplies the codes used here.
TEST(CoordinateSystemFactoryTest, DictionaryFileAddsCodes) {
    CoordinateSystemFactory factory;
    auto gk = factory.CreateFromCode(L"DHDN.GK3");
    EXPECT_EQ(gk->GetCode(), L"DHDN.GK3");
    EXPECT_EQ(gk->GetDescription(), L"Gauss-Krueger zone 3, DHDN");
    // The EPSG number finds its way back to the alias from the file, just as it does for built-in
    // entries.
    EXPECT_EQ(factory.CreateFromCode(L"EPSG:31467")->GetCode(), L"DHDN.GK3");
    EXPECT_EQ(factory.ConvertCode(L"31467", CodeFormatEpsg, CodeFormatDictionary), L"DHDN.GK3");
    auto site = factory.CreateFromCode(L"SITE-FT");
    // The scale and rotation kind comes from a definition that begins with XY-SRT, and 0.3048
    // shows that the unit is the international foot, not the survey foot.
    EXPECT_EQ(site->GetProjectionCode(), ProjectionNonEarthScaleRotation);
    EXPECT_DOUBLE_EQ(site->GetUnitScale(), 0.3048);
    auto sites = factory.EnumerateCoordinateSystems(L"Site grids");
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0][L"Projection"], L"NERTH-SRT");
    // Neither code may be usable. ParseCsv leaves out rows with a malformed definition or without
    // a known linear unit, and a code left out is treated like any other unknown one.
    EXPECT_THROW(factory.CreateFromCode(L"BROKEN"), Exception);
    EXPECT_THROW(factory.CreateFromCode(L"NOUNIT"), Exception);
}

} // namespace coordinate_system_factory_test
