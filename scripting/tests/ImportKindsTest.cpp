// The five kinds of import configuration as scripts see them: constructors, the fields of each
// kind and the keys they are stored under, read back from the model file by sqlite3.
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include <QScriptValue>
#include <QString>

#include <gtest/gtest.h>

#include "ScriptModel.h"
#include "ScriptTestApp.h"
#include "svcoreapi/Data/CoreCityModel.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Import/FdoToJsTranslator.h"
#include "svcoreapi/Import/PropertyMappingRegistry.h"
#include "svscript/Import/FbxImportConfig.h"
#include "svscript/Import/FdoImportConfig.h"
#include "svscript/Import/LandXMLImportConfig.h"
#include "svscript/Import/OrvicImportConfig.h"
#include "svscript/Import/RasterImportConfig.h"
#include "svscript/Initialize.h"
#include "svscript/Model.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace import_kinds_test {

using scripttest::RecordedEngine;

// Wraps a statement in a function that returns the text of whatever it throws, or "no error". The
// exception is caught inside the script, so a test can compare its message as an ordinary result
// of Eval.
QString Thrown(const QString& statement) {
    return QStringLiteral("(function () { try { %1; return 'no error'; } catch (e) { return "
                          "String(e); } })()")
        .arg(statement);
}

// Builds the full text of a refused call. For "SetZHandling" and "(orv.Enums.ZHandling)" the
// second line reads "SetZHandling(orv.Enums.ZHandling)", and the message ends with a line break
// that belongs to the comparison.
std::string TypeError(const std::string& function, const std::string& candidate) {
    return "Error: TypeError: wrong argument type in call to " + function + "; candidates are\n" +
           function + candidate + "\n";
}

// A copy of the sample city that scripts see as "model".
class ImportKinds : public scripttest::SampleCity {
protected:
    // Queries the fixture's model file, so it shows what has been saved and not what a script
    // object merely holds.
    std::string Sql(const std::string& query) const { return scripttest::Sql(file, query); }
};

// Each kind refuses no argument, a number, null, a surplus argument and a string with the same
// message, and accepts a single model. A new object has ID 0 because nothing has been saved yet.
TEST_F(ImportKinds, ConstructorsTakeExactlyAModel) {
    struct Case {
        const char* name;
        const char* guid;
    } cases[] = {{"FdoImportConfig", "ORV_FDO_CFG"},
                 {"OrvicImportConfig", "ORV_ORVIC_CFG"},
                 {"FbxImportConfig", "ORV_FBX_CFG"},
                 {"LandXMLImportConfig", "ORV_LANDXML_CFG"},
                 {"RasterImportConfig", "ORV_RASTER_CFG"}};
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const std::string error = TypeError(c.name, "(Model)");
        for (const char* args : {"", "5", "null", "model, 1", "'model'"})
            EXPECT_EQ(Eval(Thrown(QStringLiteral("new velm.%1(%2)").arg(name, args))), error)
                << c.name << "(" << args << ")";
        EXPECT_EQ(Eval(QStringLiteral("var c = new velm.%1(model); c.ProviderGuid + ' ' + c.ID")
                           .arg(name)),
                  std::string(c.guid) + " 0")
            << c.name;
    }
    // The five objects made above were not saved, so the table still has its single row.
    EXPECT_EQ(Sql("SELECT count(*) FROM DataSources"), "1");
}

// Scripts cannot get this far with null, since the argument check turns it away with a type error;
// only C++ callers meet this exception. No city is needed, hence a plain TEST.
TEST(ImportKindsNative, ANullModelThrowsAStandardException) {
    // Returns the message of a std::runtime_error thrown by the callable. An exception of another
    // type is not caught here and fails the test through the framework.
    auto text = [](auto make) {
        try {
            make();
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("nothing thrown");
    };
    // The cast makes the null a Model pointer, so that the constructor taking a model is the one
    // called.
    EXPECT_EQ(text([] { velm::js::FdoImportConfig c(static_cast<velm::js::Model*>(nullptr)); }),
              "Failed to create new FdoImportConfig using an empty model");
    EXPECT_EQ(text([] { velm::js::OrvicImportConfig c(static_cast<velm::js::Model*>(nullptr)); }),
              "Failed to create new OrvicImportConfig using an empty model");
    EXPECT_EQ(text([] { velm::js::FbxImportConfig c(static_cast<velm::js::Model*>(nullptr)); }),
              "Failed to create new FbxImportConfig using an empty model");
    EXPECT_EQ(text([] { velm::js::LandXMLImportConfig c(static_cast<velm::js::Model*>(nullptr)); }),
              "Failed to create new LandXMLImportConfig using an empty model");
    EXPECT_EQ(text([] { velm::js::RasterImportConfig c(static_cast<velm::js::Model*>(nullptr)); }),
              "Failed to create new RasterImportConfig using an empty model");
}

// Every field is set on an object of its own and saved, then checked twice: its key must be in the
// stored text, and its value must survive being read back. PropertyMapping and ImportScript are
// expected under one and the same key.
TEST_F(ImportKinds, FieldsAreStoredUnderTheirKeys) {
    // Where a key ends in "=", just the key's presence is checked in the stored text; its value is
    // covered by the reading back.
    struct Case {
        const char* make;
        const char* set;
        const char* key; // a line of the stored property-bag text
    } cases[] = {
        {"FdoImportConfig", "c.SrcProviderName = 'OSGeo.SHP'", "sourceFdoProviderName=OSGeo.SHP"},
        {"FdoImportConfig", "c.SrcConfigString = 'cfg'", "sourceFdoConfigString=cfg"},
        {"FdoImportConfig", "c.SrcFeatureClassName = 'Default:a'",
         "sourceFdoFeatureClassName=Default:a"},
        {"FdoImportConfig", "c.SrcFilterExpression = 'x = 1'", "sourceFdoFilterExpression=x = 1"},
        {"FdoImportConfig", "c.SrcGeometryZExpression = 'z'", "sourceGeometryZFdoExpression=z"},
        {"FdoImportConfig", "c.ZHandling = 2", "zHandling=2"},
        {"FdoImportConfig", "c.ClosedLinesToPolygons = true", "closedLinesToPolygons="},
        {"FdoImportConfig", "c.PropertyMapping = 'var m;'", "propertyMappingJavaScript=var m;"},
        {"FdoImportConfig", "c.ImportScript = 'var i;'", "propertyMappingJavaScript=var i;"},
        {"OrvicImportConfig", "c.SrcProviderName = 'OSGeo.SQLite'",
         "sourceFdoProviderName=OSGeo.SQLite"},
        {"FbxImportConfig", "c.InvertOrientation = true", "invertOrientation="},
        {"FbxImportConfig", "c.InvertAxisSign = true", "invertAxisSign="},
        {"FbxImportConfig", "c.FlipYZ = true", "flipYZ="},
        {"LandXMLImportConfig", "c.Style = 'Grass'", "style=Grass"},
        {"LandXMLImportConfig", "c.LandXMLType = 3", "sourceType=3"},
        {"LandXMLImportConfig", "c.SourceIdentifiers = ['s1']", "sourceIdentifiers="},
        {"RasterImportConfig", "c.HeightBand = 4", "heightBand=4"},
        {"RasterImportConfig", "c.NoHeightValue = -99", "noHeightValues=-99"},
        {"RasterImportConfig", "c.ColorMode = 9", "colorMode=9"},
        {"RasterImportConfig", "c.ImageClassification = 7", "imageClassification=7"},
        {"RasterImportConfig", "c.RedBand = 5", "redBand=5"},
        {"RasterImportConfig", "c.GreenBand = 6", "greenBand=6"},
        {"RasterImportConfig", "c.BlueBand = 7", "blueBand=7"},
        {"RasterImportConfig", "c.GrayBand = 8", "grayBand=8"},
        {"RasterImportConfig", "c.AlphaBand = -1", "alphaBand=-1"},
        {"RasterImportConfig", "c.ClipToModelExtent = false", "clipToModelExtent="},
        {"RasterImportConfig", "c.ColorMask = new velm.Color(1, 2, 3, 4)", "colorMask="},
    };
    // Stored all at once, read back by one run of sqlite3: "id:text" with "|" for line breaks.
    Eval("var ids = []");
    // The ids are pushed in the order of the cases, and the loop further down relies on that to
    // pair ids[i] with its case.
    for (const Case& c : cases)
        Eval(QStringLiteral("var c = new velm.%1(model); %2; c.Save(); ids.push(c.ID)")
                 .arg(QString::fromLatin1(c.make), c.set));
    std::map<std::string, std::string> stored;
    {
        // Putting "|" for line breaks keeps each configuration on one output line. The extra "|"
        // after the colon gives the first key a leading bar like the others: row 7 holding "a=1"
        // and "zHandling=2" comes out as "7:|a=1|zHandling=2".
        std::istringstream rows(
            Sql("SELECT _ID || ':|' || replace(_Config, char(10), '|') FROM DataSources"));
        // Splits at the first colon. The id has none, so later colons, as in "Default:a", stay in
        // the text.
        for (std::string row; std::getline(rows, row);)
            stored[row.substr(0, row.find(':'))] = row.substr(row.find(':') + 1);
    }
    int i = 0;
    for (const Case& c : cases) {
        const std::string id = Eval(QStringLiteral("ids[%1]").arg(i++));
        // The leading bar ties the match to the start of a stored line, so a key that merely ends
        // another key's name is not taken for it.
        EXPECT_NE(stored[id].find(std::string("|") + c.key), std::string::npos)
            << c.set << ": " << stored[id];
        // Read back into a new object of the kind, the value comes back.
        const QString property = QString::fromLatin1(c.set).section(' ', 0, 0).mid(2);
        // Object d reads the saved row, while e runs the same statement with "c." replaced by
        // "e.", so a value in the table must not contain "c." itself. The property name is cut
        // from the statement: "c.ZHandling = 2" gives "ZHandling". Both values are compared as
        // strings because two separate arrays or colours are never equal as objects.
        EXPECT_EQ(Eval(QStringLiteral("var d = new velm.%1(model); d.Read(%2); var e = new "
                                      "velm.%1(model); %3; String(d.%4) == String(e.%4)")
                           .arg(QString::fromLatin1(c.make), QString::fromStdString(id),
                                QString::fromLatin1(c.set).replace("c.", "e."), property)),
                  "true")
            << c.set;
    }
    // NaN, the default, is not stored.
    const std::string id = Eval("var c = new velm.RasterImportConfig(model); c.Save(); c.ID");
    EXPECT_EQ(Sql("SELECT _Config FROM DataSources WHERE _ID = " + id).find("noHeightValues"),
              std::string::npos);
}

// A value outside the enumeration raises a type error that names the setter function, not the
// property, and leaves the earlier value in place.
TEST_F(ImportKinds, EnumerationSettersRefuseValuesOutsideTheirRange) {
    struct Case {
        const char* make;
        const char* property;
        const char* good;
        const char* bad;
        std::string error;
    } cases[] = {
        {"FdoImportConfig", "ZHandling", "2", "7",
         TypeError("SetZHandling", "(orv.Enums.ZHandling)")},
        {"OrvicImportConfig", "ZHandling", "1", "-1",
         TypeError("SetZHandling", "(orv.Enums.ZHandling)")},
        {"FbxImportConfig", "AnchorType", "3", "4",
         TypeError("SetAnchorType", "(orv.Enums.AnchorType)")},
        {"LandXMLImportConfig", "LandXMLType", "4", "5",
         TypeError("SetLandXMLType", "(orv.Enums.LandXMLType)")},
    };
    for (const Case& c : cases) {
        const QString property = QString::fromLatin1(c.property);
        Eval(QStringLiteral("var c = new velm.%1(model); c.%2 = %3")
                 .arg(QString::fromLatin1(c.make), property, c.good));
        EXPECT_EQ(Eval(Thrown(QStringLiteral("c.%1 = %2").arg(property, c.bad))), c.error)
            << c.make << "." << c.property;
        // The good value set before the refused one must still be there.
        EXPECT_EQ(Eval("c." + property), c.good) << c.make << "." << c.property;
    }
}

// The steps share the script globals f and o and build on each other's assignments, so their order
// matters.
TEST_F(ImportKinds, VectorAndModelPackageConfigurations) {
    Eval("var f = new velm.FdoImportConfig(model); var o = new velm.OrvicImportConfig(model)");
    // The model-package kind shows the vector kind's members under its class name.
    EXPECT_EQ(Eval("['Name', 'ConnectionString', 'TargetClassName', 'Position', 'ProviderGuid', "
                   "'ID', 'SrcProviderName', 'SrcConfigString', 'SrcFeatureClassName', "
                   "'SrcFilterExpression', 'SrcGeometryZExpression', 'PropertyMapping', "
                   "'ImportScript', 'ClosedLinesToPolygons', 'ZHandling', 'SrcDb', "
                   "'IsContourData', 'Import', 'Save', 'Remove'].filter(function (k) { return "
                   "!(k in o) || !(k in f); }).join(',')"),
              "");
    EXPECT_EQ(Eval("String(o).indexOf('FdoImportConfig') >= 0"), "true");
    // The provider name and the mapping are empty at first, which leaves nothing after the last
    // two separators.
    EXPECT_EQ(Eval("[f.ZHandling, f.ClosedLinesToPolygons, f.SrcProviderName, "
                   "f.PropertyMapping].join('|')"),
              "0|false||");
    Eval("f.TargetClassName = 'TerrainSurfaces'; o.TargetClassName = 'TerrainSurfaces'");
    // The target class alone does not decide this: with the same class, the vector kind reports
    // contour data and the model-package kind does not.
    EXPECT_EQ(Eval("f.IsContourData + ' ' + o.IsContourData"), "true false");
    Eval("f.TargetClassName = 'Buildings'");
    EXPECT_EQ(Eval("f.IsContourData"), "false");

    // Without a script of its own the configuration's mapping table makes one, through the
    // translator the program installs at start-up.
    struct Started {
        // Setting up in a constructor and undoing it in the destructor makes the clean-up happen
        // however the test body is left.
        Started() {
            svtest::WidgetEnvironment::Get().writeIdentity(
                "ProductRegistryRootKey\\Stratavo\\ScriptTests\n");
            EXPECT_TRUE(scripttest::App().LoadSettings());
            velm::js::Initialize();
        }
        // The mapper and the maker are registered for the whole process, so they are put to the
        // plain table mapper and to none, lest tests run later find the translator still
        // installed.
        ~Started() {
            orv::api::PropertyMappingRegistry::RegisterMapper(
                &orv::api::PropertyMappingRegistry::CreateTableMapper);
            orv::FdoToJsTranslator::SetMaker(nullptr);
        }
    } started;
    EXPECT_NE(Eval("f.ImportScript").find("function Process(src, trg)"), std::string::npos);
    // A mapping assigned by the script takes the place of the generated one; ImportScript then
    // reads as empty for this text while PropertyMapping returns it unchanged.
    Eval("f.PropertyMapping = 'function Process(src, trg) {}'");
    EXPECT_EQ(Eval("f.ImportScript + '|' + f.PropertyMapping"), "|function Process(src, trg) {}");
    // Both properties write the same stored text, so a value given to ImportScript appears in
    // PropertyMapping.
    Eval("f.ImportScript = 'x'");
    EXPECT_EQ(Eval("f.PropertyMapping"), "x");

    // No source to connect to: no database.
    EXPECT_EQ(Eval("f.SrcDb"), "null");
}

TEST_F(ImportKinds, LandXmlConfigurations) {
    Eval("var c = new velm.LandXMLImportConfig(model)");
    EXPECT_EQ(Eval("c.LandXMLType + ' ' + c.SourceIdentifiers.length + ' [' + c.Style + ']'"),
              "0 0 []");
    // Assigning adds to the list and does not replace it, so the two assignments of two names
    // leave four entries.
    Eval("c.SourceIdentifiers = ['a', 'b']; c.SourceIdentifiers = ['a', 'b']");
    EXPECT_EQ(Eval("c.SourceIdentifiers.join(',')"), "a,b,a,b");
}

// RasterType, IsTexture and GetBands are derived from the target class, the colour mode and the
// band numbers; the test changes these step by step and looks at all three.
TEST_F(ImportKinds, RasterConfigurations) {
    Eval("var c = new velm.RasterImportConfig(model)");
    EXPECT_EQ(Eval("[c.ClipToModelExtent, c.HeightBand, c.NoHeightValue, c.ColorMode, "
                   "c.ImageClassification, c.RedBand, c.GreenBand, c.BlueBand, c.GrayBand, "
                   "c.AlphaBand, c.ColorMask.ToString(), c.RasterType, c.IsTexture()].join(' ')"),
              "true 0 NaN 0 0 0 1 2 0 3 <Empty Color> 0 false");
    // The cases are cumulative: each statement works on the object as the one before left it, so
    // reordering or removing a case changes the results of those after it.
    struct Case {
        const char* set;
        const char* type;
        // Mode 3 lists red, green and blue (0,1,2) and mode 4 adds alpha (3). A negative alpha
        // band is just left out, whereas a negative green or gray band empties the list. Modes 1
        // and 2 repeat the gray band three times, giving 0,0,0 and 0,0,0,3. For the terrain
        // surfaces the list is the height band alone.
        const char* bands;
    } cases[] = {
        {"c.TargetClassName = 'TerrainTextures'; c.ColorMode = 9", "2 true", ""},
        {"c.ColorMode = 3", "2 true", "0,1,2"},
        {"c.ColorMode = 4", "2 true", "0,1,2,3"},
        {"c.AlphaBand = -1", "2 true", "0,1,2"},
        {"c.GreenBand = -1", "2 true", ""},
        {"c.ColorMode = 1", "2 true", "0,0,0"},
        {"c.ColorMode = 2; c.AlphaBand = 3", "2 true", "0,0,0,3"},
        {"c.GrayBand = -2", "2 true", ""},
        {"c.TargetClassName = 'TerrainSurfaces'; c.HeightBand = 2", "1 false", "2"},
        {"c.TargetClassName = 'terrainsurfaces'", "0 false", "2"},
    };
    for (const Case& k : cases) {
        Eval(k.set);
        // Class names are matched with regard to case: "terrainsurfaces" gives type 0, though the
        // height band is still listed.
        EXPECT_EQ(Eval("c.RasterType + ' ' + c.IsTexture()"), k.type) << k.set;
        EXPECT_EQ(Eval("c.GetBands().join(',')"), k.bands) << k.set;
    }
    // The mask is a copy until it is assigned back; null changes nothing.
    EXPECT_EQ(Eval("var m = c.ColorMask; m.R = 9; c.ColorMask.R"), "0");
    // Here m still has R = 9 from the step before. Assigning it takes effect, and the null
    // assigned after it leaves the mask as it was.
    EXPECT_EQ(Eval("c.ColorMask = m; c.ColorMask = null; c.ColorMask.ToString()"), "{9, 0, 0, 0}");
}

// Is3D decides whether an import keeps the height of the position. A dropped height is NaN to the
// script and NULL in the _PositionZ column; quote() makes that NULL visible in the output of
// sqlite3.
TEST_F(ImportKinds, FbxImportWithoutHeightDropsThePositionsZ) {
    // A one-triangle model placed by a position in the model's own system.
    dir.write("tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    // The path is handed over as a global variable and not pasted into the script text, so it
    // needs no quoting or escaping.
    script->engine->globalObject().setProperty("obj", QString::fromStdString(dir.sub("tri.obj")));
    // The position is assigned after SetupDefaults, so the import starts from these coordinates
    // whatever the defaults have put there.
    Eval("var c = new velm.FbxImportConfig(model); c.ConnectionString = obj; "
         "c.SourceCoordSys = 'UTM84-32N'; c.SetupDefaults(); "
         "c.Position = new velm.Vec3d(500000, 5400000, 100)");
    EXPECT_EQ(Eval("[c.Is3D, c.AnchorType, c.InvertOrientation, c.InvertAxisSign, c.FlipYZ]"
                   ".join(' ')"),
              "false 0 false false false");
    // With Is3D set, the height of 100 is still there after the import. The same configuration is
    // then imported again without it.
    Eval("c.Is3D = true; var r = c.Import()");
    EXPECT_EQ(Eval("c.Position.Z"), "100");
    Eval("c.Is3D = false; c.AnchorType = 2; r = c.Import()");
    // Only the height goes; the easting is untouched.
    EXPECT_EQ(Eval("isNaN(c.Position.Z) + ' ' + c.Position.X"), "true 500000");
    // Here r is the result of the second import. The check accepts a count of 0, so it is about
    // the result object having a number and not about how many features were inserted.
    EXPECT_EQ(Eval("typeof r == 'object' && r.InsertedFeatureCount >= 0"), "true");
    // The anchor is the record's own column.
    EXPECT_EQ(
        Sql("SELECT _AnchorType, quote(_PositionZ) FROM DataSources WHERE _ID = " + Eval("c.ID")),
        "2|NULL");
    // A configuration wrapped again starts without Is3D.
    EXPECT_EQ(Eval("var d = new velm.FbxImportConfig(model); d.Read(c.ID); d.Is3D + ' ' + "
                   "isNaN(d.Position.Z)"),
              "false true");
}

} // namespace import_kinds_test
