/*
 * Checks how fdo::TableFdo turns inserts, updates, deletes and queries into provider commands,
 * using an in-memory fake connection. The fixture builds a table definition and a connection over
 * it; a test acts through the table and then looks at what reached the shared store: inserted
 * values, rows, select filters and select properties. Setting the store's readFailsAt makes a read
 * break off. The last part swaps in a connection that records aggregate requests and then fails
 * them. Standard error is captured where the table is expected to log a failure.
 */
#include "featuredb/TableFdo.h"

#include "FakeConnection.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace table_fdo_test {

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Builds a two-dimensional FGF point of 24 bytes: the geometry type 1 in bytes 0 to 3, the
// dimensionality in bytes 4 to 7, left at zero for XY, then x at byte 8 and y at byte 16.
std::vector<unsigned char> Point(double x, double y) {
    std::vector<unsigned char> bytes(24, 0);
    const int type = 1;
    std::memcpy(bytes.data(), &type, 4);
    std::memcpy(bytes.data() + 8, &x, 8);
    std::memcpy(bytes.data() + 16, &y, 8);
    return bytes;
}

// Column 0 is the identity, with the type the caller picks. The geometry is column 3 when asked
// for; otherwise there are three columns and its index is given as -1.
fdo::TableDef MakeDef(fdo::ColumnDef::DataType idType, bool geometry) {
    std::vector<fdo::ColumnDef> columns(geometry ? 4 : 3);
    columns[0].Initialize(L"FeatId", idType, 0, fdo::Value(), nullptr);
    columns[1].Initialize(L"Name", fdo::ColumnDef::String, 0, fdo::Value(), nullptr);
    columns[2].Initialize(L"Height", fdo::ColumnDef::Double, 0, fdo::Value(), nullptr);
    if (geometry)
        columns[3].Initialize(L"Geometry", fdo::ColumnDef::Geometry, fdo::ColumnDef::Point,
                              fdo::Value(), nullptr);
    fdo::TableDef def;
    // The second name, Buildings, is the class name the provider is sent; the first insert test
    // checks this.
    def.Initialize(L"City", L"Buildings", columns.data(), static_cast<int>(columns.size()), 0,
                   geometry ? 3 : -1, 0);
    return def;
}

// Keep def declared before connection: members are built in that order and the connection is built
// from def. Tables get the address of def, so they must not outlive the fixture.
class TableFdoTest : public testing::Test {
protected:
    explicit TableFdoTest(fdo::ColumnDef::DataType idType = fdo::ColumnDef::Int64,
                          bool geometry = true)
        : def(MakeDef(idType, geometry)), connection(new fake::Connection(def)) {}

    // With byName false the table reads values by their position in the select instead of by
    // column name.
    std::unique_ptr<fdo::TableFdo> Table(bool byName = true) {
        return std::make_unique<fdo::TableFdo>(connection.Get(), &def, byName);
    }

    // Derives the point from the height, so a test can predict the geometry: height 12.5 gives the
    // point (12.5, 25). It writes column 3, so it fits only definitions that have a geometry. The
    // identity is left undefined because the provider assigns it.
    bool Insert(fdo::TableFdo& table, const wchar_t* name, double height,
                std::int64_t* newId = nullptr) {
        fdo::Row row(&def);
        row[1].Reset(name, true);
        row[2].Reset(height);
        const std::vector<unsigned char> point = Point(height, height * 2);
        row[3].Reset(point.data(), static_cast<int>(point.size()), true);
        return table.Insert(row, newId, true);
    }

    fake::Store& Store() { return connection->store; }

    fdo::TableDef def;
    FdoPtr<fake::Connection> connection;
};

TEST_F(TableFdoTest, InsertWithAutoIdSendsNullIdAndReadsTheNewIdBack) {
    auto table = Table();
    fdo::Row row(&def);
    // An id given by the caller must be ignored when ids are automatic: 99 is not sent, null is,
    // and the provider's own 1 comes back. Inserting the same row again gives 2.
    row[0].Reset(static_cast<std::int64_t>(99));
    row[1].Reset(L"Tower", true);
    std::int64_t id = -1;
    ASSERT_TRUE(table->Insert(row, &id, true));
    EXPECT_EQ(id, 1);
    EXPECT_TRUE(Store().inserts[0][L"FeatId"].IsNull());
    EXPECT_STREQ(Store().inserts[0][L"Name"].AsString(), L"Tower");
    ASSERT_TRUE(table->Insert(row, &id, true));
    EXPECT_EQ(id, 2);
    EXPECT_EQ(Store().classNames.front(), L"Buildings");
}

TEST_F(TableFdoTest, UndefinedValueIsSentAsNullOnTheNextInsert) {
    auto table = Table();
    // Runs once with separate inserts and once inside a write batch. In both, "A" and 3.5 from the
    // first row must not turn up in the second.
    for (bool batch : {false, true}) {
        if (batch)
            table->BeginWrite();
        fdo::Row first(&def);
        first[1].Reset(L"A", true);
        first[2].Reset(3.5);
        ASSERT_TRUE(table->Insert(first, nullptr, true));
        fdo::Row second(&def); // Name and Height left undefined
        second[0].Reset(static_cast<std::int64_t>(0));
        ASSERT_TRUE(table->Insert(second, nullptr, true));
        EXPECT_TRUE(Store().inserts.back()[L"Name"].IsNull()) << batch;
        EXPECT_TRUE(Store().inserts.back()[L"Height"].IsNull()) << batch;
        if (batch)
            table->CommitWrite();
    }
}

TEST_F(TableFdoTest, UpdateValuesDoNotLeakIntoTheNextInsert) {
    auto table = Table();
    std::int64_t id = 0;
    ASSERT_TRUE(Insert(*table, L"A", 1, &id));
    // The update and the insert share one batch. The update sets Name and the insert sets only
    // Height, so a Name kept from the update would show as "Changed" instead of null.
    table->BeginWrite();
    fdo::Row change(&def);
    change[1].Reset(L"Changed", true);
    EXPECT_TRUE(table->Update(change, id));
    fdo::Row fresh(&def);
    fresh[2].Reset(7.0);
    ASSERT_TRUE(table->Insert(fresh, nullptr, true));
    table->CommitWrite();
    EXPECT_TRUE(Store().inserts.back()[L"Name"].IsNull());
}

TEST_F(TableFdoTest, UpdateSetsNullAfterAValue) {
    auto table = Table();
    std::int64_t id = 0;
    ASSERT_TRUE(Insert(*table, L"A", 1, &id));
    fdo::Row change(&def);
    change[1].Reset(L"B", true);
    EXPECT_TRUE(table->Update(change, id));
    EXPECT_STREQ((*Store().rows[0])[1].AsString(), L"B");
    // Reset without a value makes the column null, which is written. That differs from a column
    // never set in the row, such as Height here, which is left out of the update and keeps 1.0.
    change[1].Reset();
    EXPECT_TRUE(table->Update(change, id));
    EXPECT_TRUE((*Store().rows[0])[1].IsNull());
    EXPECT_EQ((*Store().rows[0])[2].AsReal(), 1.0); // undefined in the row: untouched
}

TEST_F(TableFdoTest, UpdateByIdMatchingTwoRowsReportsFailure) {
    auto table = Table();
    fdo::Row row(&def);
    row[0].Reset(static_cast<std::int64_t>(5));
    row[1].Reset(L"twin", true);
    // With automatic ids off the given 5 is stored, so two rows can share it.
    ASSERT_TRUE(table->Insert(row, nullptr, false));
    ASSERT_TRUE(table->Insert(row, nullptr, false));
    fdo::Row change(&def);
    change[2].Reset(9.0);
    // An update by id succeeds only when one row is affected, and here there are two. The same
    // change with a null filter takes both rows and returns their number, 2. Delete by id does
    // report success after removing both.
    EXPECT_FALSE(table->Update(change, 5));
    EXPECT_EQ(table->Update(change, static_cast<FdoFilter*>(nullptr)), 2);
    EXPECT_TRUE(table->Delete(5));
    EXPECT_EQ(Store().rows.size(), 0u);
}

// The identity is a string and there is no geometry, so tests here build their own rows; the
// fixture's Insert would write a column 3 that does not exist.
class TableFdoStringIdTest : public TableFdoTest {
protected:
    TableFdoStringIdTest() : TableFdoTest(fdo::ColumnDef::String, false) {}
};

TEST_F(TableFdoStringIdTest, OperationsByIdNeedAnIntegerIdentity) {
    auto table = Table();
    fdo::Row row(&def);
    row[0].Reset(L"7", true);
    // Inserting works with a string identity; the calls that take an integer id are the ones
    // refused below.
    ASSERT_TRUE(table->Insert(row, nullptr, false));
    const char kLine[] = "featuredb error: unsupported feature ID type used\n";
    CaptureStderr();
    EXPECT_FALSE(table->Delete(7));
    EXPECT_EQ(GetCapturedStderr(), kLine);
    EXPECT_EQ(Store().rows.size(), 1u);
    CaptureStderr();
    EXPECT_EQ(table->Query(7), nullptr);
    EXPECT_FALSE(table->Update(row, 7));
    // Query and Update each log the line once, so the captured text holds it twice.
    EXPECT_EQ(GetCapturedStderr(), std::string(kLine) + kLine);
}

TEST_F(TableFdoTest, QueryRangeReadsIdsFromFirstBelowLast) {
    auto table = Table();
    table->BeginWrite();
    // One batch of 25 rows gets the ids 1 to 25. The range 10 to 20 includes its first id and
    // leaves out its last, so ids 10 to 19 are read.
    for (int i = 1; i <= 25; ++i)
        ASSERT_TRUE(Insert(*table, L"x", i));
    table->CommitWrite();
    table->QueryRange(10, 20);
    std::vector<std::int64_t> ids;
    while (const fdo::Row* row = table->Next())
        ids.push_back((*row)[0].AsInt());
    std::vector<std::int64_t> expected;
    for (int i = 10; i < 20; ++i)
        expected.push_back(i);
    EXPECT_EQ(ids, expected);
}

// A read that breaks off ends the rows as the end of the data does; only QueryFailed tells the
// two apart, and the next query starts clean.
TEST_F(TableFdoTest, AReadThatBreaksOffIsToldFromTheEnd) {
    auto table = Table();
    table->BeginWrite();
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(Insert(*table, L"x", i));
    table->CommitWrite();
    struct Case {
        // The number of rows read before the source fails, or -1 for no failure. With 3, three
        // rows arrive and then the read breaks off; with 0, none do. The closing -1 repeats the
        // first case after failures, to show that a new query clears the failed state.
        long failsAt;
        int rows;
        bool failed;
    };
    // At 5: the source fails where it would have ended, as a reader that reads ahead does.
    const Case cases[] = {{-1, 5, false}, {3, 3, true}, {0, 0, true}, {5, 5, true}, {-1, 5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failsAt);
        Store().readFailsAt = c.failsAt;
        CaptureStderr();
        table->Query(nullptr, nullptr, true);
        int rows = 0;
        while (table->Next())
            ++rows;
        const std::string log = GetCapturedStderr();
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(table->QueryFailed(), c.failed);
        EXPECT_EQ(log.find("the source went away") != std::string::npos, c.failed);
        // Asked again after the end, the cursor stays at its end.
        EXPECT_EQ(table->Next(), nullptr);
        EXPECT_EQ(table->QueryFailed(), c.failed);
    }
}

TEST_F(TableFdoTest, QueryByIdAndConversions) {
    auto table = Table();
    std::int64_t id = 0;
    ASSERT_TRUE(Insert(*table, L"Hall", 12.5, &id));
    // The look-up hands back its row at once, so the Next further down finds nothing more.
    const fdo::Row* row = table->Query(id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ((*row)[0].AsInt(), id);
    EXPECT_STREQ((*row)[1].AsString(), L"Hall");
    EXPECT_EQ((*row)[2].AsReal(), 12.5);
    double box[4];
    // A point's box has no width: both corners are (12.5, 25), with the smallest x and y first.
    row->GeomBBOX(box);
    EXPECT_EQ(box[0], 12.5);
    EXPECT_EQ(box[1], 25.0);
    EXPECT_EQ(table->Next(), nullptr);
    EXPECT_EQ(table->Query(id + 100), nullptr);
}

TEST_F(TableFdoTest, OrderingIsIgnoredWithoutTheExtendedSelect) {
    auto table = Table();
    for (double h : {2.0, 9.0, 5.0})
        ASSERT_TRUE(Insert(*table, L"x", h));
    // This asks for descending heights. Sorted rows would read 9, 5, 2, so getting 2, 9, 5 shows
    // that insertion order was kept.
    table->Query(nullptr, L"Height", false);
    std::vector<double> heights;
    while (const fdo::Row* row = table->Next())
        heights.push_back((*row)[2].AsReal());
    EXPECT_EQ(heights, (std::vector<double>{2.0, 9.0, 5.0}));
}

TEST_F(TableFdoTest, RowCountWithoutAggregatesScansWithOneEqualsOne) {
    auto table = Table();
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(Insert(*table, L"x", i));
    CaptureStderr();
    // The fake refuses the aggregate command, so the table logs that and counts by reading rows,
    // which the second argument allows. A null filter is sent as 1=1.
    EXPECT_EQ(table->GetRowCount(nullptr, true), 3);
    const std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("featuredb error: The command is not supported."), std::string::npos);
    FdoPtr<FdoFilter> oneIsOne = FdoFilter::Parse(L"1=1");
    ASSERT_FALSE(Store().selectFilters.empty());
    EXPECT_EQ(Store().selectFilters.back(), oneIsOne->ToString());

    FdoPtr<FdoFilter> tall = FdoFilter::Parse(L"Height > 1");
    CaptureStderr();
    // Of the heights 1, 2 and 3, two are above 1. With scanning not allowed, the next call has no
    // way to count and answers -1.
    EXPECT_EQ(table->GetRowCount(tall, true), 2);
    EXPECT_EQ(table->GetRowCount(nullptr, false), -1);
    // The text is not needed, but the capture has to be ended: GoogleTest allows one capture of
    // standard error at a time.
    GetCapturedStderr();
}

TEST_F(TableFdoTest, DesiredColumnsAreReadByTheirPositionInTheSelect) {
    auto table = Table(false);
    ASSERT_TRUE(Insert(*table, L"Hall", 4.0));
    // Height alone is selected, so it comes at position 0 of the reader, yet its value must land
    // in slot 2 of the row. Slot 1 was not asked for and stays undefined.
    const int wanted[] = {2};
    table->SetDesiredFields(wanted, 1);
    table->Query();
    ASSERT_EQ(Store().selectProperties.back(), std::vector<std::wstring>{L"Height"});
    const fdo::Row* row = table->Next();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->ValPtr()[2].AsReal(), 4.0);
    EXPECT_FALSE(row->ValPtr()[1].IsValid());
    EXPECT_FALSE((*row)[1].IsValid());
    table->EndQuery();

    // Without a map, reading by index lists every column so that positions agree.
    table->SetDesiredFields(static_cast<const int*>(nullptr), 0);
    table->Query();
    EXPECT_EQ(Store().selectProperties.back().size(), 4u);
    row = table->Next();
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ((*row)[1].AsString(), L"Hall");
    EXPECT_EQ((*row)[2].AsReal(), 4.0);
}

TEST_F(TableFdoTest, ExtentFallsBackToScanning) {
    auto table = Table();
    ASSERT_TRUE(Insert(*table, L"a", 1));
    ASSERT_TRUE(Insert(*table, L"b", 3));
    double box[4];
    CaptureStderr();
    // The aggregate fails, so the box is built from the rows. Their points are (1, 2) and (3, 6),
    // which gives 1, 2, 3, 6.
    table->GetExtent(box, nullptr);
    GetCapturedStderr();
    EXPECT_EQ(box[0], 1.0);
    EXPECT_EQ(box[1], 2.0);
    EXPECT_EQ(box[2], 3.0);
    EXPECT_EQ(box[3], 6.0);
    EXPECT_FALSE(table->IsEmpty(nullptr));
    FdoPtr<FdoFilter> none = FdoFilter::Parse(L"Height > 100");
    EXPECT_TRUE(table->IsEmpty(none));
}

class TableFdoNoGeometryTest : public TableFdoTest {
protected:
    TableFdoNoGeometryTest() : TableFdoTest(fdo::ColumnDef::Int64, false) {}
};

TEST_F(TableFdoNoGeometryTest, ExtentWithoutGeometryColumnStaysEmpty) {
    auto table = Table();
    // Starts at zeros to show that GetExtent writes the box. An empty box has its minimum at
    // DBL_MAX and its maximum at -DBL_MAX, so that joining it with a point gives that point.
    double box[4] = {0, 0, 0, 0};
    table->GetExtent(box, nullptr);
    EXPECT_EQ(box[0], DBL_MAX);
    EXPECT_EQ(box[1], DBL_MAX);
    EXPECT_EQ(box[2], -DBL_MAX);
    EXPECT_EQ(box[3], -DBL_MAX);
}

} // namespace

namespace {

// Aggregate requests as they reach the provider: the function's name and, per argument, the
// identifier it names ("" for any other argument). The command then fails, so the table
// falls back as it does for a provider without aggregates.
struct AggregateCall {
    std::wstring function;
    std::vector<std::wstring> arguments;
};

// The table fills the collection from GetPropertyNames and then calls Execute, which reads the
// requests back out of it. The getters add a reference because FDO callers release what they are
// handed.
class AggregateRecorder : public fake::Command<FdoISelectAggregates> {
public:
    AggregateRecorder(fake::Store& store, std::vector<AggregateCall>& calls)
        : Command(store), m_calls(calls), m_names(FdoIdentifierCollection::Create()),
          m_ordering(FdoIdentifierCollection::Create()) {}
    FdoFilter* GetFilter() override { return nullptr; }
    void SetFilter(FdoFilter*) override {}
    void SetFilter(FdoString*) override {}
    FdoIdentifierCollection* GetPropertyNames() override { return m_names.AddRefPtr(); }
    FdoIdentifierCollection* GetOrdering() override { return m_ordering.AddRefPtr(); }
    void SetOrderingOption(FdoOrderingOption) override {}
    FdoOrderingOption GetOrderingOption() override { return FdoOrderingOption_Ascending; }
    void SetDistinct(bool) override {}
    bool GetDistinct() override { return false; }
    FdoIDataReader* Execute() override {
        for (FdoInt32 i = 0; i < m_names->GetCount(); ++i) {
            FdoPtr<FdoIdentifier> name = m_names->GetItem(i);
            // A requested aggregate is a computed identifier that wraps a function. Plain
            // identifiers and other expressions are skipped; the null expression makes the next
            // cast null too.
            auto* computed = dynamic_cast<FdoComputedIdentifier*>(name.Get());
            FdoPtr<FdoExpression> expression = computed ? computed->GetExpression() : nullptr;
            auto* function = dynamic_cast<FdoFunction*>(expression.Get());
            if (!function)
                continue;
            AggregateCall call{function->GetName(), {}};
            FdoPtr<FdoExpressionCollection> arguments = function->GetArguments();
            for (FdoInt32 k = 0; k < arguments->GetCount(); ++k) {
                FdoPtr<FdoExpression> argument = arguments->GetItem(k);
                auto* id = dynamic_cast<FdoIdentifier*>(argument.Get());
                call.arguments.push_back(id ? id->GetText() : L"");
            }
            m_calls.push_back(call);
        }
        // Thrown after the calls are recorded, so they survive the failure. FDO throws exceptions
        // as pointers.
        throw FdoCommandException::Create(L"aggregates fail here");
    }

private:
    std::vector<AggregateCall>& m_calls;
    FdoPtr<FdoIdentifierCollection> m_names;
    FdoPtr<FdoIdentifierCollection> m_ordering;
};

// Intercepts aggregate commands and leaves the other types to the fake, so the table's fallback
// can still read rows.
class AggregateConnection : public fake::Connection {
public:
    using Connection::Connection;
    FdoICommand* CreateCommand(FdoInt32 type) override {
        if (type == FdoCommandType_SelectAggregates)
            return new AggregateRecorder(store, calls);
        return Connection::CreateCommand(type);
    }
    // Filled in the order the requests arrive. It belongs to the connection because the commands
    // that write to it are gone before the test looks.
    std::vector<AggregateCall> calls;
};

TEST(TableFdoAggregates, ColumnNamesReachTheProviderAsIdentifiers) {
    // Names the filter language reads otherwise: keywords, quotes, spaces.
    for (const wchar_t* name : {L"Geometry", L"NULL", L"Geo \"metry\"", L"and more"}) {
        SCOPED_TRACE(std::string(name, name + std::wcslen(name)));
        std::vector<fdo::ColumnDef> columns(2);
        // Both columns carry the same name, so the identity's count and the geometry's extent are
        // tested with each awkward name.
        columns[0].Initialize(name, fdo::ColumnDef::Int64, 0, fdo::Value(), nullptr);
        columns[1].Initialize(name, fdo::ColumnDef::Geometry, fdo::ColumnDef::Point, fdo::Value(),
                              nullptr);
        fdo::TableDef def;
        def.Initialize(L"City", L"T", columns.data(), 2, 0, 1, 0);
        FdoPtr<AggregateConnection> connection = new AggregateConnection(def);
        fdo::TableFdo table(connection.Get(), &def, true);
        double box[4];
        CaptureStderr();
        EXPECT_EQ(table.GetRowCount(nullptr, false), -1);
        table.GetExtent(box, nullptr);
        GetCapturedStderr();
        const std::vector<AggregateCall>& calls = connection->calls;
        // The expected order is Count without an argument, Count of the identity column,
        // SpatialExtents of the geometry column, and one more Count after the extents have failed.
        // A name parsed as filter text would give an empty argument or another text.
        ASSERT_EQ(calls.size(), 4u);
        EXPECT_EQ(calls[0].function, L"Count");
        EXPECT_EQ(calls[0].arguments, std::vector<std::wstring>{});
        EXPECT_EQ(calls[1].function, L"Count");
        EXPECT_EQ(calls[1].arguments, std::vector<std::wstring>{name});
        EXPECT_EQ(calls[2].function, L"SpatialExtents");
        EXPECT_EQ(calls[2].arguments, std::vector<std::wstring>{name});
        EXPECT_EQ(calls[3].function, L"Count");
    }
}

} // namespace

} // namespace table_fdo_test
