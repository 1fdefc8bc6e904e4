/*
 * Checks the database side of the script interface: the settings for a new model, the summary of a
 * model, and the database object that opens a file and makes feature sets. The first tests need no
 * model and send code to a bare engine through the local Eval, which fails the test if the engine
 * recorded an error; expected exceptions are therefore caught inside the script and returned as
 * text. The later tests run on the sample city's file and compare what scripts see with direct
 * queries. The last one leaves scripts aside and follows, in C++, who keeps a database alive.
 */
#include <memory>
#include <string>

#include <QScriptValue>
#include <QString>

#include <gtest/gtest.h>

#include "ScriptModel.h"
#include "ScriptTestApp.h"
#include "svdata/Database.h"
#include "svframework/OrvDocument.h"
#include "svscript/Database.h"

namespace model_database_test {

using scripttest::RecordedEngine;
using scripttest::SampleCity;
using scripttest::Sql;

// The statement takes the place of %1. If it has a placeholder of its own, that one must be filled
// first, as the test on opening a folder does with its path.
const char* const kCatch = "(function () { try { %1; return 'no error'; } catch (e) { return "
                           "String(e); } })()";

// Runs code in the given engine, whose globals last from call to call. The recorded errors are
// cleared after the check, so one failing piece of code is not reported again by the next call.
std::string Eval(RecordedEngine& r, const QString& code) {
    const QScriptValue value = r.Run(code);
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join("|").toStdString();
    r.errors.clear();
    return value.toString().toStdString();
}

TEST(NewModelConfig, StartsWithTheCityModelDefaults) {
    // Script dates are built and read in local time, so the zone is fixed for the test. `tzset`
    // makes the C library take up the changed variable, and both come before the engine exists.
    svtest::ScopedEnv tz("TZ", "UTC");
    tzset();
    RecordedEngine r;
    Eval(r, "var c = new velm.NewModelConfig()");
    // The three empty texts leave only their separators in front of the default system.
    EXPECT_EQ(Eval(r, "[c.SchemaTemplateUri, c.Name, c.Description, c.CoordSysWkt].join('|')"),
              "|||LL84");
    EXPECT_EQ(Eval(r, "c.Extent.IsValid"), "false");
    // A date not yet set reaches the script as an invalid Date, whose time is NaN, and not as
    // null.
    EXPECT_EQ(Eval(r, "isNaN(c.GenerationTime.getTime())"), "true");

    // Months count from 0 in scripts, so this is 31 January. The 900 milliseconds are there to be
    // lost.
    Eval(r, "c.Name = 'Town'; c.CoordSysWkt = 'UTM84-32N'; "
            "c.Extent = new velm.BBox2d(1, 2, 3, 4); "
            "c.GenerationTime = new Date(2020, 0, 31, 12, 30, 45, 900)");
    EXPECT_EQ(Eval(r, "[c.Name, c.CoordSysWkt, c.Extent.ToString()].join('|')"),
              "Town|UTM84-32N|[{1, 2} - {3, 4}]");
    // The time is kept in whole seconds: 45.900 comes back as 45 seconds and 0 milliseconds, cut
    // off and not rounded up to 46.
    EXPECT_EQ(Eval(r,
                   "var t = c.GenerationTime; [t.getFullYear(), t.getMonth() + 1, t.getDate(), "
                   "t.getHours(), t.getMinutes(), t.getSeconds(), t.getMilliseconds()].join(' ')"),
              "2020 1 31 12 30 45 0");
    // A null extent is the empty box again, not the last one.
    Eval(r, "c.Extent = null");
    EXPECT_EQ(Eval(r, "c.Extent.IsValid + ' ' + c.Extent.Min.X + ' ' + c.Extent.Max.X"),
              "false Infinity -Infinity");
}

TEST(ModelInfo, TakesItsFieldsFromExactlyFourArguments) {
    RecordedEngine r;
    // Three arguments are ignored altogether, not taken as far as they go. With four, each is
    // converted on its own: a text in place of the box gives an invalid box and the number 7
    // becomes "7". The name with %2 must come out unchanged, which it would not if the summary
    // were filled by chained `arg` calls, since the description would land in it.
    const struct {
        const char* make;
        const char* text;
    } cases[] = {
        {"new velm.ModelInfo('a', 'b', new velm.BBox2d(1, 2, 3, 4))",
         "Name: \nDescription: \nBBox2d: <Invalid BBox2d>\nCoordinateSystem: "},
        {"new velm.ModelInfo('a', 'b', new velm.BBox2d(1, 2, 3, 4), 'LL84')",
         "Name: a\nDescription: b\nBBox2d: [{1, 2} - {3, 4}]\nCoordinateSystem: LL84"},
        {"new velm.ModelInfo('a%2', 'b', 'no box', 7)",
         "Name: a%2\nDescription: b\nBBox2d: <Invalid BBox2d>\nCoordinateSystem: 7"},
        {"new velm.ModelInfo()",
         "Name: \nDescription: \nBBox2d: <Invalid BBox2d>\nCoordinateSystem: "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(r, QStringLiteral("(%1).ToString()").arg(c.make)), c.text) << c.make;

    // Null leaves the extents as they were, unlike the new model's configuration above, where null
    // empties the box.
    Eval(r, "var i = new velm.ModelInfo('a', 'b', new velm.BBox2d(1, 2, 3, 4), 'LL84'); "
            "i.Extents = null; i.Name = 'n'");
    EXPECT_EQ(Eval(r, "i.Name + ' ' + i.Extents.ToString()"), "n [{1, 2} - {3, 4}]");
}

TEST(ScriptDatabase, ANewOneHasNoFile) {
    RecordedEngine r;
    Eval(r, "var db = new velm.Db()");
    // The brackets make an empty name visible as such, apart from a value that would print as null
    // or undefined.
    EXPECT_EQ(Eval(r, "'[' + db.FileName + ']'"), "[]");
    EXPECT_EQ(Eval(r, "db.ModelInfo"), "<Empty City>");
    EXPECT_EQ(Eval(r, "db.ToString()"), "<Empty City>");
    EXPECT_EQ(Eval(r, "db.Extents.IsValid"), "false");
}

TEST(ScriptDatabase, OpeningAFolderThrowsAndFails) {
    RecordedEngine r;
    svtest::TempDir folder("svscript-db");
    const QString path = QString::fromStdString(folder.sub(""));
    // A folder exists but is no database. The failure is thrown as an exception, so a script
    // cannot overlook it as it could a false return value.
    EXPECT_EQ(Eval(r, QStringLiteral("var db = new velm.Db(); var opened = 'unset'; "
                                     "(function () { try { opened = db.Open('%1', true); "
                                     "return 'no error'; } catch (e) { return String(e); } })()")
                          .arg(path)),
              "Error: Failed to open a specified database file");
    // A missing file fails with the same message, and here the second argument is false, so
    // neither of its values turns the failure into success.
    EXPECT_EQ(Eval(r, QString::fromLatin1(kCatch).arg(QStringLiteral("db.Open('%1/missing.sqlite', "
                                                                     "false)")
                                                          .arg(path))),
              "Error: Failed to open a specified database file");
    // After two failed attempts the object still names no file.
    EXPECT_EQ(Eval(r, "db.FileName"), "");
}

using OpenedDatabase = SampleCity;

TEST_F(OpenedDatabase, SummaryClassesAndSets) {
    const QString path = QString::fromStdString(file);
    EXPECT_EQ(Eval(QStringLiteral("var db = new velm.Db(); db.Open('%1', true)").arg(path)),
              "true");
    EXPECT_EQ(Eval("db.FileName"), file);
    const std::string info = Eval("db.ModelInfo");
    // The extents are printed with six significant digits, so 5399800 appears as 5.3998e+06. The
    // description is queried instead of written out here.
    const std::string head =
        "Name: Sample City\nDescription: " + Sql(file, "SELECT _Description FROM City") +
        "\nBBox2d: [{499900, 5.3998e+06} - {503100, 5.4026e+06}]\n"
        "CoordinateSystem: ";
    // The four fields of the city record (the system's WKT spans lines), then the path.
    EXPECT_EQ(info, head + Sql(file, "SELECT _CoordSysWkt FROM City") + "\nCityPath: " + file);
    EXPECT_EQ(Eval("db.ToString() == db.ModelInfo"), "true");
    EXPECT_EQ(Eval("db.Extents.ToString()"), "[{499900, 5.3998e+06} - {503100, 5.4026e+06}]");

    const int buildings = ClassID(L"Buildings");
    EXPECT_EQ(Eval("db.GetClassID('Buildings')"), std::to_string(buildings));
    EXPECT_EQ(Eval(QStringLiteral("db.GetClassName(%1)").arg(buildings)), "Buildings");
    // Unknown classes do not throw: a number without a class gives an empty name, and a name
    // without a class gives -1.
    EXPECT_EQ(Eval("'[' + db.GetClassName(4000) + ']'"), "[]");
    EXPECT_EQ(Eval("db.GetClassID('NoSuchClass')"), "-1");
    EXPECT_EQ(Eval(QStringLiteral("db.CreateFeatureSet(%1).ClassID").arg(buildings)),
              std::to_string(buildings));
    EXPECT_EQ(Eval("db.CreateSelectionSet().QueryIsEmpty()"), "true");

    // A private selection's changes reach none of the application's relayed signals.
    orv::OrvDocument document;
    // The application passes on the signals of the document that is active, so one has to be
    // active before silence can prove anything.
    emit scripttest::App().DocumentActivated(&document);
    Eval("var heard = []; app.SelectionWillChange.connect(function (c) { heard.push(c); }); "
         "app.SelectionChanged.connect(function (c) { heard.push(c); }); "
         "app.SelectableClassIDsHaveChanged.connect(function () { heard.push('ids'); });");
    // Adds, restricts, clears and refreshes in one evaluation, so that `heard` would show a signal
    // from any of these steps.
    EXPECT_EQ(Eval(QStringLiteral("var own = db.CreateSelectionSet(); own.AddAllFeatures(%1); "
                                  "own.SetSelectableClassIDs([%1]); own.Clear(); "
                                  "own.QueryRefresh(); heard.length")
                       .arg(buildings)),
              "0");
    // The counter-check: a signal from the document itself does arrive, so the zero above was not
    // due to missing connections.
    emit document.SelectionChanged(buildings);
    EXPECT_EQ(Eval("heard.join(',')"), std::to_string(buildings));
    // The document is a local variable, so it is deactivated before it goes out of scope and the
    // application is not left pointing at it.
    emit scripttest::App().DocumentActivated(nullptr);

    Eval("db.Close()");
    EXPECT_EQ(Eval("db.ModelInfo"), "<Empty City>");
    // A closed object can be opened again on the same file.
    EXPECT_EQ(Eval(QStringLiteral("db.Open('%1', false)").arg(path)), "true");
}

// A model's database stays open for the model when the script lets its object go; one made by
// the script goes with the last of its holders.
TEST_F(OpenedDatabase, OnlyItsOwnDatabaseGoesWithTheObject) {
    {
        // Built around an existing database, the object shares it. Leaving the block destroys the
        // object, and the check after it shows that the model's database was not closed by that.
        velm::js::Database shared(model->Db());
        EXPECT_EQ(shared.database(), model->Db());
    }
    EXPECT_TRUE(model->Db()->IsOpen());

    // A weak pointer watches the database without keeping it alive; a shared one here would hide
    // the very thing under test.
    std::weak_ptr<orv::Database> own;
    // Declared outside the block so that the set outlives the object that made it.
    std::unique_ptr<velm::js::FeatureSet> set;
    {
        velm::js::Database made;
        own = made.database();
        EXPECT_TRUE(made.Open(QString::fromStdString(file), false));
        // CreateFeatureSet returns a bare pointer, which the unique pointer takes over at once.
        set.reset(made.CreateFeatureSet(ClassID(L"Buildings")));
        ASSERT_TRUE(set);
    }
    // The set still reads through the database it shares.
    ASSERT_FALSE(own.expired());
    // Counting the features proves that the database is not merely still allocated but still open
    // and readable after its script object has gone.
    set->AddAllFeatures();
    EXPECT_EQ(std::to_string(set->QueryCount().value()),
              Sql(file, "SELECT count(*) FROM Buildings"));
    // The set was the last holder, so the database must go with it; a hidden further reference
    // would keep `own` from expiring.
    set.reset();
    EXPECT_TRUE(own.expired());
}

} // namespace model_database_test
