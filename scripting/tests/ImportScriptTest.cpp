// Data providers and import configurations as scripts see them: shapefiles made by GDAL's own
// tool imported into a new model, the stored records read back by sqlite3.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QScriptValue>
#include <QString>

#include <gtest/gtest.h>

#include "../../coreapi/tests/ImportRun.h"
#include "ScriptModel.h"
#include "ScriptTestApp.h"
#include "svcore/runtime/Enumerate.h"
#include "svcoreapi/Data/CoreCityModel.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Import/DataProviderRegistry.h"
#include "svscript/DataProvider.h"
#include "svscript/Model.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"
#include "svtest/WidgetApp.h"

namespace import_script_test {

using scripttest::RecordedEngine;

// Houses around 9 E 48 N, one row each: the row number is the feature's external id.
std::string Houses(int first, int count) {
    // The WKT stands in quotes because its commas would otherwise split the column, and the ring
    // repeats its first corner at the end, as a closed polygon must.
    std::string csv = "WKT,name\n";
    // The row number becomes a digit of the longitude: house 5 spans 9.005 to 9.0055, and house 6
    // starts at 9.006, so neighbours never touch. This holds for numbers 0 to 9 only, since 10
    // would give 9.0010, the same place as house 1.
    for (int i = first; i < first + count; ++i) {
        const std::string x0 = "9.00" + std::to_string(i), x1 = "9.00" + std::to_string(i) + "5";
        csv += "\"POLYGON((" + x0 + " 48.000," + x1 + " 48.000," + x1 + " 48.0005," + x0 +
               " 48.0005," + x0 + " 48.000))\",House " + std::to_string(i) + "\n";
    }
    return csv;
}

// Wraps a statement in a function that catches what it throws, so that an expected error comes
// back as text and is not left uncaught in the engine. A statement that throws nothing gives 'no
// error'. A `var` inside the statement stays local to the function, so later evaluations do not
// see it.
QString Thrown(const QString& statement) {
    return QStringLiteral("(function () { try { %1; return 'no error'; } catch (e) { return "
                          "String(e); } })()")
        .arg(statement);
}

// Builds the whole text of the error for a call whose arguments match no signature. For
// FileConnect and "(Model, filename)" the last line reads "FileConnect(Model, filename)", and the
// closing line break is part of the message.
std::string TypeError(const std::string& function, const std::string& candidate) {
    return "Error: TypeError: wrong argument type in call to " + function + "; candidates are\n" +
           function + candidate + "\n";
}

// Shapefiles of five and of two houses, and the versions of one edited source (five, six and
// three houses), made once for the whole suite by one run of GDAL's tool over a folder of their
// tables: a run of the tool takes most of a second under load.
const svtest::TempDir& Sources() {
    // Both locals are static, so the folder is made and filled on the first call and shared by the
    // tests after it. The folder must come first, because the initializer of `made` writes into
    // it. Tests must not change its files; one that needs a changing source takes a copy with
    // PlaceShapefile.
    static svtest::TempDir dir("svscript-import-sources");
    static const bool made = [] {
        // The three edited tables all start at house 0, so a row keeps its number from one version
        // to the next and an import can match it to the feature it stored before.
        const std::vector<std::pair<std::string, std::string>> tables = {{"houses", Houses(0, 5)},
                                                                         {"more", Houses(5, 2)},
                                                                         {"edited5", Houses(0, 5)},
                                                                         {"edited6", Houses(0, 6)},
                                                                         {"edited3", Houses(0, 3)}};
        for (const auto& table : tables)
            dir.write("tables/" + table.first + ".csv", table.second);
        // Given a folder, the tool writes each table as a layer of its own, here one shapefile per
        // table. `-a_srs` only labels the coordinates as EPSG:4326 and does not transform them.
        // The open options take the geometry from the WKT column and then leave that column out of
        // the attributes.
        const svtest::ProcessResult run = svtest::RunProcess(
            {"ogr2ogr", "-f", "ESRI Shapefile", "-a_srs", "EPSG:4326", dir.sub("shp"),
             dir.sub("tables"), "-oo", "GEOM_POSSIBLE_NAMES=WKT", "-oo", "KEEP_GEOM_COLUMNS=NO"});
        // The fatal ASSERT macros cannot be used in a function that returns a value, so failures
        // are recorded with EXPECT and the initializer still ends. It does not run again: a failed
        // run shows up in the test that called first, and later tests find their files missing.
        EXPECT_EQ(run.exitCode, 0) << run.out;
        for (const auto& table : tables)
            EXPECT_TRUE(std::filesystem::exists(dir.sub("shp/" + table.first + ".shp")))
                << table.first;
        return true;
    }();
    (void)made;
    // The cast above only marks `made` as used; the variable exists for the side effect of its
    // initializer.
    return dir;
}

// Puts the shapefile `name` of the sources at `shp`: a copy of each of its files, replacing
// what is there.
void PlaceShapefile(const std::string& name, const std::string& shp) {
    namespace fs = std::filesystem;
    // Only the folder and the stem of the target count. Each copied file keeps its own extension,
    // so edited5.dbf placed at edited.shp becomes edited.dbf.
    const fs::path target(shp);
    int copied = 0;
    std::error_code error;
    // With an error code the iterator does not throw when the folder cannot be opened. It is then
    // at its end at once, nothing is copied, and the count below reports it.
    for (const fs::directory_entry& entry : fs::directory_iterator(Sources().sub("shp"), error)) {
        // The whole stem is compared, not its beginning, so asking for one source does not pick up
        // another whose name merely starts the same.
        if (entry.path().stem() != name)
            continue;
        fs::copy_file(entry.path(),
                      target.parent_path() /
                          (target.stem().string() + entry.path().extension().string()),
                      fs::copy_options::overwrite_existing, error);
        EXPECT_FALSE(error) << entry.path() << ": " << error.message();
        ++copied;
    }
    // A shapefile needs at least its .shp, .shx and .dbf parts, so fewer than three copies means
    // that the source was not there or is not whole.
    EXPECT_GE(copied, 3) << name;
}

// A copy of the sample city (UTM zone 32N) as "model", the shapefile provider of the
// application's registry as "shp" and the two shapefiles' paths as "houses" and "more".
class ImportScript : public scripttest::SampleCity {
protected:
    // The base class goes first, because the script engine that receives the globals below comes
    // from it.
    void SetUp() override {
        SampleCity::SetUp();
        // Keeps the provider it is handed and answers false, which asks the registry for no more.
        // A further call would overwrite the one kept.
        struct First : orv::IEnumerate<std::shared_ptr<orv::api::IDataProvider>> {
            bool Enumerate(const std::shared_ptr<orv::api::IDataProvider>& p) override {
                provider = p;
                return false;
            }
            std::shared_ptr<orv::api::IDataProvider> provider;
        } first;
        scripttest::App().getDataProviderRegistry().Enumerate(std::wstring(L".shp"), first);
        // A fatal check, so that a missing provider ends the test here and no script object is
        // built around a null pointer.
        ASSERT_TRUE(first.provider);
        QScriptValue global = script->engine->globalObject();
        global.setProperty(
            "shp", script->engine->toScriptValue(new velm::js::DataProvider(first.provider)));
        // The first fixture to get here pays for the run of GDAL's tool; the others find the
        // shapefiles ready.
        global.setProperty("houses", QString::fromStdString(Sources().sub("shp/houses.shp")));
        global.setProperty("more", QString::fromStdString(Sources().sub("shp/more.shp")));
    }

    std::string Sql(const std::string& query) const { return scripttest::Sql(file, query); }
    // A configuration of the houses into the buildings, as the provider proposes it.
    void Connect() {
        // `cfg` is a global of the engine, so later evaluations in the same test go on with this
        // object. The provider leaves the target class open, and setting it is what lets the
        // configuration import.
        Eval("var cfg = shp.FileConnect(model, houses)[0]; cfg.TargetClassName = 'Buildings'");
    }
};

TEST_F(ImportScript, ProvidersProposeOneConfigurationPerClassWithFeatures) {
    EXPECT_EQ(Eval("shp.Name"), "OSGeo.SHP");
    EXPECT_EQ(Eval("shp.Extensions.indexOf('.shp') >= 0"), "true");
    EXPECT_EQ(Eval("var one = shp.FileConnect(model, houses); one.length"), "1");
    // The ID of 0 marks a proposal that has no stored record yet. The feature class carries a
    // schema prefix, while the configuration's own name is just the file's stem.
    EXPECT_EQ(Eval("var c = one[0]; [c.ProviderGuid, c.ID, c.Name, c.SrcProviderName, "
                   "c.SrcFeatureClassName, c.HasBeenImported, c.IsComplete].join('|')"),
              "ORV_FDO_CFG|0|houses|OSGeo.SHP|Default:houses|false|false");
    // The configurations come in the order of the paths given, so the second one belongs to
    // `more`.
    EXPECT_EQ(Eval("var two = shp.FilesConnect(model, [houses, more]); two.length + ' ' + "
                   "two[1].Name + ' ' + two[1].ID"),
              "2 more 0");
    // A file that does not exist gives an empty array, not an exception, so scripts have to look
    // at the length before they take the first element.
    EXPECT_EQ(Eval("shp.FileConnect(model, houses + '.missing').length"), "0");
    // The sample city comes with one data source of its own. The count is still one after all the
    // proposals, so connecting stores nothing.
    EXPECT_EQ(Sql("SELECT count(*) FROM DataSources"), "1");
}

TEST_F(ImportScript, ConnectingWithoutAModelThrowsTheTypeError) {
    EXPECT_EQ(Eval(Thrown("shp.FileConnect(null, houses)")),
              TypeError("FileConnect", "(Model, filename)"));
    EXPECT_EQ(Eval(Thrown("shp.FilesConnect(null, [houses])")),
              TypeError("FilesConnect", "(Model, filenames)"));
}

TEST_F(ImportScript, AnIncompleteConfigurationImportsNothing) {
    // Both counts are taken before the attempt and compared at the end, so the test depends on
    // neither number in the sample.
    const std::string before =
        Sql("SELECT count(*) FROM DataSources") + " " + Sql("SELECT count(*) FROM Buildings");
    Eval("var cfg = shp.FileConnect(model, houses)[0]");
    // Import returns undefined here instead of a result with zero counts, so a script can tell
    // "not run" from "nothing to do".
    EXPECT_EQ(Eval("cfg.IsComplete + ' ' + cfg.Import()"), "false undefined");
    // An empty box has its minimum at Infinity and its maximum at -Infinity, the start values from
    // which the first point added gives a proper box.
    EXPECT_EQ(Eval("var e = cfg.QueryExtent(); [e.IsValid, e.Min.X, e.Max.X].join(' ')"),
              "false Infinity -Infinity");
    EXPECT_EQ(Eval("cfg.ID"), "0");
    EXPECT_EQ(Sql("SELECT count(*) FROM DataSources") + " " + Sql("SELECT count(*) FROM Buildings"),
              before);
}

TEST_F(ImportScript, ImportsCountInsertedUpdatedAndRemovedFeatures) {
    // A source of its own, changed between the imports.
    const std::string source = dir.sub("edited.shp");
    PlaceShapefile("edited5", source);
    script->engine->globalObject().setProperty("edited", QString::fromStdString(source));
    Eval("var cfg = shp.FileConnect(model, edited)[0]; cfg.TargetClassName = 'Buildings'");
    EXPECT_EQ(Eval("var r = cfg.Import(); [r.InsertedFeatureCount, r.UpdatedFeatureCount, "
                   "r.RemovedFeatureCount, r.AffectedExtent.IsValid].join(' ')"),
              "5 0 0 true");
    // The script never calls Save: the import itself stores the record, which gives the
    // configuration its ID and its date.
    EXPECT_EQ(Eval("cfg.ID > 0 && cfg.HasBeenImported && cfg.DateOfImport.getTime() > 0"), "true");
    const std::string id = Eval("cfg.ID");
    // Buildings refer to their data source by GUID and not by ID, so the queries on features need
    // this value and those on the record need the ID.
    const std::string guid = Sql("SELECT _GUID FROM DataSources WHERE _ID = " + id);
    EXPECT_EQ(Sql("SELECT _Name, _TargetClassName FROM DataSources WHERE _ID = " + id),
              "edited|Buildings");
    const std::string imported =
        "SELECT group_concat(_ExternalID, ',') FROM Buildings WHERE _DataSourceID = '" + guid + "'";
    // The external ids are the zero-based row numbers of the shapefile, so five houses give 0 to
    // 4.
    EXPECT_EQ(Sql(imported), "0,1,2,3,4");

    // One house more: the five earlier ones are updated by their external ids.
    PlaceShapefile("edited6", source);
    EXPECT_EQ(Eval("r = cfg.Import(); [r.InsertedFeatureCount, r.UpdatedFeatureCount, "
                   "r.RemovedFeatureCount].join(' ')"),
              "1 5 0");
    // Three houses left: the others go, and the affected extent covers where they were.
    PlaceShapefile("edited3", source);
    // The extent has to be read on both sides of the import, as the removed houses can no longer
    // be asked for afterwards. The file already holds three houses when `before` is taken, yet
    // `before` turns out larger than `after`: the extent is that of the imported features, not of
    // the source.
    Eval("var before = cfg.QueryExtent(); r = cfg.Import(); var after = cfg.QueryExtent()");
    // Rows 0 to 2 are found again and updated; 3, 4 and 5 have no row any more and are removed.
    EXPECT_EQ(Eval("[r.InsertedFeatureCount, r.UpdatedFeatureCount, r.RemovedFeatureCount]"
                   ".join(' ')"),
              "0 3 3");
    EXPECT_EQ(Eval("[r.AffectedExtent.Contains(before), r.AffectedExtent.Contains(after), "
                   "after.Contains(before)].join(' ')"),
              "true true false");
    EXPECT_EQ(Sql(imported), "0,1,2");
    // Three imports of the same configuration go on using one record and add no second one.
    EXPECT_EQ(Sql("SELECT count(*) FROM DataSources WHERE _GUID = '" + guid + "'"), "1");

    // The imported features join a selection.
    Eval("var sel = model.Db.CreateSelectionSet(); cfg.AddFeaturesTo(sel); "
         "cfg.AddFeaturesTo(null)");
    // With -1 the count is not limited to one class. It equals the count for Buildings, so nothing
    // of another class was added, and the call with null changed nothing.
    EXPECT_EQ(Eval(QStringLiteral("sel.QueryCount(-1) + ' ' + sel.QueryCount(%1)")
                       .arg(ClassID(L"Buildings"))),
              "3 3");

    // Removing the features keeps the record, without a date of import.
    EXPECT_EQ(Eval("r = cfg.RemoveFeatures(); [r.InsertedFeatureCount, r.UpdatedFeatureCount, "
                   "r.RemovedFeatureCount, r.AffectedExtent.Contains(after), cfg.HasBeenImported]"
                   ".join(' ')"),
              "0 0 3 true false");
    // Over no rows group_concat gives NULL, which reads back as an empty string.
    EXPECT_EQ(Sql(imported), "");
    EXPECT_EQ(Sql("SELECT coalesce(_DateOfImport, '') FROM DataSources WHERE _ID = " + id), "");
}

// An import from a script sends its region to tile generation as the data sources panel's
// does: once, for the target class, with the extent the import reports. A failed import sends
// nothing, and a model the application has not opened has no tile cache to follow.
TEST_F(ImportScript, AnImportSendsItsRegionToTileGeneration) {
    scripttest::TestApp& app = scripttest::App();
    // The application object is shared between tests, so regions recorded earlier must go before
    // the count below means anything.
    app.generatedRegions.clear();
    app.recordGeneration = true;
    const std::shared_ptr<orv::api::CoreCityModel> opened =
        app.openCityModel(svtest::WidenUtf8(file).c_str(), nullptr);
    // The flag matters only while the model is being opened: it is off again before the import,
    // and the region is still recorded.
    app.recordGeneration = false;
    ASSERT_TRUE(opened);
    QScriptValue global = script->engine->globalObject();
    // `town` is the model opened by the application, while the fixture's `model` stands for the
    // same file without having been opened there. The end of the test relies on that difference.
    global.setProperty("town", script->engine->toScriptValue(new velm::js::Model(opened)));
    const std::string source = dir.sub("edited.shp");
    PlaceShapefile("edited5", source);
    global.setProperty("edited", QString::fromStdString(source));

    Eval("var cfg = shp.FileConnect(town, edited)[0]; cfg.TargetClassName = 'Buildings'; "
         "var e = cfg.Import().AffectedExtent");
    // One entry per request, each a map from class to extent. Both sizes are fatal checks, because
    // the lines after them dereference the first element.
    ASSERT_EQ(app.generatedRegions.size(), 1u);
    ASSERT_EQ(app.generatedRegions[0].size(), 1u);
    EXPECT_EQ(app.generatedRegions[0].begin()->first, ClassID(L"Buildings"));
    const orv::BBox<2, double> box = app.generatedRegions[0].begin()->second;
    ASSERT_TRUE(box.isValid());
    // The script's numbers arrive as text and are parsed again, so the comparison allows the few
    // units in the last place that EXPECT_DOUBLE_EQ tolerates.
    EXPECT_DOUBLE_EQ(std::stod(Eval("e.Min.X")), box.minimum()[0]);
    EXPECT_DOUBLE_EQ(std::stod(Eval("e.Min.Y")), box.minimum()[1]);
    EXPECT_DOUBLE_EQ(std::stod(Eval("e.Max.X")), box.maximum()[0]);
    EXPECT_DOUBLE_EQ(std::stod(Eval("e.Max.Y")), box.maximum()[1]);

    // This configuration has no target class, so its import fails and returns undefined.
    EXPECT_EQ(Eval("String(shp.FileConnect(town, more)[0].Import())"), "undefined");
    Eval("var mine = shp.FileConnect(model, more)[0]; mine.TargetClassName = 'Buildings'; "
         "var done = mine.Import()");
    EXPECT_EQ(Eval("done.InsertedFeatureCount"), "2");
    // Still the one region from the first import: neither the failed import nor the one into the
    // unopened model, which did insert two houses, has added another.
    EXPECT_EQ(app.generatedRegions.size(), 1u);
    // Setting an invalid value deletes the property, so the global `town` no longer refers to the
    // opened model when the test ends.
    global.setProperty("town", QScriptValue());
}

TEST_F(ImportScript, PlacementVectorsAreCopiesAndNumbersAreTruncated) {
    Eval("var cfg = new velm.FdoImportConfig(model)");
    EXPECT_EQ(Eval("[cfg.Position, cfg.Offset, cfg.Rotation, cfg.Scaling].map(function (v) { "
                   "return v.X + ',' + v.Y + ',' + v.Z; }).join(' ')"),
              "NaN,NaN,NaN 0,0,0 0,0,0 1,1,1");
    EXPECT_EQ(Eval("[cfg.RenderPrio, cfg.IsVisible, cfg.ID, cfg.DateOfImport.getTime()]"
                   ".join(' ')"),
              "0 true 0 NaN");
    // The getter hands out a copy, so a change to `p` stays in `p` until it is assigned back.
    EXPECT_EQ(Eval("var p = cfg.Position; p.X = 5; cfg.Position.X"), "NaN");
    EXPECT_EQ(Eval("cfg.Position = p; cfg.Position.X + ' ' + isNaN(cfg.Position.Y)"), "5 true");
    // Assigning null is ignored and keeps the last position; it does not bring back the NaN
    // default.
    EXPECT_EQ(Eval("cfg.Position = null; cfg.Position.X"), "5");
    // The operands are evaluated from left to right: the first read still sees 1, then the
    // assignment stores the copy and the second read gives 2.
    EXPECT_EQ(Eval("var s = cfg.Scaling; s.Z = 2; cfg.Scaling.Z + ' ' + (cfg.Scaling = s, "
                   "cfg.Scaling.Z)"),
              "1 2");
    struct Case {
        const char* written;
        // The fraction is cut off towards zero: -2.9 gives -2, where rounding down would give -3,
        // and 2.9 gives 2, where rounding to nearest would give 3. NaN becomes 0.
        const char* read;
    } priorities[] = {{"2.9", "2"}, {"-2.9", "-2"}, {"7", "7"}, {"0.5", "0"}, {"NaN", "0"}};
    for (const Case& c : priorities)
        EXPECT_EQ(Eval(QStringLiteral("cfg.RenderPrio = %1; cfg.RenderPrio").arg(c.written)),
                  c.read)
            << c.written;
}

TEST_F(ImportScript, CoordinateSystemsAreKeptAsWkt) {
    Eval("var cfg = new velm.FdoImportConfig(model)");
    struct Case {
        const char* property;
        const char* written;
        const char* begins; // of the WKT read back, or the error
    } cases[] = {
        {"SourceCoordSys", "EPSG:4326", "GEOGCS[\"WGS 84\""},
        {"SourceCoordSys", "LL84", "GEOGCS[\"WGS 84\""},
        {"PosCoordSys", "UTM84-32N", "PROJCS[\"WGS 84 / UTM zone 32N\""},
        {"SourceCoordSys", "no such system",
         "Error: SetSourceCoordSys(): Unable to create a coordinate system"},
        {"PosCoordSys", "EPSG:999999",
         "Error: SetPosCoordSys(): Unable to create a coordinate system"},
    };
    // The cases share one configuration and their order matters: by the time the two bad names are
    // tried, both properties hold a valid system, so a setter that cleared its value on failure
    // would be noticed.
    for (const Case& c : cases) {
        const QString property = QString::fromLatin1(c.property);
        const std::string before = Eval("cfg." + property);
        const std::string result = Eval(
            Thrown(QStringLiteral("cfg.%1 = '%2'").arg(property, QString::fromLatin1(c.written))));
        const std::string after = Eval("cfg." + property);
        if (result == "no error") {
            // `rfind` with position 0 can match only at the start, so a result of 0 means that the
            // text begins with the expected part.
            EXPECT_EQ(after.rfind(c.begins, 0), 0u) << c.written << ": " << after;
        } else {
            EXPECT_EQ(result, c.begins) << c.written;
            EXPECT_EQ(after, before) << c.written;
        }
    }
    // Without a source there is nothing to detect, and the result is empty text, not an error.
    EXPECT_EQ(Eval("cfg.DetectCoordSysWktInSource()"), "");
    // This replaces `cfg` with a configuration that has a source, whose system was written when
    // the shapefile was made.
    Connect();
    EXPECT_EQ(Eval("cfg.DetectCoordSysWktInSource()").rfind("GEOGCS[\"WGS 84\"", 0), 0u);
}

TEST_F(ImportScript, RemoveThenSaveStoresANewRecord) {
    Eval("var cfg = new velm.FdoImportConfig(model); cfg.Name = 'first'; cfg.Save()");
    const std::string first = Eval("cfg.ID");
    // Restricted to the two names used here, so that the sample's own data source stays out of the
    // result.
    const std::string records = "SELECT group_concat(_ID || ' ' || _Name, ',') FROM DataSources "
                                "WHERE _Name IN ('first', 'again')";
    EXPECT_EQ(Sql(records), first + " first");
    // Nothing was imported, so all counts are 0. The ID falls back to 0 as well, which makes the
    // object count as unsaved, and the next Save inserts a record instead of updating one.
    EXPECT_EQ(Eval("var r = cfg.Remove(); [r.InsertedFeatureCount, r.UpdatedFeatureCount, "
                   "r.RemovedFeatureCount, cfg.ID].join(' ')"),
              "0 0 0 0");
    EXPECT_EQ(Sql(records), "");
    Eval("cfg.Name = 'again'; cfg.Save()");
    // A plain SQLite row id could hand the highest deleted number out again. The test demands a
    // larger one, so an old ID never comes to mean another record.
    EXPECT_EQ(Eval("cfg.ID > " + QString::fromStdString(first)), "true");
    EXPECT_EQ(Sql(records), Eval("cfg.ID") + " again");

    // Removing the features of a configuration never saved gives it a record.
    Eval("var fresh = new velm.FdoImportConfig(model); fresh.Name = 'fresh'; "
         "fresh.RemoveFeatures()");
    EXPECT_EQ(Eval("fresh.ID > 0"), "true");
    EXPECT_EQ(Sql("SELECT _Name FROM DataSources WHERE _ID = " + Eval("fresh.ID")), "fresh");

    // Read loads a record into another object.
    Eval("var other = new velm.FdoImportConfig(model); other.Read(cfg.ID)");
    // Read takes over the stored ID along with the name, so both objects now stand for the same
    // record.
    EXPECT_EQ(Eval("other.Name + ' ' + (other.ID == cfg.ID)"), "again true");
}

} // namespace import_script_test
