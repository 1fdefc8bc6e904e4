/*
 * Exercises script access to feature databases against a real SQLite file that the Fixture builds
 * in a temporary folder. Most tests join the Fixture's opening script, which sets db and t, with a
 * short test script, and compare the result as text. Where the script's own view is not enough,
 * the file is read back through a direct connection or by the ogrinfo program. The last two tests
 * bypass the opening script and build the table wrapper or the row callback in C++, to control
 * object lifetime and iteration themselves.
 */
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QScriptValue>
#include <QString>

#include <gtest/gtest.h>

#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "ScriptTestApp.h"
#include "featuredb/ColumnDef.h"
#include "featuredb/DatabaseFdo.h"
#include "featuredb/DbPool.h"
#include "featuredb/Row.h"
#include "featuredb/TableDef.h"
#include "svscript/EnumerateCallback.h"
#include "svscript/FdoTable.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace fdo_access_test {

using scripttest::RecordedEngine;

// Builds the ten-column layout shared by the tables. Column order matters: the Fixture fills rows
// by position (1 NAME, 2 HEIGHT, 6 I, 9 Geometry), one test reads column 4 for D, and scripts
// check ColumnIndex('BL') as 7.
fdo::TableDef Things(const wchar_t* name) {
    std::vector<fdo::ColumnDef> c(10);
    c[0].Initialize(L"FeatId", fdo::ColumnDef::Int64, 0, fdo::Value(), nullptr);
    c[1].Initialize(L"NAME", fdo::ColumnDef::String, 0, fdo::Value(), nullptr);
    c[2].Initialize(L"HEIGHT", fdo::ColumnDef::Double, 0, fdo::Value(), nullptr);
    c[3].Initialize(L"S", fdo::ColumnDef::Single, 0, fdo::Value(), nullptr);
    c[4].Initialize(L"D", fdo::ColumnDef::DateTime, 0, fdo::Value(), nullptr);
    c[5].Initialize(L"B", fdo::ColumnDef::Boolean, 0, fdo::Value(), nullptr);
    c[6].Initialize(L"I", fdo::ColumnDef::Int32, 0, fdo::Value(), nullptr);
    c[7].Initialize(L"BL", fdo::ColumnDef::BLOB, 0, fdo::Value(), nullptr);
    c[8].Initialize(L"BIG", fdo::ColumnDef::Int64, 0, fdo::Value(), nullptr);
    c[9].Initialize(L"Geometry", fdo::ColumnDef::Geometry, fdo::ColumnDef::Point, fdo::Value(),
                    nullptr);
    fdo::TableDef def;
    def.Initialize(L"City", name, c.data(), 10, 0, 9, 0);
    return def;
}

// A feature database made here: three tables, the first with 25 rows (HEIGHT = id, NAME
// "n<id>", a point at (id, 2 * id)).
struct Fixture {
    // Creates the file, writes the schema, fills Things and disconnects, so that a test starts
    // from a closed, finished file. Only the third table's name can be chosen; the other two
    // tables stay empty.
    explicit Fixture(const wchar_t* third = L"Third") {
        file = folder.sub("things.sqlite");
        const std::wstring wide = folder.wsub("things.sqlite");
        EXPECT_TRUE(fdo::DatabaseFdo::Create(wide.c_str(), nullptr));
        fdo::DatabaseFdo db;
        EXPECT_TRUE(db.Connect(wide.c_str(), nullptr, nullptr, false, true));
        // The definition takes the table array over.
        fdo::TableDef* tables = new fdo::TableDef[3];
        tables[0] = Things(L"Things");
        tables[1] = Things(L"Other");
        tables[2] = Things(third);
        fdo::DatabaseDef def;
        def.Initialize(L"City", tables, 3);
        EXPECT_TRUE(db.SetSchema(def));
        fdo::Table* table = db[L"Things"];
        // The 25 inserts share one write, finished by CommitWrite below.
        table->BeginWrite();
        // Starts at 1 because the tests treat the insertion number as the FeatId as well:
        // QueryFeature(7) is expected to have the name n7.
        for (int i = 1; i <= 25; ++i) {
            fdo::Row row(table->Def());
            const std::wstring name = L"n" + std::to_wstring(i);
            row[1].Reset(name.c_str(), true);
            row[2].Reset(static_cast<double>(i));
            row[6].Reset(static_cast<std::int64_t>(i * 10));
            // FGF point: type 1, dimensionality XY, then x and y.
            unsigned char point[24] = {1, 0, 0, 0, 0, 0, 0, 0};
            // For i = 3 this is the point (3, 6), which the geometry test expects back.
            const double xy[2] = {static_cast<double>(i), 2.0 * i};
            // The two doubles fill bytes 8 to 23, after two four-byte integers, which makes up the
            // 24 bytes passed on below.
            std::memcpy(point + 8, xy, 16);
            row[9].Reset(point, 24, true);
            std::int64_t id = 0;
            EXPECT_TRUE(table->Insert(row, &id, true));
        }
        table->CommitWrite();
        db.Disconnect();
    }
    // The body runs before the members are destroyed, so pooled connections are closed while the
    // folder still exists. Tests declare the Fixture before the engine, so the engine is already
    // gone by then.
    ~Fixture() { fdo::DbPool::CloseAllFreeConnections(); }

    // Returns the opening statements that tests put in front of their own script. They end in a
    // semicolon so that text can be appended directly, and a new Eval opens the database again.
    QString Open() const {
        return QStringLiteral("var db = fdo.OpenDb('%1'); var t = db.Table('Things');")
            .arg(QString::fromStdString(file));
    }

    svtest::TempDir folder;
    std::string file;
};

// Runs a script and gives its result as std::string, which GoogleTest prints readably and compares
// with plain literals. A null result becomes the text "null".
std::string Eval(RecordedEngine& r, const QString& script) {
    const std::string out = r.Run(script).toString().toStdString();
    return out;
}

TEST(FdoAccess, DatabaseListsTablesAndFindsThemByNameOrIndex) {
    // Table() takes a name or an index, even an index written as a string: '2' finds Third when no
    // table has that name. TableIndex and ColumnIndex know names only, so '2' and '1' give -1. An
    // index of -1 or 3 is out of range and gives null.
    Fixture f;
    RecordedEngine r;
    struct Case {
        const char* script;
        const char* result;
    } cases[] = {
        {"db.TableNames.join()", "Things,Other,Third"},
        {"db.TableCount", "3"},
        {"db.Table('2').Name", "Third"},
        {"db.Table(1).Name", "Other"},
        {"db.Table(-1)", "null"},
        {"db.Table(db.TableCount)", "null"},
        {"db.TableName(db.TableCount) === null || db.TableName(3) === ''", "true"},
        {"db.TableIndex('Other')", "1"},
        {"db.TableIndex('2')", "-1"},
        {"db.Table('nope')", "null"},
        {"t.ColumnNames.join()", "FeatId,NAME,HEIGHT,S,D,B,I,BL,BIG,Geometry"},
        {"t.ColumnIndex('BL') + ',' + t.ColumnIndex('1') + ',' + t.ColumnName(99)", "7,-1,"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Eval(r, f.Open() + c.script), c.result) << c.script;
        EXPECT_TRUE(r.errors.isEmpty()) << c.script << ": " << r.errors.join("|").toStdString();
        // Cleared so that an error in one case is not reported again for the following ones.
        r.errors.clear();
    }
}

TEST(FdoAccess, ATableNamedLikeAnIndexWinsAndUnknownFilesGiveNull) {
    Fixture f(L"2");
    RecordedEngine r;
    EXPECT_EQ(Eval(r, f.Open() + "db.Table('2').Name"), "2");
    // A file with an unknown extension and no database content must give null and raise no script
    // error.
    f.folder.write("junk.unknownext", "not a database");
    EXPECT_EQ(Eval(r, QStringLiteral("fdo.OpenDb('%1')")
                          .arg(QString::fromStdString(f.folder.sub("junk.unknownext")))),
              "null");
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join("|").toStdString();
}

TEST(FdoAccess, QueriesCountsAndExtents) {
    Fixture f;
    RecordedEngine r;
    // Range queries leave out the upper end: 10 to 20 yields 10 to 19. HEIGHT > 23 matches rows 24
    // and 25, so later Next() calls give null, and two nulls join to a lone comma. From HEIGHT 5
    // upwards there are 21 rows, less n7 makes 20. The box from x 2.5 to 4.5 holds points 3 and 4,
    // and a default BBox2d sets no limit. QueryIsEmpty ends a running query, so that loop stops at
    // 3, and EndQuery also empties rows handed out earlier.
    struct Case {
        const char* script;
        const char* result;
    } cases[] = {
        {"var ids = []; t.StartRangeQuery(10, 20); for (var row; row = t.Next();)"
         " ids.push(row.FeatId); ids.join()",
         "10,11,12,13,14,15,16,17,18,19"},
        {"var n = 0; t.StartQuery(); while (t.Next()) { ++n; if (n == 3) t.QueryIsEmpty(); } n",
         "3"},
        {"t.StartQuery('HEIGHT > 23'); t.Next(); t.Next(); [t.Next(), t.Next()].join()", ","},
        {"t.StartQuery('HEIGHT > 23'); t.Next(); t.Next(); t.Next(); t.Next(); t.Next()", "null"},
        {"t.StartQuery('', 'HEIGHT', false); t.Next().NAME", "n25"},
        {"t.QueryRowCount('HEIGHT >= 5 AND NAME <> \\'n7\\'')", "20"},
        {"t.QueryIsEmpty('HEIGHT > 100') + ',' + t.QueryIsEmpty()", "true,false"},
        {"t.QueryExtent().ToString()", "[{1, 2} - {25, 50}]"},
        {"t.QueryExtent('HEIGHT > 100').IsValid", "false"},
        {"var ids = []; t.StartSpatialQuery(new velm.BBox2d(2.5, 0, 4.5, 100));"
         " for (var row; row = t.Next();) ids.push(row.FeatId); ids.join()",
         "3,4"},
        {"var n = 0; t.StartSpatialQuery(new velm.BBox2d(), 'HEIGHT < 3'); while (t.Next()) ++n; n",
         "2"},
        {"t.QueryFeature(7).NAME + ',' + t.QueryFeature(700)", "n7,null"},
        {"t.EndQuery(); t.EndQuery(); t.Next()", "null"},
        {"var row = t.QueryFeature(4); t.EndQuery(); typeof row.NAME", "undefined"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Eval(r, f.Open() + c.script), c.result) << c.script;
        EXPECT_TRUE(r.errors.isEmpty()) << c.script << ": " << r.errors.join("|").toStdString();
        r.errors.clear();
    }
}

// The steps share one file and build on each other, so their order matters. Row counts go from 25
// to 20, to 19 after one DeleteFeature, back to 20 after the insert, and the last Delete reports
// those 20.
TEST(FdoAccess, WritesDeletesAndFilterTextNeverBecomesStatementText) {
    Fixture f;
    RecordedEngine r;
    EXPECT_EQ(Eval(r, f.Open() + "t.Delete('HEIGHT > 20')"), "5");
    // The second call finds the row already gone and says so with false, without raising an error.
    EXPECT_EQ(Eval(r, f.Open() + "t.DeleteFeature(3) + ',' + t.DeleteFeature(3)"), "true,false");
    // Text that would end a pasted statement is rejected by the filter parser and deletes nothing.
    Eval(r, f.Open() + "t.Delete(\"1=1; DROP TABLE Things; --\")");
    // The script error is expected here, so it is cleared before the steps that must not raise
    // one.
    EXPECT_FALSE(r.errors.isEmpty());
    r.errors.clear();
    EXPECT_EQ(Eval(r, f.Open() + "t.QueryRowCount()"), "19");
    // The new id is above 25 although rows 21 to 25 were deleted. Inserting null adds nothing and
    // returns 0.
    EXPECT_EQ(Eval(r, f.Open() +
                          "var w = t.GetWriteRow(); w.Invalidate(); w.NAME = 'new'; w.HEIGHT = 99;"
                          "var id = t.Insert(w); [id > 25, t.QueryFeature(id).NAME,"
                          " t.Insert(null)].join()"),
              "true,new,0");
    // After Invalidate only NAME is set, so the update leaves HEIGHT of row 5 at 5. Update returns
    // the number of rows changed: HEIGHT < 3 matches rows 1 and 2.
    EXPECT_EQ(Eval(r, f.Open() + "var w = t.GetWriteRow(); w.Invalidate(); w.NAME = 'upd';"
                                 "[t.UpdateFeature(w, 5), t.UpdateFeature(null, 5),"
                                 " t.QueryFeature(5).NAME, t.QueryFeature(5).HEIGHT,"
                                 " t.Update(w, 'HEIGHT < 3'), t.QueryFeature(1).NAME].join()"),
              "true,false,upd,5,2,upd");
    EXPECT_EQ(Eval(r, f.Open() + "t.Delete()"), "20");
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join("|").toStdString();
}

TEST(FdoAccess, RowValuesConvertByColumnType) {
    Fixture f;
    RecordedEngine r;
    // A Single column keeps 0.1 only to float precision, hence 0.10000000149011612. JavaScript
    // months count from 0, so month 2 is March, and the time 14:30 is dropped. An unset column
    // reads as null, which joins as empty text and has the type object. The BLOB column is neither
    // listed nor readable. Rows from a query ignore assignments, and a Vec2d is not accepted as a
    // geometry, so that column reads null.
    struct Case {
        const char* script;
        const char* result;
    } cases[] = {
        {"var w = t.GetWriteRow(); w.Invalidate(); w.S = 0.1; var id = t.Insert(w);"
         " t.QueryFeature(id).S.toPrecision(17)",
         "0.10000000149011612"},
        {"var w = t.GetWriteRow(); w.Invalidate(); w.D = new Date(2012, 2, 5, 14, 30);"
         " w.D.getFullYear() + '-' + (w.D.getMonth() + 1) + '-' + w.D.getDate() + ' '"
         " + w.D.getHours()",
         "2012-3-5 0"},
        {"var w = t.GetWriteRow(); w.Invalidate(); w.B = 1; w.I = '42'; w.BIG = 7;"
         " var id = t.Insert(w); var r = t.QueryFeature(id);"
         " [r.B, r.I, r.BIG, r.NAME, typeof r.HEIGHT].join()",
         "true,42,7,,object"},
        {"var keys = []; for (var k in t.QueryFeature(2)) keys.push(k); keys.join()",
         "FeatId,NAME,HEIGHT,S,D,B,I,BIG,Geometry"},
        {"var r = t.QueryFeature(2); [r[1], typeof r.BL, typeof r[7], typeof r[20]].join()",
         "n2,undefined,undefined,undefined"},
        {"var r = t.QueryFeature(2); r.NAME = 'changed'; r.NAME", "n2"},
        {"var w = t.GetWriteRow(); w.NAME = 'x'; w.Invalidate(); typeof w.NAME", "undefined"},
        {"var w = t.GetWriteRow(); w.NAME = null; w.NAME", "null"},
        {"var w = t.GetWriteRow(); w.Geometry = new velm.Vec2d(1, 2); w.Geometry", "null"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Eval(r, f.Open() + c.script), c.result) << c.script;
        EXPECT_TRUE(r.errors.isEmpty()) << c.script << ": " << r.errors.join("|").toStdString();
        r.errors.clear();
    }
    // A date keeps its calendar day only.
    Eval(r, f.Open() + "var w = t.GetWriteRow(); w.Invalidate(); w.NAME = 'dated';"
                       "w.D = new Date(2012, 2, 5, 14, 30); t.Insert(w);");
    fdo::DatabaseFdo db;
    const std::wstring wide = f.folder.wsub("things.sqlite");
    // Frees the pool's idle connections to the file before the test opens its own.
    fdo::DbPool::CloseAllFreeConnections();
    ASSERT_TRUE(db.Connect(wide.c_str(), nullptr, nullptr, true, true));
    // FdoPtr takes over the reference that Parse returns and releases it at the end of the test.
    FdoPtr<FdoFilter> filter(FdoFilter::Parse(L"NAME = 'dated'"));
    fdo::Table* table = db[L"Things"];
    table->Query(filter, nullptr, true);
    const fdo::Row* row = table->Next();
    // ASSERT, because the row is dereferenced next and a filter without a match would leave it
    // null.
    ASSERT_NE(row, nullptr);
    const wchar_t* text = row->Get(4).AsString();
    // A std::wstring must not be built from a null pointer, so a missing text becomes an empty one
    // and fails as a normal mismatch.
    EXPECT_EQ(std::wstring(text ? text : L""), L"2012-03-05");
    table->EndQuery();
}

// Writes a triangle with legs 4 and 3, so the area is 4 * 3 / 2 = 6, and the script gets type 3
// back for a polygon. Needs the ogrinfo program to be found when the test runs.
TEST(FdoAccess, GeometriesWrittenThroughRowsReadBackInOgrinfo) {
    Fixture f;
    RecordedEngine r;
    // Read back through the row as a script geometry, and by GDAL from the file.
    EXPECT_EQ(Eval(r, f.Open() + "var w = t.GetWriteRow(); w.Invalidate(); w.NAME = 'shaped';"
                                 " w.Geometry = new velm.Geometry({type: 'Polygon', coordinates:"
                                 " [[[0, 0], [4, 0], [4, 3], [0, 0]]]}); var id = t.Insert(w);"
                                 " var g = t.QueryFeature(id).Geometry; g.Type + ' ' + g.Area2d"),
              "3 6");
    EXPECT_EQ(Eval(r, f.Open() + "t.QueryFeature(3).Geometry.ToString()"),
              "GeomFromText('POINT (3 6)')");
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join("|").toStdString();
    // Lets go of idle connections before another process opens the same file.
    fdo::DbPool::CloseAllFreeConnections();
    const svtest::ProcessResult info =
        svtest::RunProcess({"ogrinfo", "-ro", "-q", f.file, "Things", "-where", "NAME = 'shaped'"},
                           svtest::ProcessOptions().QuietStderr());
    // The text follows GDAL's spelling: a space between x and y, and none after the comma between
    // points.
    EXPECT_NE(info.out.find("POLYGON ((0 0,4 0,4 3,0 0))"), std::string::npos) << info.out;
}

// The table object is created in C++ and not by the script, so the inner block decides exactly
// when it dies.
TEST(FdoAccess, ARowKeptByAScriptAfterItsOwnerIsGoneReadsNothingAndWritesNothing) {
    Fixture f;
    RecordedEngine r;
    const std::wstring wide = f.folder.wsub("things.sqlite");
    fdo::Database* db = fdo::DbPool::GetConnection(wide.c_str(), nullptr, nullptr, true);
    ASSERT_NE(db, nullptr);
    {
        auto table = std::make_unique<velm::js::FdoTable>(r.engine.get(), (*db)[0]);
        // The global property keeps the script's row object alive after the table has been
        // destroyed.
        r.engine->globalObject().setProperty(QStringLiteral("kept"),
                                             table->GetWriteRow()->scriptObject());
        EXPECT_EQ(Eval(r, "kept.NAME = 'a'; kept.NAME"), "a");
    }
    // Both access by name and access by position must give undefined now, and no script error may
    // be raised.
    EXPECT_EQ(Eval(r, "typeof kept.NAME + ',' + typeof kept[1]"), "undefined,undefined");
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join("|").toStdString();
    // Handed back before the Fixture's destructor runs, since that closes only connections that
    // are free.
    fdo::DbPool::ReleaseConnection(db, false);
}

TEST(FdoAccess, RowCallbackReusesOneRowObjectForOneRow) {
    Fixture f;
    RecordedEngine r;
    const std::wstring wide = f.folder.wsub("things.sqlite");
    fdo::DatabaseFdo db;
    ASSERT_TRUE(db.Connect(wide.c_str(), nullptr, nullptr, true, true));
    fdo::Table* table = db[L"Things"];
    // The value of the script is its last expression, the callback. seen and first are globals, so
    // a later script can read what the callback recorded.
    const QScriptValue function = r.Run(
        "var seen = [], first = null; (function(row, cls) { if (!first) first = row;"
        " seen.push(row.NAME + ':' + cls + ':' + (row === first)); return seen.length < 3; })");
    QString error;
    velm::js::EnumerateRowCallback sink(r.engine.get(), function, &error);
    table->Query();
    int calls = 0;
    while (const fdo::Row* row = table->Next()) {
        ++calls;
        // The callback's return value decides whether to go on: seen.length < 3 is true for two
        // rows and false on the third, so the loop ends after three calls out of 25 rows.
        if (!sink.Enumerate({static_cast<std::int16_t>(7), row}))
            break;
    }
    // The loop was left with rows remaining, so the query is still open and has to be ended here.
    table->EndQuery();
    EXPECT_EQ(calls, 3);
    // The number 7 passed in arrives as cls, and true on the later rows means that the same script
    // object was refilled with the new row's values.
    EXPECT_EQ(r.Run("seen.join()").toString().toStdString(), "n1:7:true,n2:7:true,n3:7:true");
    EXPECT_TRUE(error.isEmpty());
}

} // namespace fdo_access_test
