/*
 * Runs short scripts against a selection set and a feature set over the sample city and compares
 * what comes back, as text, with fixed strings or with values read from the city file outside the
 * engine. The fixture puts the sets into the script's global object, so variables made by one Eval
 * are still there for the next. The selection is shared between the script and the C++ test, which
 * lets a test run a statement in the script and then read the recorded notifications directly.
 * Classes must be made selectable before features are combined into them, and the record must be
 * emptied after the preparation and before the statement under test.
 */
#include <algorithm>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QScriptValue>
#include <QString>

#include <gtest/gtest.h>

#include "ScriptModel.h"
#include "ScriptTestApp.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svscript/FeatureSet.h"
#include "svscript/SelectionSet.h"
#include "svtest/Process.h"

namespace sets_script_test {

using scripttest::SampleCity;
using scripttest::Sql;

// A try statement has no value of its own, so it sits in a function that is called at once. The
// result is either 'no error' or the text of what was thrown, and Eval can hand back both as a
// string.
const char* const kCatch = "(function () { try { %1; return 'no error'; } catch (e) { return "
                           "String(e); } })()";

QString Thrown(const QString& statement) {
    // The statement replaces %1 unchanged and is followed by a semicolon, so "fs.CombineFeature(4,
    // 1)" becomes "try { fs.CombineFeature(4, 1); return 'no error'; }".
    return QString::fromLatin1(kCatch).arg(statement);
}

// The box around the geometries of a table's rows matching a condition, read from their FGF
// blobs by python3 with the sqlite3 module: "minx miny maxx maxy".
std::string FgfExtent(const std::string& file, const std::string& table, const std::string& where) {
    // Each geometry starts with two little-endian integers, its kind and its dimension code. Kind
    // 1 is one position, 2 a counted run of positions, 3 a counted list of such runs, and 4 to 6 a
    // counted list of complete geometries with their own headers, hence the recursion. Only x and
    // y are kept, but the offset moves by 8 * dims bytes, so with dimension code 1 a position
    // takes 24 bytes. Both functions return the offset behind what they read, which is where the
    // next part starts. An unknown kind ends the reader with a failing exit code.
    static const char* const kReader = R"(
import sqlite3, struct, sys
xs, ys = [], []
def ring(b, at, dims):
    n, = struct.unpack_from('<i', b, at); at += 4
    for i in range(n):
        x, y = struct.unpack_from('<dd', b, at); xs.append(x); ys.append(y); at += 8 * dims
    return at
def geometry(b, at):
    kind, dim = struct.unpack_from('<ii', b, at); at += 8
    dims = {0: 2, 1: 3, 2: 3, 3: 4}[dim]
    if kind == 1:
        x, y = struct.unpack_from('<dd', b, at); xs.append(x); ys.append(y); return at + 8 * dims
    if kind == 2:
        return ring(b, at, dims)
    if kind == 3:
        n, = struct.unpack_from('<i', b, at); at += 4
        for i in range(n): at = ring(b, at, dims)
        return at
    if kind in (4, 5, 6):
        n, = struct.unpack_from('<i', b, at); at += 4
        for i in range(n): at = geometry(b, at)
        return at
    raise SystemExit('geometry type %d' % kind)
db = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)
for blob, in db.execute('SELECT _Geometry FROM "%s" WHERE %s' % (sys.argv[2], sys.argv[3])):
    if blob: geometry(bytes(blob), 0)
print('%.9f %.9f %.9f %.9f' % (min(xs), min(ys), max(xs), max(ys)))
)";
    // With -c, sys.argv[0] is "-c" itself, so file, table and condition arrive as argv[1] to
    // argv[3]. Table and condition are pasted into the SQL text, so the condition must be valid
    // SQLite. If no row with a geometry matches, min() of an empty list raises and the exit code
    // is not 0.
    const svtest::ProcessResult r =
        svtest::RunProcess({"python3", "-c", kReader, file, table, where});
    // An ASSERT would not compile in a function that returns a value. The output is returned even
    // after a failure, so the caller has to check that it can be parsed.
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return r.out;
}

// A selection that records its notifications, as the document's selection turns them into
// signals.
class RecordingSelection : public orv::api::SelectionSet {
public:
    using orv::api::SelectionSet::SelectionSet;
    // Notifications in the order they arrive, such as "will 5", "has 5" and "selectable". Nothing
    // empties it automatically, so each test clears it before the statement it wants to observe.
    std::vector<std::string> calls;

protected:
    // The id is -1 when the announcement is not limited to one class, as after Clear() without an
    // argument. This override and the two below only record and do not call the base class.
    void signalSelectionWillChange(std::int16_t classId) override {
        calls.push_back("will " + std::to_string(classId));
    }
    void signalSelectionHasChanged(std::int16_t classId) override {
        calls.push_back("has " + std::to_string(classId));
    }
    void signalSelectableClassIDsHaveChanged() override { calls.push_back("selectable"); }
};

// Puts a separator before every entry but the first, which it recognises by the still empty
// result. An empty list gives "", and that is how the tests state that nothing was announced.
std::string Joined(const std::vector<std::string>& calls) {
    std::string out;
    for (const std::string& call : calls)
        out += (out.empty() ? "" : ", ") + call;
    return out;
}

// "sel" is a recording selection over the sample city whose selectable classes are 2 and 5,
// "fs" an empty feature set of its buildings, "B" the buildings' class id and "E" velm.Enums.
class Sets : public SampleCity {
protected:
    void SetUp() override {
        SampleCity::SetUp();
        // A fatal failure in the base SetUp only returns from that function. Without this check
        // the lines below would go on to use model and script although the city was not set up.
        if (HasFatalFailure())
            return;
        // The test keeps its own reference to the object that the script wrapper gets, so changes
        // made through "sel" show up in selection->calls.
        selection = std::make_shared<RecordingSelection>(model->Db(), nullptr);
        QScriptValue global = script->engine->globalObject();
        global.setProperty("sel",
                           script->engine->toScriptValue(new velm::js::SelectionSet(selection)));
        // These variables are declared at the top level of the script and therefore stay visible
        // to all later Eval calls of the same test. Class ids 2 and 5 are fixed, while the id of
        // the buildings is looked up.
        Eval(QStringLiteral("var E = velm.Enums; var B = %1; sel.SetSelectableClassIDs([2, 5]); "
                            "var fs = model.Db.CreateFeatureSet(B)")
                 .arg(ClassID(L"Buildings")));
        // Drops what the preparation above announced, so a test starts with an empty record.
        selection->calls.clear();
    }
    void TearDown() override {
        // The base goes first while this reference still holds the selection, so it stays alive
        // during the city's teardown.
        SampleCity::TearDown();
        selection.reset();
    }

    std::shared_ptr<RecordingSelection> selection;
};

// Classes that are not selectable are ignored without an error, yet a Set aimed at one still
// empties the selection: after Add on 2 and Set on 7 no class is in use. GetFeatureSet gives null
// for an unused class unless its second argument asks for a set, and for class 7 it gives null
// even then. A set obtained that way belongs to the selection, so id 3 added through it is found
// by sel.QueryContains(5, 3).
TEST_F(Sets, SelectionEdgeCases) {
    const struct {
        const char* script;
        const char* result;
    } cases[] = {
        {"sel.CombineFeatures(E.Add, 2, [4]); sel.CombineFeatures(E.Set, 7, [1]); "
         "sel.UsedClassIDs.length + ' ' + sel.QueryIsEmpty()",
         "0 true"},
        {"sel.CombineFeatures(E.Add, 5, [1, 2]); sel.ToggleFeature(5, 1); "
         "[sel.UsedClassIDs, sel.QueryContains(5, 1), sel.QueryContains(5, 2), "
         "sel.QueryContainsOnly(5, 2), sel.QueryCount(5)].join(' ')",
         "5 false true true 1"},
        {"sel.AddAllFeatures(-1); sel.UsedClassIDs.length", "0"},
        {"sel.AddAllFeatures(7); sel.UsedClassIDs.length", "0"},
        {"sel.ToggleFeature(7, 1); sel.UsedClassIDs.length", "0"},
        {"'[' + sel.GetFilter(9) + '] ' + sel.QueryContains(9, 1)", "[] false"},
        {"sel.GetFeatureSet(5)", "null"},
        {"sel.GetFeatureSet(7, true)", "null"},
        {"var f = sel.GetFeatureSet(5, true); f.CombineFeature(E.Add, 3); "
         "f.ClassID + ' ' + sel.QueryContains(5, 3)",
         "5 true"},
        {"sel.SelectableClassIDs + ' ' + sel.IsSelectableClassID(5) + ' ' + "
         "sel.IsSelectableClassID(7)",
         "2,5 true false"},
        {"var e = sel.QueryExtent(); [e.IsValid, sel.QueryCount(), sel.QueryIsEmpty()].join(' ')",
         "false 0 true"},
        {"sel.CombineFeatures(E.Add, 3, [1]); sel.SetSelectableClassID(3, true); "
         "sel.CombineFeatures(E.Add, 3, [1]); sel.CombineFeatures(E.Add, 2, [4]); "
         "sel.Clear(3); sel.UsedClassIDs.join(',')",
         "2"},
    };
    for (const auto& c : cases) {
        // All cases work on the same selection, and the last one also makes class 3 selectable.
        // Both the contents and the selectable classes must therefore be put back before each
        // case.
        Eval("sel.Clear(); sel.SetSelectableClassIDs([2, 5])");
        EXPECT_EQ(Eval(c.script), c.result) << c.script;
    }
}

// Arguments are checked before anything is changed: operations such as 4, 5, 9 and -1, negative
// ids, a number in place of an array, a null box, a spatial operation of 11 and broken geometry
// text are all refused. The message lists one line per overload, each ending in a newline, which
// is why QueryFeatureIDs shows two candidates.
TEST_F(Sets, WrongArgumentsThrowTheTypeErrorAndChangeNothing) {
    const std::string head = "Error: TypeError: wrong argument type in call to ";
    const struct {
        const char* call;
        std::string error;
    } cases[] = {
        {"fs.CombineFeature(4, 1)",
         head + "CombineFeature; candidates are\n"
                "CombineFeature(orv.Enums.OperationType, unsigned int array[])\n"},
        {"fs.CombineFeatures(E.Add, [3, -5])",
         head + "CombineFeatures; candidates are\n"
                "CombineFeatures(orv.Enums.OperationType, unsigned int array[])\n"},
        {"fs.CombineFeatures(E.Add, 3)",
         head + "CombineFeatures; candidates are\n"
                "CombineFeatures(orv.Enums.OperationType, unsigned int array[])\n"},
        {"fs.CombineExtent(E.Add, null, 4)",
         head + "CombineExtent; candidates are\n"
                "CombineExtent(orv.Enums.OperationType, BBox2d, orv.Enums.FdoSpatialOperations)\n"},
        {"fs.CombineExtent(E.Add, new velm.BBox2d(0, 0, 1, 1), 11)",
         head + "CombineExtent; candidates are\n"
                "CombineExtent(orv.Enums.OperationType, BBox2d, orv.Enums.FdoSpatialOperations)\n"},
        {"fs.CombineFilter(-1, '_ID = 1')",
         head + "CombineFilter; candidates are\nCombineFilter(orv.Enums.OperationType, Filter)\n"},
        {"fs.QueryFeatureIDs(5)", head + "QueryFeatureIDs; candidates are\n"
                                         "QueryFeatureIDs(Int64 array[])\n"
                                         "QueryFeatureIDs(function(Int64))\n"},
        {"fs.QueryFeatures([])",
         head + "QueryFeatures; candidates are\nQueryFeatures(function(FdoRow, int))\n"},
        {"sel.CombineFeature(9, 5, 1)",
         head + "CombineFeature; candidates are\nCombineFeature(orv.Enums.OperationType, int, "
                "int)\n"},
        {"sel.CombineFeatures(E.Add, 5, [-5])",
         head + "CombineFeatures; candidates are\nCombineFeatures(orv.Enums.OperationType, int, "
                "unsigned int array[])\n"},
        {"sel.CombineFilter(5, '_ID = 1', 5)",
         head + "CombineFilter; candidates are\nCombineFilter(orv.Enums.OperationType, Filter, "
                "int)\n"},
        {"sel.CombineExtent(E.Add, null, 4)",
         head + "CombineExtent; candidates are\n"
                "CombineExtent(orv.Enums.OperationType, BBox2d, orv.Enums.FdoSpatialOperations)\n"},
        {"sel.CombineSpatialFilter(E.Add, 'POLYGON ((0 0, 1 0', 4)",
         head + "CombineSpatialFilter; candidates are\n"
                "CombineSpatialFilter(orv.Enums.OperationType, WktGeometry, "
                "orv.Enums.FdoSpatialOperations)\n"},
        {"sel.CombineSet(E.Add, null)",
         head + "CombineSet; candidates are\nCombineSet(orv.Enums.OperationType, SelectionSet)\n"},
        {"sel.QueryFeatures('f')",
         head + "QueryFeatures; candidates are\nQueryFeatures(function(FdoRow, int), int)\n"},
    };
    // Gives both sets known contents, so that an id added or lost by a refused call would show in
    // the comparison after it.
    Eval("fs.CombineFeatures(E.Set, [3, 9]); sel.CombineFeatures(E.Add, 5, [1])");
    selection->calls.clear();
    for (const auto& c : cases) {
        EXPECT_EQ(Eval(Thrown(c.call)), c.error) << c.call;
        // Runs after each refused call, so a change is reported for the call that caused it. The
        // array is new each time because QueryFeatureIDs appends to the one it is given.
        EXPECT_EQ(Eval("var a = []; fs.QueryFeatureIDs(a); a.join(',') + ' ' + "
                       "sel.QueryContainsOnly(5, 1)"),
                  "3,9 true")
            << c.call;
    }
    // Covers the whole table at once: neither the refused calls nor the queries between them may
    // announce anything.
    EXPECT_EQ(Joined(selection->calls), "");
}

// Elements go through number conversion one at a time: '7' becomes 7, 'x' becomes 0 and 4.9 is cut
// to 4, which read back in ascending order as 0,4,7. An empty array is a valid argument, so Set
// with [] empties the set. Reading into an array keeps what is already there: ['a', 'b'] becomes
// a,b,5,6, and the returned count of 2 covers the new ids only.
TEST_F(Sets, IdArraysConvertElementByElement) {
    // A callback that returns false ends the walk, and the id it refused is not counted, hence "5
    // 0". Returning nothing means go on. An exception thrown in the callback ends the walk too and
    // reaches the calling script as a new error that carries the original text.
    const struct {
        const char* script;
        const char* result;
    } cases[] = {
        {"fs.CombineFeatures(E.Set, ['7', 'x', 4.9]); var a = []; fs.QueryFeatureIDs(a); a",
         "0,4,7"},
        {"fs.CombineFeatures(E.Add, [1, 2]); fs.CombineFeatures(E.Set, []); fs.QueryIsEmpty()",
         "true"},
        {"fs.CombineFeatures(E.Set, [5, 6]); var a = ['a', 'b']; var n = fs.QueryFeatureIDs(a); "
         "a + ' ' + n",
         "a,b,5,6 2"},
        {"fs.CombineFeatures(E.Set, [5, 6, 8]); var seen = []; "
         "var n = fs.QueryFeatureIDs(function (id) { seen.push(id); return false; }); "
         "seen + ' ' + n",
         "5 0"},
        {"fs.CombineFeatures(E.Set, [5, 6, 8]); var seen = []; "
         "var n = fs.QueryFeatureIDs(function (id) { seen.push(typeof id + id); }); seen + ' ' + n",
         "number5,number6,number8 3"},
        {"fs.CombineFeatures(E.Set, [5, 6, 8]); var seen = []; var r = 'none'; "
         "try { r = fs.QueryFeatureIDs(function (id) { seen.push(id); throw 'boom ' + id; }); } "
         "catch (e) { r = String(e); } seen + ' ' + r",
         "5 Error: Failed to call callback function: boom 5"},
        {"fs.Clear(); fs.ToString() + ' ' + fs.QueryCount() + ' ' + fs.QueryExtent().IsValid",
         "Set: _ID NULL 0 false"},
    };
    // No reset is needed between cases, because each one replaces or clears the contents before it
    // reads them.
    for (const auto& c : cases)
        EXPECT_EQ(Eval(c.script), c.result) << c.script;
}

// Counts, ids and extents of filter sets against the database read by sqlite3.
TEST_F(Sets, FilterSetsAnswerAsTheDatabase) {
    // The ordering is in the inner query because group_concat joins the rows as they reach it.
    const std::string ids = Sql(file, "SELECT group_concat(_ID, ',') FROM (SELECT _ID FROM "
                                      "Buildings WHERE _ID < 40 ORDER BY _ID)");
    // The comparison function is needed because a plain JavaScript sort compares as text and would
    // put 10 before 2. The test does not depend on the order in which a filter set delivers its
    // ids.
    EXPECT_EQ(Eval("fs.CombineFilter(E.Set, '_ID < 40'); "
                   "var a = []; fs.QueryFeatureIDs(a); a.sort(function (x, y) { return x - y; }); "
                   "a.join(',')"),
              ids);
    EXPECT_EQ(Eval("fs.QueryCount()"), Sql(file, "SELECT count(*) FROM Buildings WHERE _ID < 40"));
    EXPECT_EQ(Eval("fs.GetFilter()"), "_ID < 40");
    EXPECT_EQ(Eval("fs.ToString()"), "Set: _ID < 40");
    // Checks both sides of the limit: 1 satisfies the condition and 40 is the first id that does
    // not.
    EXPECT_EQ(Eval("fs.QueryIsEmpty() + ' ' + fs.QueryContains(1) + ' ' + fs.QueryContains(40)"),
              "false true false");

    const std::string box = FgfExtent(file, "Buildings", "_ID < 40");
    std::istringstream in(box);
    double expected[4] = {0, 0, 0, 0};
    in >> expected[0] >> expected[1] >> expected[2] >> expected[3];
    // Tests fail() and not good(), since reading the last number may already reach the end of the
    // text. The test stops here if the reader delivered fewer than four numbers, as the comparison
    // would otherwise run against the zeros above.
    ASSERT_FALSE(in.fail()) << box;
    const std::string got =
        Eval("var e = fs.QueryExtent(); [e.Min.X, e.Min.Y, e.Max.X, e.Max.Y].join(' ')");
    std::istringstream out(got);
    for (double value : expected) {
        double read = 0;
        out >> read;
        // The reader prints nine decimals, so its rounding of at most 5e-10 stays far below this
        // tolerance.
        EXPECT_NEAR(read, value, 1e-6) << got << " against " << box;
    }

    // The same on a selection of buildings and roads: per class and summed.
    Eval("sel.SetSelectableClassIDs([B]); sel.CombineFilter(E.Set, '_ID < 40')");
    // The filter was given without a class and only the buildings are selectable, so the total and
    // the count for that class must be the same number.
    EXPECT_EQ(Eval("sel.QueryCount() + ' ' + sel.QueryCount(B) + ' ' + sel.UsedClassIDs"),
              Sql(file, "SELECT count(*) FROM Buildings WHERE _ID < 40") + " " +
                  Sql(file, "SELECT count(*) FROM Buildings WHERE _ID < 40") + " " +
                  std::to_string(ClassID(L"Buildings")));
}

// The callback returns false only for the very first row, which belongs to the lower class id.
// That ends the rows of this class, but those of the higher class still follow. With two matching
// rows in the higher class the script sees 1 + 2 = 3 rows, where ending the whole query would give
// 1.
TEST_F(Sets, RowCallbacksStopOnlyTheirClass) {
    const int buildings = ClassID(L"Buildings");
    const int roads = ClassID(L"Roads");
    // The expected count relies on classes being visited in ascending id order, so the test sorts
    // the two ids and does not assume which table has the lower one.
    const int low = std::min(buildings, roads);
    const int high = std::max(buildings, roads);
    // The first arg fills both places marked %1 with the lower id, the second fills %2 with the
    // higher one.
    Eval(QStringLiteral("sel.SetSelectableClassIDs([%1, %2]); "
                        "sel.CombineFilter(E.Add, '_ID <= 3', %1); "
                        "sel.CombineFilter(E.Add, '_ID <= 2', %2)")
             .arg(low)
             .arg(high));
    const std::string highTable = high == buildings ? "Buildings" : "Roads";
    const std::string highCount =
        Sql(file, "SELECT count(*) FROM " + highTable + " WHERE _ID <= 2");
    // The refused row is included in the returned count, unlike in QueryFeatureIDs, so both
    // numbers are 1 plus the rows of the higher class.
    EXPECT_EQ(
        Eval("var seen = []; var n = sel.QueryFeatures(function (row, c) { "
             "seen.push(c + ':' + row._ID); return seen.length != 1; }); seen.length + ' ' + n"),
        std::to_string(1 + std::stoi(highCount)) + " " + std::to_string(1 + std::stoi(highCount)));
    // The operands are evaluated from left to right, so the query has filled names before join
    // reads it. The callback returns nothing, which lets the query continue to the second row.
    EXPECT_EQ(Eval(QStringLiteral("var names = []; fs.CombineFilter(E.Set, '_ID <= 2'); "
                                  "fs.QueryFeatures(function (row, c) { names.push(c + ':' + "
                                  "row._ID + ':' + row._Name); }) + ' ' + names.join(',')")),
              "2 " + std::to_string(buildings) +
                  ":1:" + Sql(file, "SELECT _Name FROM Buildings WHERE _ID = 1") + "," +
                  std::to_string(buildings) +
                  ":2:" + Sql(file, "SELECT _Name FROM Buildings WHERE _ID = 2"));
}

// Class 8 is filled before class 3, yet the text lists 3 first, so lines follow the class id and
// not the order of insertion.
TEST_F(Sets, SelectionTextHasOneLinePerUsedClass) {
    Eval("sel.SetSelectableClassIDs([3, 8]); sel.CombineFeatures(E.Add, 8, [4, 2]); "
         "sel.CombineFeatures(E.Add, 3, [1])");
    const std::string three = Eval("sel.GetFilter(3)");
    const std::string eight = Eval("sel.GetFilter(8)");
    // How an id list is worded as a filter is left open, so only the presence of the ids is
    // checked. ToString must then contain exactly the same filter texts, with a newline between
    // the lines and none at the end.
    EXPECT_NE(three.find('1'), std::string::npos) << three;
    EXPECT_NE(eight.find('4'), std::string::npos) << eight;
    EXPECT_EQ(Eval("sel.ToString()"), "ClassID: 3 - " + three + "\nClassID: 8 - " + eight);
    EXPECT_EQ(Eval("sel.Clear(); '[' + sel.ToString() + ']'"), "[]");
}

// A filter FDO cannot parse ends the evaluation through the engine's native-error report.
TEST_F(Sets, AnUnparsableFilterEndsTheScript) {
    // Uses Run directly because an error is expected and has to be examined. The print after the
    // bad call must not be reached, which the check for empty output below confirms.
    script->Run("sel.CombineFilter(E.Add, '_ID = = (', 5); print('after')");
    ASSERT_EQ(script->errors.size(), 1);
    EXPECT_TRUE(script->errors[0].startsWith("FDO exception: ")) << script->errors[0].toStdString();
    EXPECT_TRUE(script->printed.isEmpty());
    // Emptied so that the second script, which does the same to the feature set, can again be
    // expected to leave exactly one error.
    script->errors.clear();
    script->Run("fs.CombineFilter(E.Add, 'NOT NOT (((')");
    ASSERT_EQ(script->errors.size(), 1);
    EXPECT_TRUE(script->errors[0].startsWith("FDO exception: ")) << script->errors[0].toStdString();
    script->errors.clear();
}

// The announcements of each member, recorded by the city-model selection's hooks.
TEST_F(Sets, EachMemberAnnouncesItsClasses) {
    // Explicit ids announce only when something can change, so Remove on an empty class is silent,
    // while a filter announces even then. Set on a filled selection announces twice, first -1 for
    // the clearing and then the new class. CombineSet names a class if both sets together use only
    // that one, and -1 otherwise. Making a used class unselectable announces its loss before
    // "selectable".
    const struct {
        const char* setup;
        const char* action;
        const char* calls;
    } cases[] = {
        {"", "sel.Clear(5)", ""},
        {"sel.CombineFeature(E.Add, 5, 3)", "sel.Clear(5)", "will 5, has 5"},
        {"", "sel.Clear()", ""},
        {"sel.CombineFeature(E.Add, 2, 3)", "sel.Clear()", "will -1, has -1"},
        {"", "sel.AddAllFeatures(5)", "will 5, has 5"},
        {"", "sel.AddAllFeatures(7)", ""},
        {"", "sel.CombineFeature(E.Add, 5, 1)", "will 5, has 5"},
        {"", "sel.CombineFeatures(E.Remove, 2, [1])", ""},
        {"sel.CombineFeature(E.Add, 2, 3)", "sel.CombineFeatures(E.Intersect, 2, [3])",
         "will 2, has 2"},
        {"sel.CombineFeature(E.Add, 2, 3)", "sel.CombineFeature(E.Set, 5, 1)",
         "will -1, has -1, will 5, has 5"},
        {"", "sel.CombineFeature(E.Set, 7, 1)", ""},
        {"", "sel.ToggleFeature(5, 1)", "will 5, has 5"},
        {"sel.CombineFeature(E.Add, 5, 1)", "sel.ToggleFeature(5, 1)", "will 5, has 5"},
        {"", "sel.ToggleFeature(7, 1)", ""},
        {"", "sel.CombineFilter(E.Add, '_ID = 1', 5)", "will 5, has 5"},
        {"", "sel.CombineFilter(E.Add, '_ID = 1')", "will -1, has -1"},
        {"", "sel.CombineFilter(E.Remove, '_ID = 1', 2)", "will 2, has 2"},
        {"sel.CombineFeature(E.Add, 2, 3)", "sel.CombineFilter(E.Set, '_ID = 1', 5)",
         "will -1, has -1, will 5, has 5"},
        {"", "sel.CombineExtent(E.Add, new velm.BBox2d(0, 0, 1, 1), 4)", "will -1, has -1"},
        {"sel.CombineFeature(E.Add, 2, 3)",
         "sel.CombineExtent(E.Set, new velm.BBox2d(0, 0, 1, 1), 4)",
         "will -1, has -1, will -1, has -1"},
        {"",
         "sel.CombineSpatialFilter(E.Add, \"GeomFromText('POLYGON ((0 0, 1 0, 1 1, 0 0))')\", 4)",
         "will -1, has -1"},
        {"var other = model.Db.CreateSelectionSet(); other.SetSelectableClassIDs([2, 5]); "
         "other.CombineFeature(E.Add, 5, 1)",
         "sel.CombineSet(E.Add, other)", "will 5, has 5"},
        {"sel.CombineFeature(E.Add, 5, 2); var other = model.Db.CreateSelectionSet(); "
         "other.SetSelectableClassIDs([2, 5]); other.CombineFeature(E.Add, 5, 1)",
         "sel.CombineSet(E.Add, other)", "will 5, has 5"},
        {"sel.CombineFeature(E.Add, 2, 2); var other = model.Db.CreateSelectionSet(); "
         "other.SetSelectableClassIDs([2, 5]); other.CombineFeature(E.Add, 5, 1)",
         "sel.CombineSet(E.Add, other)", "will -1, has -1"},
        {"", "sel.Invert(5)", "will 5, has 5"},
        {"", "sel.Invert()", "will -1, has -1"},
        {"", "sel.QueryRefresh(2)", "will 2, has 2"},
        {"", "sel.QueryRefresh()", "will -1, has -1"},
        {"sel.CombineFeature(E.Add, 2, 1); sel.CombineFeature(E.Add, 5, 1)",
         "sel.SetSelectableClassIDs([2])", "will 5, has 5, selectable"},
        {"sel.CombineFeature(E.Add, 5, 1)", "sel.SetSelectableClassID(5, false)",
         "will 5, has 5, selectable"},
        {"", "sel.SetSelectableClassID(5, false)", "selectable"},
        {"", "sel.SetSelectableClassID(9, true)", "selectable"},
        // Changes through a member set announce nothing.
        {"var f = sel.GetFeatureSet(5, true)", "f.CombineFeature(E.Add, 1); f.Invert()", ""},
        // Nothing is announced by reading.
        {"sel.CombineFeature(E.Add, 5, 1)",
         "sel.QueryCount(); sel.QueryIsEmpty(); sel.QueryExtent(); sel.GetFilter(5); "
         "sel.ToString(); sel.QueryContains(5, 1)",
         ""},
    };
    for (const auto& c : cases) {
        Eval("sel.Clear(); sel.SetSelectableClassIDs([2, 5])");
        Eval(c.setup);
        // Must stay between setup and action, since the reset and the setup announce changes too.
        // Sets that a setup creates through model.Db are not recording ones, so their changes
        // never appear here.
        selection->calls.clear();
        Eval(c.action);
        EXPECT_EQ(Joined(selection->calls), c.calls) << c.setup << " | " << c.action;
    }
}

} // namespace sets_script_test
