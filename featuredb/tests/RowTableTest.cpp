/*
 * Exercises rows, table statistics and database lookup without a real data source. MemoryTable
 * supplies rows from memory and counts fetches and closed scans, while the code under test is the
 * shared part: a row that fetches its columns on demand, and the table functions that scan the
 * rows and reduce them to a minimum, median, extent and so on. Those functions narrow the desired
 * columns for their scan and must clear that list again afterwards, which is why several tests end
 * by checking that it is empty. A small in-memory database covers finding tables by index and
 * name.
 */
#include "featuredb/Database.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"

#include "FgfWriter.h"
#include "MemoryTable.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace row_table_test {

using fdo::ColumnDef;
using fdo::Value;

namespace {

// FID (identity), NAME, VAL, GEOM (geometry).
fdo::TableDef MakeDef() {
    std::vector<ColumnDef> columns(4);
    columns[0].Initialize(L"FID", ColumnDef::Int64, 0, Value(), nullptr);
    columns[1].Initialize(L"NAME", ColumnDef::String, 0, Value(), nullptr);
    columns[2].Initialize(L"VAL", ColumnDef::Double, 0, Value(), nullptr);
    columns[3].Initialize(L"GEOM", ColumnDef::Geometry, ColumnDef::Point, Value(), nullptr);
    fdo::TableDef def;
    // The trailing numbers are the column count, the index of the identity column, the index of
    // the geometry column and the tag. The columns vector dies when the function returns, so the
    // definition must hold copies of its own.
    def.Initialize(L"Default", L"Roads", columns.data(), 4, 0, 3, 0);
    return def;
}

Value Geom(const FgfWriter& fgf) {
    return Value(fgf.Data(), fgf.Size());
}

class RowTableTest : public testing::Test {
protected:
    // Rows with the VAL column set to each value, one after another.
    void Fill(const std::vector<Value>& vals) {
        // Identities count up from 1, every name is "n" and the geometry is null, so a test has
        // only its VAL values to think about. VAL is declared Double, but nothing here converts a
        // value, and integers and texts are put in it as they are.
        std::int64_t id = 1;
        for (const auto& v : vals)
            table.Add({Value(id++), Value(L"n"), v, Value()});
    }

    // Must stay above table, which keeps a pointer to it: members are built in the order of
    // declaration and destroyed in reverse.
    fdo::TableDef def = MakeDef();
    MemoryTable table{&def};
};

} // namespace

TEST_F(RowTableTest, UnboundRowAccess) {
    fdo::Row row(&def);
    EXPECT_EQ(row.Def(), &def);
    // Undefined is a state of its own: nothing has been set or fetched yet, which is not the same
    // as a null value.
    EXPECT_FALSE(row[0].IsValid());
    row[L"FID"].Reset(42);
    EXPECT_EQ(row.ID(), 42);
    EXPECT_EQ(row.Geom(), nullptr);
    EXPECT_EQ(row.GeomLen(), 0);
    const FgfWriter point = FgfWriter().Point(3, 4);
    row[3] = Geom(point);
    EXPECT_EQ(row.GeomLen(), point.Size());
    double box[4];
    // The box runs minimum x, minimum y, maximum x, maximum y, so the point (3,4) shows 3 in the
    // first place and 4 in the last.
    row.GeomBBOX(box);
    EXPECT_EQ(box[0], 3);
    EXPECT_EQ(box[3], 4);
    // Not a geometry column: the infinite empty box.
    row.GeomBBOX(box, 1);
    EXPECT_EQ(box[0], std::numeric_limits<double>::infinity());
    EXPECT_EQ(box[2], -std::numeric_limits<double>::infinity());
    // A missing name gives an undefined value, not a crash.
    EXPECT_FALSE(row[L"NOPE"].IsValid());
}

TEST_F(RowTableTest, RowWithoutIdentityOrGeometry) {
    std::vector<ColumnDef> columns(1);
    columns[0].Initialize(L"A", ColumnDef::Int32, 0, Value(), nullptr);
    fdo::TableDef plain;
    // The two -1 stand for no identity and no geometry column. ID then gives 0 rather than the 7
    // of the only column.
    plain.Initialize(L"S", L"P", columns.data(), 1, -1, -1, 0);
    fdo::Row row(&plain);
    row[0].Reset(7);
    EXPECT_EQ(row.ID(), 0);
    EXPECT_EQ(row.Geom(), nullptr);
    EXPECT_EQ(row.GeomLen(), 0);
}

TEST_F(RowTableTest, BoundRowFetchesLazilyAndKeepsSetValues) {
    Fill({Value(1.5)});
    table.Query();
    const fdo::Row* row = table.Next();
    ASSERT_NE(row, nullptr);
    // Moving to a row fetches nothing; a column is fetched when it is first read, and the row then
    // keeps its value.
    EXPECT_EQ(table.fetches, 0);
    EXPECT_EQ(row->Get(2).AsReal(), 1.5);
    EXPECT_EQ(table.fetches, 1);
    EXPECT_EQ((*row)[2].AsReal(), 1.5);
    EXPECT_EQ(table.fetches, 1); // defined values are not refetched
    // Text in a bound row still belongs to the table, so it must not be used after the table moves
    // on.
    EXPECT_EQ((*row)[L"NAME"].Type(), Value::kBorrowedText);

    // A value the caller set is kept until Invalidate.
    fdo::Row& current = const_cast<fdo::Row&>(*row);
    // Next hands out a const row; the cast lets the test put a value over the fetched one.
    current[2].Reset(9.0);
    EXPECT_EQ(current[2].AsReal(), 9.0);
    // Drops the set 9.0 along with the fetched values, so the next read goes back to the table and
    // finds 1.5 again.
    current.Invalidate();
    EXPECT_EQ(current[2].AsReal(), 1.5);

    // A copy owns its texts and is unbound.
    fdo::Row copy(*row);
    EXPECT_EQ(copy[1].Type(), Value::kText);
    EXPECT_EQ(std::wstring(copy[1].AsString()), L"n");
    EXPECT_EQ(copy.ID(), 1);
    // The scan is now past its last row. The copied text is read once more after this, to show
    // that it does not lean on the table's storage.
    EXPECT_EQ(table.Next(), nullptr);
    EXPECT_EQ(std::wstring(copy[1].AsString()), L"n");
}

TEST_F(RowTableTest, CopyOverTheSameDefinitionKeepsTheBinding) {
    Fill({Value(1.0), Value(2.0)});
    // Built from the table instead of its definition, which makes this row fetch from wherever the
    // table stands.
    fdo::Row bound(&table);
    table.Query();
    table.Next();
    fdo::Row source(&def);
    source[0].Reset(5);
    source[1].Reset(L"x", true);
    source[2].Reset(3.0);
    source[3].Reset();
    // Takes over the four values but not the unbound state of source. Reading 3.0 proves the
    // first; only reading after Invalidate can prove the second, as an unbound row would then have
    // nothing to give.
    bound = source;
    EXPECT_EQ(bound[2].AsReal(), 3.0);
    bound.Invalidate();
    EXPECT_EQ(bound[2].AsReal(), 1.0); // still bound: refetched from the table
}

TEST_F(RowTableTest, SetDesiredFieldsFromFlags) {
    const bool wanted[] = {false, true, false, true};
    table.SetDesiredFields(wanted, 4);
    EXPECT_EQ(table.desired, (std::vector<int>{1, 3}));
    const bool none[] = {false, false};
    // No flag set leaves the list empty, the same state as before any choice was made, in which
    // all columns are wanted.
    table.SetDesiredFields(none, 2);
    EXPECT_TRUE(table.desired.empty());
    // The cast names the overload that takes flags. A null pointer clears the list, and the count
    // of 4 beside it must not lead to a read.
    table.SetDesiredFields(static_cast<const bool*>(nullptr), 4);
    EXPECT_TRUE(table.desired.empty());
}

TEST_F(RowTableTest, MinMaxSkipsNulls) {
    Fill({Value(), Value(3), Value(1), Value(), Value(2)});
    // Starting with text shows that the old contents are replaced in type as well as in value.
    Value min(L"old"), max(L"old");
    table.GetMinMax(min, max, L"VAL", nullptr);
    EXPECT_EQ(min.AsInt(), 1);
    EXPECT_EQ(max.AsInt(), 3);
    // The result takes its type from the values found, integers here, and not from the column,
    // which is declared Double.
    EXPECT_EQ(min.Type(), Value::kInt);
    EXPECT_TRUE(table.desired.empty()); // all columns restored
}

TEST_F(RowTableTest, MinMaxOfNullsAndOfAMissingColumn) {
    Fill({Value(), Value()});
    Value min(1), max(1);
    table.GetMinMax(min, max, L"VAL", nullptr);
    EXPECT_TRUE(min.IsNull());
    EXPECT_TRUE(max.IsNull());
    // Set again because the call before left a null here, which would hide a function that does
    // nothing for a missing column.
    min.Reset(1);
    table.GetMinMax(min, max, L"NOPE", nullptr);
    EXPECT_TRUE(min.IsNull());
}

TEST_F(RowTableTest, MinMaxOfTextsOwnsTheResults) {
    Fill({Value(L"pear"), Value(L"apple"), Value(L"zoo")});
    Value min, max;
    table.GetMinMax(min, max, L"VAL", nullptr);
    // During the scan the texts belong to the table's current row, so the winners have to be
    // copied to outlast it.
    EXPECT_EQ(min.Type(), Value::kText);
    EXPECT_EQ(std::wstring(min.AsString()), L"apple");
    EXPECT_EQ(std::wstring(max.AsString()), L"zoo");
}

TEST_F(RowTableTest, StatsWelford) {
    Fill({Value(1), Value(2), Value(), Value(3), Value(4)});
    double variance = -1, mean = -1;
    table.GetStats(variance, mean, L"VAL", nullptr);
    EXPECT_EQ(mean, 2.5);
    // The sample variance. The mean of 1, 2, 3 and 4 is 2.5 and the squared distances add up to 5,
    // which is divided by 3, one less than the count. The null counts neither as a value nor as
    // zero.
    EXPECT_EQ(variance, 1.6666666666666667);
}

TEST(RowTableStatsTest, StatsOfOneValueAndOfAMissingColumn) {
    fdo::TableDef def = MakeDef();
    MemoryTable table(&def);
    table.Add({Value(1), Value(L"n"), Value(7.5), Value()});
    // Neither -1 can be a right answer, so a result the function leaves alone is noticed.
    double variance = -1, mean = -1;
    table.GetStats(variance, mean, L"VAL", nullptr);
    EXPECT_EQ(mean, 7.5);
    // With one value the divisor, count less one, would be 0; the variance is given as 0 instead.
    EXPECT_EQ(variance, 0);
    variance = mean = -1;
    table.GetStats(variance, mean, L"NOPE", nullptr);
    EXPECT_EQ(mean, 0);
    EXPECT_EQ(variance, 0);
}

// One row of the table below. The type is checked beside the number, because 3 as an integer and
// 3.0 as a real would compare equal once both are read as reals.
struct MedianCase {
    const char* name;
    std::vector<Value> values;
    int type;
    double median;
};

TEST(RowTableStatsTest, MedianTable) {
    // An even count takes the mean of the two middle values. Integers 2 and 4 give 3, which stays
    // an integer, while 1 to 4 give 2.5, which has to be real. One real among the values makes the
    // result real even when it is whole, as with 1.0 and 3. The unsorted case orders to 1, 2, 3,
    // 6, 8, 10, so its median is (3 + 6) / 2 = 4.5.
    const std::vector<MedianCase> cases = {
        {"odd integers", {Value(1), Value(3), Value(2)}, Value::kInt, 2},
        {"even integers, fraction", {Value(1), Value(2), Value(3), Value(4)}, Value::kReal, 2.5},
        {"even integers, whole", {Value(2), Value(4)}, Value::kInt, 3},
        {"mixed", {Value(1.0), Value(3)}, Value::kReal, 2},
        {"nulls skipped", {Value(), Value(5), Value(), Value(9), Value(7)}, Value::kInt, 7},
        {"unsorted even",
         {Value(10), Value(1), Value(8), Value(3), Value(6), Value(2)},
         Value::kReal,
         4.5},
        {"only nulls", {Value(), Value()}, Value::kNull, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fdo::TableDef def = MakeDef();
        // A new table for each case, or the values of earlier cases would count in the later
        // medians.
        MemoryTable table(&def);
        for (const auto& v : c.values)
            table.Add({Value(1), Value(L"n"), v, Value()});
        Value median(L"old");
        table.GetMedian(median, L"VAL", nullptr);
        EXPECT_EQ(median.Type(), c.type);
        EXPECT_EQ(median.AsReal(), c.median);
        EXPECT_TRUE(table.desired.empty());
    }
    fdo::TableDef def = MakeDef();
    MemoryTable table(&def);
    // A missing column leaves the median as it was, unlike GetMinMax, which sets its results to
    // null.
    Value untouched(L"old");
    table.GetMedian(untouched, L"NOPE", nullptr);
    EXPECT_EQ(std::wstring(untouched.AsString()), L"old");
}

TEST_F(RowTableTest, DistinctValues) {
    Fill({Value(1), Value(1), Value(), Value(2)});
    std::set<Value> values;
    table.GetDistinctValues(values, L"VAL", false, nullptr);
    // The two 1s fall together in the set, and the null is left out because the flag is false.
    EXPECT_EQ(values.size(), 2u);
    EXPECT_EQ(values.begin()->AsInt(), 1);
    values.clear();
    table.GetDistinctValues(values, L"VAL", true, nullptr);
    ASSERT_EQ(values.size(), 3u);
    // Null sorts before the numbers, so it is the first entry of the set when the flag asks for
    // it.
    EXPECT_TRUE(values.begin()->IsNull());
    EXPECT_EQ(values.rbegin()->AsInt(), 2);
    // Texts in the set are owned: they outlive the table's current row.
    std::set<Value> names;
    table.GetDistinctValues(names, L"NAME", false, nullptr);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names.begin()->Type(), Value::kText);
    // The 99 must survive: for a missing column the set is not touched, not even to add a null.
    std::set<Value> unchanged{Value(99)};
    table.GetDistinctValues(unchanged, L"NOPE", true, nullptr);
    EXPECT_EQ(unchanged.size(), 1u);
}

TEST_F(RowTableTest, ExtentOverGeometries) {
    table.Add({Value(1), Value(L"a"), Value(), Geom(FgfWriter().Point(0, 0))});
    table.Add({Value(2), Value(L"b"), Value(), Value()}); // null geometry skipped
    table.Add({Value(3), Value(L"c"), Value(), Geom(FgfWriter().Line({{2, 2}, {3, 5}}))});
    table.Add({Value(4), Value(L"d"), Value(), Geom(FgfWriter().Int(99))}); // empty box skipped
    double box[4];
    table.GetExtent(box, nullptr);
    // The point (0,0) gives the lower corner and the line's end (3,5) the upper one. The last row
    // holds nothing but an unknown type number; it adds nothing to the box and raises no
    // exception.
    EXPECT_EQ(box[0], 0);
    EXPECT_EQ(box[1], 0);
    EXPECT_EQ(box[2], 3);
    EXPECT_EQ(box[3], 5);
    EXPECT_EQ(table.endQueries, 1);
    EXPECT_TRUE(table.desired.empty());
}

TEST_F(RowTableTest, ExtentWithoutGeometryAndWithABadStream) {
    std::vector<ColumnDef> columns(1);
    columns[0].Initialize(L"A", ColumnDef::Int32, 0, Value(), nullptr);
    fdo::TableDef plain;
    plain.Initialize(L"S", L"P", columns.data(), 1, -1, -1, 0);
    MemoryTable noGeom(&plain);
    double box[4];
    noGeom.GetExtent(box, nullptr);
    // With no geometry to look at, the box stays inside out, minimum above maximum. The limits are
    // DBL_MAX here, where a row's own empty box uses infinities.
    EXPECT_EQ(box[0], DBL_MAX);
    EXPECT_EQ(box[2], -DBL_MAX);

    FgfWriter truncated = FgfWriter().Point(1, 2);
    // Taking 4 bytes off the end leaves half of the last 8-byte ordinate, so the type can be read
    // but the position cannot.
    std::vector<unsigned char> cut(truncated.Bytes().begin(), truncated.Bytes().end() - 4);
    table.Add({Value(1), Value(L"a"), Value(), Value(cut.data(), static_cast<int>(cut.size()))});
    bool thrown = false;
    try {
        table.GetExtent(box, nullptr);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        thrown = std::wstring(e->GetExceptionMessage()) == L"Invalid FGF stream!";
    }
    EXPECT_TRUE(thrown);
    // The scan was closed and all columns restored despite the exception.
    EXPECT_EQ(table.endQueries, 1);
    EXPECT_TRUE(table.desired.empty());
}

TEST_F(RowTableTest, IsEmptyUsesTheCount) {
    EXPECT_TRUE(table.IsEmpty(nullptr));
    Fill({Value(1)});
    EXPECT_FALSE(table.IsEmpty(nullptr));
}

namespace {

// The least a back end has to provide: it fills the base class's definition and table list and
// leaves lookup by index and name to the base class. Connect makes two tables up out of nothing
// but code; the connection text and provider name are only stored, so the test can ask for them.
class MemoryDatabase : public fdo::Database {
public:
    bool Connect(const wchar_t* connection, const wchar_t* provider, const wchar_t*, bool,
                 bool) override {
        m_connectionString = connection;
        m_providerName = provider;
        auto* tables = new fdo::TableDef[2];
        tables[0] = MakeDef();
        tables[1] = MakeDef();
        // Replaces the definition assigned just above with one that has only the first column of
        // the other table, FID, as its identity, and no geometry.
        tables[1].Initialize(L"Other", L"Parcels", &tables[0][0], 1, 0, -1, 0);
        m_def = new fdo::DatabaseDef;
        // The array goes over to the definition and is not deleted here.
        m_def->Initialize(L"City", tables, 2);
        // The tables are made after the definition is filled, since each one points at its entry
        // there. Table i must belong to definition i, because lookups by name use the index found
        // in the definition for the table list.
        for (int i = 0; i < 2; ++i)
            m_tables.push_back(new MemoryTable(&(*m_def)[i]));
        return true;
    }
    void Disconnect() override { ClearSchema(); }
    bool SetSchema(const fdo::DatabaseDef&) override { return false; }
    // The duplicate shares the definition of the original but has none of its rows.
    fdo::Table* DuplicateTable(fdo::Table* table) override { return new MemoryTable(table->Def()); }
    void DestroyTable(fdo::Table* table) override { delete table; }
};

} // namespace

TEST(DatabaseTest, TablesByIndexAndName) {
    MemoryDatabase db;
    EXPECT_EQ(db.Count(), 0);
    // Lookups before Connect must cope with there being no definition yet.
    EXPECT_EQ(db[L"Roads"], nullptr);
    ASSERT_TRUE(db.Connect(L"File=x.sqlite", L"OSGeo.SQLite", nullptr, false, true));
    EXPECT_EQ(db.Count(), 2);
    EXPECT_EQ(db[L"Roads"], db[0]);
    EXPECT_EQ(db[L"Other:Parcels"], db[1]);
    // Parcels exists, but under another schema; a name with a qualifier must match in both parts.
    EXPECT_EQ(db[L"Default:Parcels"], nullptr);
    EXPECT_EQ(std::wstring(db.ProviderName()), L"OSGeo.SQLite");
    db.SetConnId(L"conn-1");
    EXPECT_EQ(std::wstring(db.ConnId()), L"conn-1");
    fdo::Table* dup = db.DuplicateTable(db[0]);
    EXPECT_EQ(dup->Def(), db[0]->Def());
    // Comes before Disconnect, as the duplicate still points into the definition that Disconnect
    // takes away. The database does not keep it in its list, so the caller has to hand it back.
    db.DestroyTable(dup);
    db.Disconnect();
    EXPECT_EQ(db.Count(), 0);
    EXPECT_EQ(db.Def(), nullptr);
}

} // namespace row_table_test
