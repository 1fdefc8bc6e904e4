/*
 * Evaluates script text against a sample city model and checks what its properties and both forms
 * of ExportModel return, refuse and store. Most tests hand a string to Eval and compare the text
 * that comes back. Some then look past the script, at the database file through Sql or at the
 * exported FBX file through assimp. A statement that may fail goes through Thrown, so its error
 * arrives as ordinary text. Script globals such as own, out and sel are set in one Eval and used
 * by later ones in the same test, so those calls must keep their order.
 */
#include <memory>
#include <string>
#include <vector>

#include <QScriptValue>
#include <QString>

#include <gtest/gtest.h>

#include "ScriptModel.h"
#include "ScriptTestApp.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svtest/ModelFiles.h"
#include "svtest/Process.h"

namespace model_script_test {

using scripttest::SampleCity;
using scripttest::Sql;

// The text a script sees for what the statement throws.
const char* const kCatch = "(function () { try { %1; return 'no error'; } catch (e) { return "
                           "String(e); } })()";

// The statement takes the place of %1 inside a function body, so a var in it stays local to that
// call, while globals set by earlier Evals remain visible. A statement that throws nothing yields
// 'no error'.
QString Thrown(const QString& statement) {
    return QString::fromLatin1(kCatch).arg(statement);
}

using ModelProperties = SampleCity;

TEST_F(ModelProperties, NameAndDescriptionGoToTheCityRecord) {
    EXPECT_EQ(Eval("model.Name"), "Sample City");
    Eval("model.Name = 'Neustadt \u00e4'; model.Description = 'Zwei Ufer'");
    // The query reads the file itself, so the setters must have written through to the database; a
    // value held only in the script object would fail here.
    EXPECT_EQ(Sql(file, "SELECT _Name || '|' || _Description FROM City"),
              "Neustadt \xC3\xA4|Zwei Ufer");
    EXPECT_EQ(Eval("model.Name + '|' + model.Description"), "Neustadt \xC3\xA4|Zwei Ufer");
}

TEST_F(ModelProperties, UserCoordSysTakesCodesAndKeepsItsSystemOnUnknownText) {
    Eval("model.UserCoordSysWkt = 'EPSG:25832'");
    const std::string wkt = Eval("model.UserCoordSysWkt");
    // rfind with position 0 can match only at the start of the text, which makes this a prefix
    // test: the code was turned into a projected system's WKT, not kept as typed.
    EXPECT_EQ(wkt.rfind("PROJCS[", 0), 0u) << wkt;
    EXPECT_NE(wkt.find("AUTHORITY[\"EPSG\",\"25832\"]"), std::string::npos) << wkt;

    EXPECT_EQ(Eval(Thrown("model.UserCoordSysWkt = 'no such system'")),
              "Error: SetUserCoordSysWkt(): Unable to create a coordinate system");
    EXPECT_EQ(Eval("model.UserCoordSysWkt"), wkt);
    // The database's own system is another property.
    EXPECT_NE(Eval("model.CoordSysWkt").find("32632"), std::string::npos);
}

// Script months count from 0, so month 4 is May and getMonth() + 1 reads 5. The 900 milliseconds
// are dropped, not rounded: 45.900 seconds comes back as 45 and 0.
TEST_F(ModelProperties, GenerationTimeKeepsWholeSecondsInLocalTime) {
    EXPECT_EQ(Eval("model.HasGenerationTime"), "false");
    // An unset time reads as a Date whose getTime() is NaN, not as null, so a script can call Date
    // methods on it without an error.
    EXPECT_EQ(Eval("isNaN(model.GenerationTime.getTime())"), "true");
    Eval("model.GenerationTime = new Date(2021, 4, 17, 12, 30, 45, 900)");
    EXPECT_EQ(Eval("var t = model.GenerationTime; [t.getFullYear(), t.getMonth() + 1, t.getDate(), "
                   "t.getHours(), t.getMinutes(), t.getSeconds(), t.getMilliseconds()].join(' ')"),
              "2021 5 17 12 30 45 0");
    EXPECT_EQ(Eval("model.HasGenerationTime"), "true");
    // A date that is no date clears the time instead of storing month 0 of year 0.
    Eval("model.GenerationTime = new Date(NaN)");
    EXPECT_EQ(Eval("model.HasGenerationTime + ' ' + isNaN(model.GenerationTime.getTime())"),
              "false true");
}

// The values are script source pasted into the statement, so text needs its own quotes, as in
// 'feet'. The good value is also compared with what the property reads back, so it must be written
// just as the script prints it.
struct EnumCase {
    const char* property;
    const char* bad;
    const char* good;
    const char* error;
};

TEST_F(ModelProperties, EnumerationsRefuseValuesOutsideTheirRange) {
    const EnumCase cases[] = {
        {"UnitSystem", "12", "5",
         "Error: TypeError: wrong argument type in call to SetUnitSystem; candidates "
         "are\nSetUnitSystem(orv.Enums.LengthUnit)\n"},
        {"UnitSystem", "'feet'", "7",
         "Error: TypeError: wrong argument type in call to SetUnitSystem; candidates "
         "are\nSetUnitSystem(orv.Enums.LengthUnit)\n"},
        {"SkyType", "4", "2",
         "Error: TypeError: wrong argument type in call to SetSkyType; candidates "
         "are\nSetSkyType(orv.Enums.SkyType)\n"},
    };
    for (const EnumCase& c : cases) {
        const QString property = QString::fromLatin1(c.property);
        // The good value goes in first so that the last read can show the refused one changed
        // nothing. The two UnitSystem cases use 5 and 7, so the second cannot pass on what the
        // first left.
        Eval(QStringLiteral("model.%1 = %2").arg(property, c.good));
        EXPECT_EQ(Eval(Thrown(QStringLiteral("model.%1 = %2").arg(property, c.bad))), c.error)
            << c.property << " " << c.bad;
        EXPECT_EQ(Eval(QStringLiteral("model.%1").arg(property)), c.good) << c.property;
    }
}

TEST_F(ModelProperties, ANullExtentIsIgnored) {
    const std::string before = Eval("model.Extent.ToString()");
    // The text shortens large numbers (5.3998e+06 is 5399800), so the replaced box is checked
    // further down by its single coordinates.
    EXPECT_EQ(before, "[{499900, 5.3998e+06} - {503100, 5.4026e+06}]");
    Eval("model.Extent = null");
    EXPECT_EQ(Eval("model.Extent.ToString()"), before);
    Eval("model.Extent = new velm.BBox2d(500000, 5400000, 501000, 5401000)");
    EXPECT_EQ(Eval("var b = model.Extent; [b.Min.X, b.Min.Y, b.Max.X, b.Max.Y].join(' ')"),
              "500000 5400000 501000 5401000");
}

TEST_F(ModelProperties, FoldersSizeAndDatabaseComeFromTheModel) {
    EXPECT_EQ(Eval("model.ModelUri"), file);
    EXPECT_EQ(Eval("model.Db.FileName"), file);
    EXPECT_EQ(Eval("model.ModelDataFolder"), dir.sub("SampleCity.files/"));
    EXPECT_EQ(Eval("model.StylesDataFolder"), dir.sub("SampleCity.files/styles/"));
    EXPECT_EQ(Eval("typeof model.BytesOnDisk + ' ' + (model.BytesOnDisk > 100000)"), "number true");
    EXPECT_EQ(Eval("model.HasUserExtent"), "true");
}

// The model's database serves the open document: a script can neither close it nor open
// another file into it; both are script errors and the database stays open. A database the
// script made itself it closes as before.
TEST_F(ModelProperties, TheModelsDatabaseRefusesToBeClosedOrReopenedByAScript) {
    // arg returns a new string and leaves this one as it is, so the same template gives the
    // message for Close and for Open.
    const QString error = QStringLiteral("Error: %1: the open model's database stays open for "
                                         "the application; a script opens and closes only a "
                                         "database of its own (new velm.Db())");
    EXPECT_EQ(Eval(Thrown("model.Db.Close()")), error.arg("Close").toStdString());
    EXPECT_TRUE(model->Db()->IsOpen());
    EXPECT_EQ(Eval(Thrown(
                  QStringLiteral("model.Db.Open('%1', false)").arg(QString::fromStdString(file)))),
              error.arg("Open").toStdString());
    EXPECT_TRUE(model->Db()->IsOpen());
    // A query that still finds the class shows that the connection works after both refusals,
    // which IsOpen alone would not prove.
    EXPECT_EQ(Eval("model.Db.GetClassID('Buildings')"), std::to_string(ClassID(L"Buildings")));

    // A var statement has no value of its own, so Eval returns the result of Open. Both databases
    // are on the same file, so the later checks show that closing one leaves the other open.
    EXPECT_EQ(Eval(QStringLiteral("var own = new velm.Db(); own.Open('%1', false)")
                       .arg(QString::fromStdString(file))),
              "true");
    EXPECT_EQ(Eval(Thrown("own.Close()")), "no error");
    EXPECT_EQ(Eval("own.ModelInfo"), "<Empty City>");
    EXPECT_TRUE(model->Db()->IsOpen());
}

// A model the city model API gives no coordinate system and no database.
class NoSystemModel : public scripttest::OpenedCityModel {
public:
    std::shared_ptr<orv::SRSCoordSys> getUserCS() const override { return nullptr; }
};

TEST(ModelWithoutSystem, ReadsEmptyTexts) {
    scripttest::RecordedEngine r;
    r.engine->globalObject().setProperty(
        "bare", r.engine->toScriptValue(new velm::js::Model(std::make_shared<NoSystemModel>())));
    // The brackets make empty texts visible, and joining Db to a string tells null from undefined,
    // which would read "undefined".
    const QScriptValue value =
        r.Run("'[' + bare.UserCoordSysWkt + '][' + bare.CoordSysWkt + '] ' + bare.Db");
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join("|").toStdString();
    EXPECT_EQ(value.toString().toStdString(), "[][] null");
}

using ModelExport = SampleCity;

// The refusals come before anything is exported, in the order of the arguments' checks.
TEST_F(ModelExport, ClassFormRefusesWhatCannotBeExported) {
    // The first call has a missing extent and an unknown system; the extent's message wins, so
    // that check runs first. The other calls pass a real box and so reach the checks of the
    // system.
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"model.ExportModel('', [], null, 'no such system')",
         "Error: ExportModel(): No extend specified."},
        {"model.ExportModel(out, [b], box, 'no such system')",
         "Error: ExportModel(): No target coordinate system."},
        {"model.ExportModel(out, [b], box, 'LL84')",
         "Error: ExportModel(): Target coordinate system must not be arbitrary or geographic."},
        {"model.ExportModel(out, [b], box, 'XY-M')",
         "Error: ExportModel(): Target coordinate system must not be arbitrary or geographic."},
    };
    const std::string out = dir.sub("refused.fbx");
    Eval(QStringLiteral("var out = '%1'; var b = %2; "
                        "var box = new velm.BBox2d(500000, 5400000, 500300, 5400300)")
             .arg(QString::fromStdString(out))
             .arg(ClassID(L"Buildings")));
    for (const auto& c : cases)
        EXPECT_EQ(Eval(Thrown(c.call)), c.error) << c.call;
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(ModelExport, ClassFormWritesTheClassInTheTargetSystem) {
    const std::string out = dir.sub("buildings.fbx");
    // The vector is the box's lower corner negated: added to the coordinates, it brings 500000 to
    // 500300 down to 0 to 300.
    EXPECT_EQ(Eval(QStringLiteral("model.ExportModel('%1', [%2], "
                                  "new velm.BBox2d(500000, 5400000, 500300, 5400300), "
                                  "'UTM84-32N', new velm.Vec3d(-500000, -5400000, 0))")
                       .arg(QString::fromStdString(out))
                       .arg(ClassID(L"Buildings"))),
              "true");
    const svtest::AssimpCounts counts = svtest::AssimpInfo(out);
    EXPECT_GT(counts.meshes, 0);
    EXPECT_GT(counts.faces, 0);
}

TEST_F(ModelExport, SelectionFormWritesExactlyTheSelectedFeatures) {
    Eval("var sel = model.Db.CreateSelectionSet()");
    EXPECT_EQ(Eval(Thrown("model.ExportModel('x.fbx', sel)")),
              "Error: ExportModel(): Selection set is empty.");
    EXPECT_EQ(Eval(Thrown("model.ExportModel('x.fbx', null)")),
              "Error: ExportModel(): No selection set specified.");

    // The inner query sorts and limits before the ids are joined. Eleven are taken: ten to export
    // and one that must stay out.
    const std::string ids =
        Sql(file, "SELECT group_concat(_ID, ',') FROM (SELECT _ID FROM Buildings ORDER BY _ID "
                  "LIMIT 11)");
    std::vector<std::string> all;
    // After the last comma find returns npos, which min turns into the length, so the last id is
    // cut off correctly and the next start lies past the end. For "3,5" the pieces start at 0 and
    // 2, and 4 ends the loop. An empty text gives one empty piece, which the size check catches.
    for (std::size_t at = 0; at <= ids.size();) {
        const std::size_t comma = std::min(ids.find(',', at), ids.size());
        all.push_back(ids.substr(at, comma - at));
        at = comma + 1;
    }
    ASSERT_EQ(all.size(), 11u) << ids;
    const std::string ten = ids.substr(0, ids.rfind(','));
    const std::string out = dir.sub("ten.fbx");
    // The class id fills %1, the lowest marker; the call with two strings then fills %2 and %3 in
    // one pass.
    EXPECT_EQ(Eval(QStringLiteral("sel.CombineFeatures(velm.Enums.Add, %1, [%2]); "
                                  "model.ExportModel('%3', sel)")
                       .arg(ClassID(L"Buildings"))
                       .arg(QString::fromStdString(ten), QString::fromStdString(out))),
              "true");
    const svtest::ProcessResult info =
        svtest::RunProcess({"assimp", "info", out}, svtest::ProcessOptions().QuietStderr());
    ASSERT_EQ(info.exitCode, 0) << info.out;
    // Each feature is a node named by its id, one a line after a tree branch.
    auto hasNode = [&](const std::string& name) {
        const std::string line = "\xE2\x95\xB4" + name;
        for (std::size_t at = info.out.find(line); at != std::string::npos;
             at = info.out.find(line, at + 1)) {
            const std::size_t next = at + line.size();
            // The id must end here, or 12 would be found in the line of 123. After such a partial
            // match the search goes on from the next position.
            if (next == info.out.size() || info.out[next] == ' ' || info.out[next] == '\n')
                return true;
        }
        return false;
    };
    int found = 0;
    for (std::size_t i = 0; i < 10; ++i)
        found += hasNode(all[i]) ? 1 : 0;
    EXPECT_EQ(found, 10) << info.out;
    // Without this check, an export of the whole class would pass too, since it also holds the ten
    // selected ids.
    EXPECT_FALSE(hasNode(all[10])) << info.out;

    // Two arguments export with textures, a third false without; both write a file.
    const std::string bare = dir.sub("bare.fbx");
    EXPECT_EQ(Eval(QStringLiteral("model.ExportModel('%1', sel, false)")
                       .arg(QString::fromStdString(bare))),
              "true");
    const svtest::AssimpCounts withTextures = svtest::AssimpInfo(out);
    const svtest::AssimpCounts without = svtest::AssimpInfo(bare);
    // Equal face counts show that both files hold the same geometry, so the difference in
    // materials comes from the texture argument.
    EXPECT_EQ(without.faces, withTextures.faces);
    EXPECT_GT(withTextures.materials, without.materials)
        << withTextures.materials << " " << without.materials;
}

} // namespace model_script_test
