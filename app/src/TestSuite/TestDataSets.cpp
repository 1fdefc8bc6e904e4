/*
 * Holds the fixed data of the Salzburg, Berlin, Vancouver and Boston tests: coordinate systems,
 * attribute scripts and the table of Berlin's street classes. Each script defines a function
 * Process that takes a source record and a target feature, copies or derives the feature's
 * attributes and returns true on every path. The scripts are plain text to the C++ compiler, so a
 * misspelt field or a syntax error shows only when a script is run. All of them are constants
 * except the Berlin street script, which BerlinStreetScript builds on request from one template
 * and the table. Nothing here changes at run time, so the data can be read from an import's pool
 * thread as well.
 */
#include "TestSuite/TestDataSets.h"

namespace orv {
namespace testdata {

const wchar_t* const kSalzburgWkt =
    L"PROJCS[\"MGI / Austria GK Central\",GEOGCS[\"MGI\",DATUM[\"Militar_Geographische_Institute\","
    L"SPHEROID[\"Bessel 1841\",6377397.155,299.1528128,AUTHORITY[\"EPSG\",\"7004\"]],"
    L"TOWGS84[577.326,90.129,463.919,5.137,1.474,5.297,2.4232],AUTHORITY[\"EPSG\",\"6312\"]],"
    L"PRIMEM[\"Greenwich\",0,AUTHORITY[\"EPSG\",\"8901\"]],"
    L"UNIT[\"degree\",0.0174532925199433,AUTHORITY[\"EPSG\",\"9122\"]],"
    L"AUTHORITY[\"EPSG\",\"4312\"]],PROJECTION[\"Transverse_Mercator\"],"
    L"PARAMETER[\"latitude_of_origin\",0],PARAMETER[\"central_meridian\",13.33333333333333],"
    L"PARAMETER[\"scale_factor\",1],PARAMETER[\"false_easting\",0],"
    L"PARAMETER[\"false_northing\",-5000000],UNIT[\"metre\",1,AUTHORITY[\"EPSG\",\"9001\"]],"
    L"AUTHORITY[\"EPSG\",\"31255\"]]";

// The origin at 13.6272 east, 52.4186 north has the coordinates (40000, 10000), which keeps the
// Berlin test extent positive: its west edge, 13.085494, lies about 37 km west of the origin and
// still gets an easting near 3 km. The LandXML test models are created in this system too, so a
// change here moves them as well.
const wchar_t* const kBerlinWkt =
    L"PROJCS[\"DHDN.Berlin/Cassini\",GEOGCS[\"DHDN.LL\",DATUM[\"DHDN\",SPHEROID[\"BESSEL\","
    L"6377397.155,299.15281535],TOWGS84[582,105,414,-1.04,-0.35,3.08,8.3]],"
    L"PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.017453292519943295]],"
    L"PROJECTION[\"Cassini_Soldner\"],PARAMETER[\"false_easting\",40000],"
    L"PARAMETER[\"false_northing\",10000],PARAMETER[\"central_meridian\",13.62720366666667],"
    L"PARAMETER[\"latitude_of_origin\",52.41864827777778],UNIT[\"Meter\",1]]";

// A second system for Berlin, not interchangeable with kBerlinWkt: its eastings count from 500000
// at 15 degrees east, so a place at 13.4 degrees has about 391000 here, while kBerlinWkt gives it
// a value below 40000. The zero TOWGS84 values mean no datum shift to WGS 84.
const wchar_t* const kBerlinStreetsWkt =
    L"PROJCS[\"G-BR\",GEOGCS[\"LL-ETRS89\",DATUM[\"ETRS89\",SPHEROID[\"WGS84\",6378137,"
    L"298.25722293],TOWGS84[0,0,0,0,0,0,0]],PRIMEM[\"Greenwich\",0],"
    L"UNIT[\"Degree\",0.017453292519943295]],PROJECTION[\"Transverse_Mercator\"],"
    L"PARAMETER[\"false_easting\",500000],PARAMETER[\"false_northing\",0],"
    L"PARAMETER[\"central_meridian\",15],PARAMETER[\"scale_factor\",0.9996],"
    L"PARAMETER[\"latitude_of_origin\",0],UNIT[\"Meter\",1]]";

// The Vancouver model is created in this system, so its extent is given in these metres and not in
// degrees. Eastings count from 500000 at 123 degrees west: the extent's 487985 to 493223 lies
// about 12 to 7 km west of that meridian. A change of system needs a new extent in ModelSettings.
const wchar_t* const kVancouverWkt =
    L"PROJCS[\"NAD_1983_UTM_Zone_10N\",GEOGCS[\"GCS_North_American_1983\","
    L"DATUM[\"D_North_American_1983\",SPHEROID[\"GRS_1980\",6378137,298.257222101]],"
    L"PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.017453292519943295]],"
    L"PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",500000],"
    L"PARAMETER[\"False_Northing\",0],PARAMETER[\"Central_Meridian\",-123],"
    L"PARAMETER[\"Scale_Factor\",0.9996],PARAMETER[\"Latitude_Of_Origin\",0],"
    L"UNIT[\"Meter\",1]]";

// A system code instead of WKT text. BostonSettings spells out the same code for the model itself,
// so a change here does not reach the model.
const wchar_t* const kBostonTerrainCs = L"UTM83-19";

// The random number gives 0 to 99, and the remainder by 26 an index from 0 to 25: 80 gives 80 - 78
// = 2, 'Alcibiades'. Indexes 0 to 21 come up four times in a hundred, 22 to 25 three times. The 26
// must follow the list's length, or entries are never picked or the style is undefined. Roof
// heights run from 5 to just under 25. Both are drawn anew for each record, so two imports of the
// same data differ.
const wchar_t* const kSalzburgBuildingsScript =
    // The catalogue's styles, in the list's 26 places.
    L"var styles = ['brick_facades:Achilles', 'brick_facades:Adrenazon', "
    L"'brick_facades:Alcibiades', 'brick_facades:Conan', 'brick_facades:Achilles', "
    L"'brick_facades:Adrenazon', 'brick_facades:Alcibiades', 'brick_facades:Conan', "
    L"'brick_facades:Achilles', 'brick_facades:Adrenazon', 'brick_facades:Alcibiades', "
    L"'brick_facades:Conan', 'brick_facades:Achilles', 'brick_facades:Adrenazon', "
    L"'brick_facades:Alcibiades', 'brick_facades:Conan', 'brick_facades:Achilles', "
    L"'brick_facades:Adrenazon', 'brick_facades:Alcibiades', 'brick_facades:Conan', "
    L"'brick_facades:Achilles', 'brick_facades:Adrenazon', 'brick_facades:Alcibiades', "
    L"'brick_facades:Conan', 'brick_facades:Achilles', 'brick_facades:Tybalt'];\n"
    L"function Process(SOURCE, BUILDINGS) {\n"
    L"  BUILDINGS._ExternalID = SOURCE.GDO_GID;\n"
    L"  BUILDINGS.GENERALIZATION = 0.5;\n"
    L"  BUILDINGS._RoofHeight = 5.0 + 20.0 * Math.random();\n"
    L"  BUILDINGS._ManualStyle = styles[Math.floor(Math.random() * 100) % 26];\n"
    L"  return true;\n"
    L"}\n";

// STR_EINBAH closes one direction: 1 sets the backward lanes to 0, 2 the forward lanes. With any
// other value the script leaves both lane counts alone. The loose comparison also accepts the
// numbers as text.
const wchar_t* const kSalzburgRoadsScript = L"function Process(SOURCE, ROADS) {\n"
                                            L"  ROADS._ExternalID = SOURCE.GDO_GID;\n"
                                            L"  ROADS.GENERALIZATION = 1.0;\n"
                                            L"  ROADS._Name = SOURCE.STRNR;\n"
                                            L"  ROADS.MAX_SPEED = SOURCE.STR_SPEED;\n"
                                            L"  if (SOURCE.STR_EINBAH == 1)\n"
                                            L"    ROADS._LanesBackward = 0;\n"
                                            L"  else if (SOURCE.STR_EINBAH == 2)\n"
                                            L"    ROADS._LanesForward = 0;\n"
                                            L"  return true;\n"
                                            L"}\n";

// The source's type code goes over unchanged and no style is set here. For Salzburg the import
// step applies the style rules and runs the stylization scripts after the import.
const wchar_t* const kSalzburgCoveragesScript = L"function Process(SOURCE, COVERAGES) {\n"
                                                L"  COVERAGES._CoverageType = SOURCE.SIC_BT_BIO;\n"
                                                L"  COVERAGES._ExternalID = SOURCE.GDO_GID;\n"
                                                L"  return true;\n"
                                                L"}\n";

const wchar_t* const kSalzburgWaterScript = L"function Process(SOURCE, WATER_AREAS) {\n"
                                            L"  WATER_AREAS._ExternalID = SOURCE.GDO_GID;\n"
                                            L"  return true;\n"
                                            L"}\n";

// One constant on all three axes keeps the tree model's proportions; every tree gets the same
// size.
const wchar_t* const kSalzburgTreesScript = L"function Process(SOURCE, TREES) {\n"
                                            L"  TREES._ExternalID = SOURCE.GDO_GID;\n"
                                            L"  TREES._ModelScaleX = 10.0;\n"
                                            L"  TREES._ModelScaleY = 10.0;\n"
                                            L"  TREES._ModelScaleZ = 10.0;\n"
                                            L"  return true;\n"
                                            L"}\n";

// The source angle is turned back by 90 degrees and not wrapped: 90 becomes 0, 30 becomes -60.
const wchar_t* const kSalzburgFurnitureScript =
    L"function Process(SOURCE, CITY_FURNITURE) {\n"
    L"  CITY_FURNITURE._ExternalID = SOURCE.GDO_GID;\n"
    L"  CITY_FURNITURE._Description = SOURCE.SB_VZART;\n"
    L"  CITY_FURNITURE._ModelRotation = SOURCE.OB_WINKEL - 90;\n"
    L"  return true;\n"
    L"}\n";

// The source supplies only the ID. Cross section and depth are the same for every pipe, with the
// negative offset placing it below the reference height.
const wchar_t* const kSalzburgPipelinesScript = L"function Process(SOURCE, PIPELINES) {\n"
                                                L"  PIPELINES._ExternalID = SOURCE.GDO_GID;\n"
                                                L"  PIPELINES._Height = 0.25;\n"
                                                L"  PIPELINES._Width = 0.25;\n"
                                                L"  PIPELINES._ElevationOffset = -3.0;\n"
                                                L"  return true;\n"
                                                L"}\n";

// A macro and not a constant, because only adjacent literals are joined by the compiler; a pointer
// could not be put in front of the script text. The list has 13 entries, and both scripts that use
// it take a remainder by 13, so a change of its length must be made in both.
#define SV_FACADES                                                                                 \
    L"var facades = ['marble_stone_facades:Abigail', 'marble_stone_facades:Antigonis', "           \
    L"'concrete_glass_facades:Apemantus', 'marble_stone_facades:Boomslang', "                      \
    L"'marble_stone_facades:Cloe', 'brick_facades:Conan', 'marble_stone_facades:David', "          \
    L"'concrete_glass_facades:Ezra', 'marble_stone_facades:Dromia', "                              \
    L"'concrete_glass_facades:Hamlet', 'concrete_glass_facades:Haran', "                           \
    L"'marble_stone_facades:Jemina', 'metal_glass_facades:Lear'];\n"

// A height of 0, or the eaves value 9999, is replaced by 10. The slope comes from the ratio of
// ridge to eaves: 50 over 40 gives atan(0.25), about 14 degrees, which is set together with a roof
// material; 44 over 40 gives about 5.7 and sets neither, as the angle must exceed 10. It is capped
// at 45. Only heights strictly between 15 and 25 get a facade by ID, for example FeatId 27 gives
// index 1, 'Antigonis'; the replacement height 10 never does.
const wchar_t* const kBerlinBuildingsScript =
    SV_FACADES L"function Process(SOURCE, BUILDINGS) {\n"
               L"  BUILDINGS._ExternalID = SOURCE.FeatId;\n"
               L"  BUILDINGS._Name = SOURCE.LOCATION;\n"
               L"  var height = SOURCE.EavesAbsol - SOURCE.LowestZ;\n"
               L"  if (SOURCE.EavesAbsol == 9999.0 || height == 0)\n"
               L"    height = 10.0;\n"
               L"  BUILDINGS._RoofHeight = height;\n"
               L"  var angle = Math.atan(SOURCE.RidgeAbsol / SOURCE.EavesAbsol - 1) / 3.1416 * "
               L"180;\n"
               L"  if (angle > 45)\n"
               L"    angle = 45;\n"
               L"  if (angle > 10) {\n"
               L"    BUILDINGS._RoofSlope = angle;\n"
               L"    BUILDINGS._RoofMaterial = 'Bikepaths:p_bikelane01_2-1';\n"
               L"  }\n"
               L"  BUILDINGS._RuleStyle = 'brick_facades:Alcibiades';\n"
               L"  if (height > 15 && height < 25)\n"
               L"    BUILDINGS._ManualStyle = facades[SOURCE.FeatId % 13];\n"
               L"  return true;\n"
               L"}\n";

// The random scale, from 2 to just under 3, is drawn once and used for all three axes, so trees
// vary in size but not in shape.
const wchar_t* const kBerlinTreesScript =
    L"function Process(SOURCE, TREES) {\n"
    L"  TREES._ExternalID = SOURCE.FeatId;\n"
    L"  var scale = 2 + Math.random();\n"
    L"  TREES._ModelScaleX = scale;\n"
    L"  TREES._ModelScaleY = scale;\n"
    L"  TREES._ModelScaleZ = scale;\n"
    L"  TREES._RuleStyle = 'Vegetation_3D_Models:Tree_Platanus_acerifolia';\n"
    L"  return true;\n"
    L"}\n";

// Filled by BerlinStreetScript: %1 is the description, %2 the backward and %3 the forward lanes.
// The description lands inside single quotes, so it must contain no apostrophe or backslash. Any
// further percent sign directly followed by a digit would be taken for a marker too.
const wchar_t* const kBerlinStreetTemplate = L"function Process(SOURCE, ROADS) {\n"
                                             L"  ROADS._ExternalID = SOURCE.FeatId;\n"
                                             L"  ROADS._Name = SOURCE.NAME;\n"
                                             L"  ROADS._Description = '%1';\n"
                                             L"  ROADS.TAG = SOURCE.ROUTENUM;\n"
                                             L"  ROADS._LanesBackward = %2;\n"
                                             L"  ROADS._LanesForward = %3;\n"
                                             L"  return true;\n"
                                             L"}\n";

const wchar_t* const kBerlinWaterScript = L"function Process(SOURCE, WATER_AREAS) {\n"
                                          L"  WATER_AREAS._ExternalID = SOURCE.FeatId;\n"
                                          L"  return true;\n"
                                          L"}\n";

const wchar_t* const kBerlinRailwaysScript = L"function Process(SOURCE, RAILWAYS) {\n"
                                             L"  RAILWAYS._ExternalID = SOURCE.FeatId;\n"
                                             L"  return true;\n"
                                             L"}\n";

// The facade depends on BLDGID, not on the feature: all records of one building complex get the
// same one, and it stays the same from import to import. BLDGID 30 gives index 4, 'Cloe'. Unlike
// in the Berlin script, the height plays no part.
const wchar_t* const kVancouverBuildingsScript =
    SV_FACADES L"function Process(SOURCE, BUILDINGS) {\n"
               L"  BUILDINGS.BUILDING_COMPLEX_ID = SOURCE.BLDGID;\n"
               L"  BUILDINGS._Description = SOURCE.SA_Num;\n"
               L"  BUILDINGS._ElevationOffset = 0;\n"
               L"  BUILDINGS._ExternalID = SOURCE.FeatId;\n"
               L"  BUILDINGS._Name = SOURCE.SA_Name;\n"
               L"  BUILDINGS._RoofHeight = SOURCE.HGT_AGL;\n"
               L"  BUILDINGS._RoofSlope = SOURCE.MED_SLOPE;\n"
               L"  BUILDINGS.USER_DATA = SOURCE.Code;\n"
               L"  BUILDINGS._ManualStyle = facades[SOURCE.BLDGID % 13];\n"
               L"  return true;\n"
               L"}\n";

#undef SV_FACADES

// Two district codes get asphalt, every other one bare ground. The comparison is exact, so a code
// in lower case falls to the ground style.
const wchar_t* const kVancouverDistrictsScript =
    L"function Process(SOURCE, COVERAGES) {\n"
    L"  COVERAGES._CoverageType = SOURCE.CODE;\n"
    L"  COVERAGES._ExternalID = SOURCE.FeatId;\n"
    L"  COVERAGES._Name = SOURCE.NAME;\n"
    L"  if (SOURCE.CODE == 'WES' || SOURCE.CODE == 'CBD')\n"
    L"    COVERAGES._ManualStyle = 'Roadways:Mat_Asphalt';\n"
    L"  else\n"
    L"    COVERAGES._ManualStyle = 'Land_Cover:Mat_Ground_06';\n"
    L"  return true;\n"
    L"}\n";

// Parks go into coverages like the districts, but with one fixed style and no coverage type.
const wchar_t* const kVancouverParksScript =
    L"function Process(SOURCE, COVERAGES) {\n"
    L"  COVERAGES._ExternalID = SOURCE.FeatId;\n"
    L"  COVERAGES._Name = SOURCE.NAME;\n"
    L"  COVERAGES._ManualStyle = 'Land_Cover:Mat_Grass_01';\n"
    L"  return true;\n"
    L"}\n";

// Every road gets the same style and slope limit, whatever its USE value; that value is only
// carried along as user data.
const wchar_t* const kVancouverRoadsScript =
    L"function Process(SOURCE, ROADS) {\n"
    L"  ROADS._ExternalID = SOURCE.FeatId;\n"
    L"  ROADS.GENERALIZATION = 1;\n"
    L"  ROADS.MAX_SLOPE = 10;\n"
    L"  ROADS._Name = SOURCE.HBLOCK;\n"
    L"  ROADS.USER_DATA = SOURCE.USE;\n"
    L"  ROADS._ManualStyle = 'DefaultStreetStyles:Street0';\n"
    L"  return true;\n"
    L"}\n";

// None of the Boston scripts sets an external ID, unlike those of the other cities, so an imported
// feature cannot be matched to its source record by that field.
const wchar_t* const kBostonWaterScript = L"function Process(SOURCE, WATER_AREAS) {\n"
                                          L"  WATER_AREAS.GENERALIZATION = 1.0;\n"
                                          L"  return true;\n"
                                          L"}\n";

// The roof height is the difference of two elevations: ROOF 32 over GND 20 gives 12. Only a
// building that is both below 15 high and below 300 in area gets the red pitched roof; at height
// 12, an area of 250 does and one of 300 does not. The others get asphalt and no slope from the
// script.
const wchar_t* const kBostonBuildingsScript =
    L"function Process(SOURCE, BUILDINGS) {\n"
    L"  var roof = SOURCE.ROOF - SOURCE.GND;\n"
    L"  BUILDINGS.GENERALIZATION = 0.5;\n"
    L"  BUILDINGS._RoofHeight = roof;\n"
    L"  if (roof < 15 && SOURCE.AREA < 300) {\n"
    L"    BUILDINGS._RoofMaterial = 'Mat_Cat_1:Red';\n"
    L"    BUILDINGS._RoofSlope = 30;\n"
    L"  } else {\n"
    L"    BUILDINGS._RoofMaterial = 'Mat_Cat_1:Mat_Asphalt3';\n"
    L"  }\n"
    L"  return true;\n"
    L"}\n";

const wchar_t* const kBostonRoadsScript = L"function Process(SOURCE, ROADS) {\n"
                                          L"  ROADS.GENERALIZATION = 1.0;\n"
                                          L"  ROADS._Name = SOURCE.STREETNAME;\n"
                                          L"  ROADS.MAX_SPEED = SOURCE.SPEEDLIMIT;\n"
                                          L"  ROADS._RuleStyle = 'DefaultStreetStyles:Street0';\n"
                                          L"  return true;\n"
                                          L"}\n";

// The lane count is fixed at 1 for every line; only the name comes from the source.
const wchar_t* const kBostonRailwaysScript =
    L"function Process(SOURCE, RAILWAYS) {\n"
    L"  RAILWAYS.GENERALIZATION = 1;\n"
    L"  RAILWAYS._Name = SOURCE.LINE_BRNCH;\n"
    L"  RAILWAYS._Lanes = 1;\n"
    L"  RAILWAYS._RuleStyle = 'DefaultRailwayStyles:Railway0';\n"
    L"  return true;\n"
    L"}\n";

// Number() is needed because a switch compares strictly: the text "7" would match no case and fall
// to the default. Converted, it reaches case 7 and gets 'Mat_Grass_01'. A code that is not a
// number becomes NaN, matches nothing and ends as 'Gray60', as does any unlisted code. The
// coverage type keeps the source's value unconverted.
const wchar_t* const kBostonLandUseScript =
    L"function Process(SOURCE, COVERAGES) {\n"
    L"  COVERAGES._CoverageType = SOURCE.LUCODE;\n"
    L"  COVERAGES.GENERALIZATION = 1.0;\n"
    L"  switch (Number(SOURCE.LUCODE)) {\n"
    L"  case 26: case 1: case 2: case 6:\n"
    L"    COVERAGES._RuleStyle = 'Land_Cover:Mat_Grass_05'; break;\n"
    L"  case 7:\n"
    L"    COVERAGES._RuleStyle = 'Land_Cover:Mat_Grass_01'; break;\n"
    L"  case 10: case 11: case 12: case 13:\n"
    L"    COVERAGES._RuleStyle = 'Colors:Gray40'; break;\n"
    L"  case 18:\n"
    L"    COVERAGES._RuleStyle = 'Roadways:Mat_Asphalt'; break;\n"
    L"  case 20:\n"
    L"    COVERAGES._RuleStyle = 'Water:BUILTIN_WATER_SHADER'; break;\n"
    L"  case 25:\n"
    L"    COVERAGES._RuleStyle = 'Water:Mat_WaterShore'; break;\n"
    L"  default:\n"
    L"    COVERAGES._RuleStyle = 'Colors:Gray60';\n"
    L"  }\n"
    L"  return true;\n"
    L"}\n";

// Source feature classes and the descriptions written to their roads. The names must match the
// source's exactly. If an entry is removed, the 8 must go down with it: the array would otherwise
// end in null pointers, which the lookup would pass on as strings.
const StreetClass kBerlinStreetClasses[8] = {
    {L"Deutschland:Autobahn", L"Freeway"},
    {L"Deutschland:Bundesstrassen", L"Federal Highway"},
    {L"Deutschland:Hauptstrassen", L"Principal Road"},
    {L"Deutschland:Nebenstrassen_Klasse_03", L"Side Road Class 3"},
    {L"Deutschland:Nebenstrassen_Klasse_04", L"Side Road Class 4"},
    {L"Deutschland:Nebenstrassen_Klasse_05", L"Side Road Class 5"},
    {L"Deutschland:Nebenstrassen_Klasse_06", L"Side Road Class 6"},
    {L"Deutschland:Nebenstrassen_Klasse_07", L"Side Road Class 7"},
};

// Finds the class in the table and fills the street template for it. "Deutschland:Hauptstrassen"
// gives the description 'Principal Road' with one lane each way.
QString BerlinStreetScript(const QString& featureClass) {
    for (const StreetClass& c : kBerlinStreetClasses) {
        if (featureClass != QString::fromWCharArray(c.featureClass))
            continue;
        // Class 07 alone has no backward lane, which makes it one-way. Its name is repeated here
        // from the table; if only one of the two is changed, the class silently gets a lane in
        // both directions.
        const int backward =
            featureClass == QStringLiteral("Deutschland:Nebenstrassen_Klasse_07") ? 0 : 1;
        // Each arg() call replaces the lowest marker still left, so the order of the calls must be
        // description, backward, forward. Swapping the last two would turn class 07 against its
        // direction. The 0 and 10 are field width and number base.
        return QString::fromWCharArray(kBerlinStreetTemplate)
            .arg(QString::fromWCharArray(c.description))
            .arg(backward, 0, 10)
            .arg(1, 0, 10);
    }
    // A class that is not in the table yields a null string and no script, so the caller has to
    // test for it before using the result.
    return QString();
}

} // namespace testdata
} // namespace orv
