/*
 * Checks the inserts and updates that take a row value by value instead of as property value
 * objects. DirectOf gets the direct interface from an ordinary command; SetPropertyNames then
 * fixes the positions, the setters fill them, and ExecuteRow writes the row and forgets its
 * values. A position left unset is stored as null by an insert but keeps the stored value in an
 * update. Results are read back with the sqlite3 tool, which sees committed rows only, so the
 * tests release the command first. For each kind of command, one test compares against a row
 * written through property values.
 */
#include "SqliteProviderFixture.h"
#include "svtest/ScopedEnv.h"

#include "Fdo/FdoIDirectInsert.h"
#include "Fdo/FdoIDirectUpdate.h"

#include <clocale>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

namespace sqlite_provider_test {

namespace {

// --- rows handed to the insert command value by value ----------------------------------

// The stored row of one feature as the sqlite3 tool quotes it, identity first.
std::string StoredRow(const std::string& file, FdoInt64 id) {
    // quote() writes text in quotes, blobs as X'..' and nulls as NULL, so a null cannot be
    // mistaken for an empty text. The row comes back as one line with '|' between the columns.
    return Sqlite3(file, "SELECT quote(FeatId), quote(Name), quote(Height), quote(Floors), "
                         "quote(Built), quote(Listed), quote(Ratio), quote(Photo), "
                         "quote(Geometry) FROM Buildings WHERE FeatId = " +
                             std::to_string(id));
}

// The result is the command itself seen through another interface and carries no reference of its
// own, so it is valid only while the caller holds the command. EXPECT merely records a failed
// cast, which is why callers still test for null.
FdoIDirectInsert* DirectOf(FdoIInsert* insert) {
    auto* direct = dynamic_cast<FdoIDirectInsert*>(insert);
    EXPECT_NE(direct, nullptr);
    return direct;
}

// Takes over the reader and closes it, so the caller must not use it afterwards. Returns 0 if the
// reader has no row.
FdoInt64 IdOf(FdoIFeatureReader* reader) {
    FdoPtr<FdoIFeatureReader> owned = reader;
    const FdoInt64 id = owned->ReadNext() ? owned->GetInt64(L"FeatId") : 0;
    owned->Close();
    return id;
}

TEST_F(SqliteProviderTest, RowsHandedOverValueByValueAreStoredAsTheirValueObjectsWouldBe) {
    // The zero bytes would expose a value cut off at its first zero.
    const FdoByte photo[] = {0, 1, 2, 255, 0, 7};
    FdoPtr<FdoByteArray> bytes = FdoByteArray::Create(photo, sizeof photo);
    FdoPtr<FdoByteArray> fgf = Fgf(L"POLYGON ((1.25 2.5, 3 2.5, 3 4, 1.25 2.5))");
    // The name holds an accented letter, a character beyond 16 bits and quotes, to try the
    // conversion to UTF-8 and the handling of quotes.
    const wchar_t* name = L"Hôtel \U0001F3E0 'x'";
    const FdoDateTime built(2024, 2, 29, 13, 5, 7.5f);
    // The same feature through the property values, the peer of the direct rows.
    const FdoInt64 peer = Insert(conn, L"Buildings",
                                 {{L"FeatId", FdoInt64Value::Create()},
                                  {L"Name", FdoStringValue::Create(name)},
                                  {L"Height", FdoDoubleValue::Create(0.1 + 0.2)},
                                  {L"Floors", FdoInt32Value::Create(-2147483647 - 1)},
                                  {L"Built", FdoDateTimeValue::Create(built)},
                                  {L"Listed", FdoBooleanValue::Create(true)},
                                  {L"Ratio", FdoSingleValue::Create(1.1f)},
                                  {L"Photo", FdoBLOBValue::Create(bytes)},
                                  {L"Geometry", FdoGeometryValue::Create(fgf)}});

    FdoPtr<FdoIInsert> ins = static_cast<FdoIInsert*>(conn->CreateCommand(FdoCommandType_Insert));
    ins->SetFeatureClassName(L"Buildings");
    FdoIDirectInsert* direct = DirectOf(ins);
    ASSERT_NE(direct, nullptr);
    // In an order of their own, the identity left null for the database to number.
    FdoString* names[] = {L"Geometry", L"Photo",  L"Ratio", L"Listed", L"Built",
                          L"Floors",   L"Height", L"Name",  L"FeatId"};
    direct->SetPropertyNames(names, 9);
    direct->SetGeometry(0, fgf->GetData(), fgf->GetCount());
    direct->SetLob(1, photo, sizeof photo, false);
    // Widening 1.1f keeps its exact value, about 1.10000002; the literal 1.1 would be another
    // number and differ from what the peer was given.
    direct->SetDouble(2, static_cast<double>(1.1f));
    // Listed is a boolean and takes the integer 1.
    direct->SetInteger(3, 1);
    direct->SetDateTime(4, built);
    // The least 32-bit integer, written as a difference because 2147483648 does not fit an int.
    direct->SetInteger(5, -2147483647 - 1);
    // The sum is not exactly 0.3, so lost digits would show in the stored text.
    direct->SetDouble(6, 0.1 + 0.2);
    direct->SetString(7, name);
    direct->SetNull(8);
    const FdoInt64 first = IdOf(direct->ExecuteRow());
    // Nothing set: every value of the last row is gone.
    const FdoInt64 second = IdOf(direct->ExecuteRow());
    // The command holds its rows in the connection's transaction until it goes.
    ins = nullptr;
    // The identities follow each other because both direct rows left FeatId without a value. The
    // pointer direct must not be used from here on, its command having been released.
    EXPECT_EQ(first, peer + 1);
    EXPECT_EQ(second, peer + 2);

    const std::string stored = StoredRow(file, first);
    const std::string expected = StoredRow(file, peer);
    // The identities differ, so the comparison starts at the first '|'.
    EXPECT_EQ(stored.substr(stored.find('|')), expected.substr(expected.find('|')));
    // The peer alone would not reveal a mistake made in both ways of writing, so the texts are
    // spelt out too. U+1F3E0 is F0 9F 8F A0 in UTF-8, and quote() doubles each quote, so 'x' ends
    // as ''x'' plus the closing one.
    EXPECT_NE(stored.find("|'Hôtel \xF0\x9F\x8F\xA0 ''x'''|3.00000000000000044408e-01|"),
              std::string::npos)
        << stored;
    EXPECT_NE(stored.find("|-2147483648|"), std::string::npos) << stored;
    EXPECT_NE(stored.find("|'2024-02-29 13:05:07.500'|1|"), std::string::npos) << stored;
    EXPECT_NE(stored.find("|X'000102FF0007'|"), std::string::npos) << stored;
    EXPECT_EQ(StoredRow(file, second),
              std::to_string(second) + "|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL\n");
    // The spatial index holds the direct row's envelope (1.25 2.5, 3 4).
    EXPECT_EQ(InBox(conn, L"POLYGON ((2 3, 2.5 3, 2.5 3.5, 2 3.5, 2 3))"),
              (std::vector<FdoInt64>{peer, first}));
}

TEST_F(SqliteProviderTest, RowsHandedOverValueByValueStoreEachRowsNullsWhateverCameBefore) {
    FdoPtr<FdoIInsert> ins = static_cast<FdoIInsert*>(conn->CreateCommand(FdoCommandType_Insert));
    ins->SetFeatureClassName(L"Buildings");
    FdoIDirectInsert* direct = DirectOf(ins);
    ASSERT_NE(direct, nullptr);
    FdoString* names[] = {L"Name", L"Height", L"Floors"};
    direct->SetPropertyNames(names, 3);
    struct Given {
        const wchar_t* name; // null: left unset
        bool hasHeight;
        double height;
        bool floorsNull; // set null explicitly, else left unset
    };
    // The rows set different positions in turn, so a value left bound would show: the second row
    // must store NULL as its name, not 'a'. The last two are equal, and both must be stored.
    const Given rows[] = {
        {L"a", true, 1.5, false},  {nullptr, true, 2.5, true}, {L"c", false, 0, false},
        {nullptr, false, 0, true}, {L"e", true, 5.5, false},   {L"e", true, 5.5, false},
    };
    for (const Given& row : rows) {
        if (row.name)
            direct->SetString(0, row.name);
        if (row.hasHeight)
            direct->SetDouble(1, row.height);
        // Null set on purpose and a position left unset must both be stored as NULL.
        if (row.floorsNull)
            direct->SetNull(2);
        IdOf(direct->ExecuteRow());
    }
    ins = nullptr;
    EXPECT_EQ(Sqlite3(file, "SELECT quote(Name), quote(Height), quote(Floors) FROM Buildings "
                            "ORDER BY FeatId"),
              "'a'|1.5|NULL\nNULL|2.5|NULL\n'c'|NULL|NULL\nNULL|NULL|NULL\n'e'|5.5|NULL\n"
              "'e'|5.5|NULL\n");
}

// A geometry handed over and then given up by naming the properties anew leaves nothing behind:
// the new names' rows store what they are given, nulls included.
TEST_F(SqliteProviderTest, RowsHandedOverValueByValueForgetWhatCameBeforeTheNamesChanged) {
    FdoPtr<FdoIInsert> ins = static_cast<FdoIInsert*>(conn->CreateCommand(FdoCommandType_Insert));
    ins->SetFeatureClassName(L"Buildings");
    FdoIDirectInsert* direct = DirectOf(ins);
    ASSERT_NE(direct, nullptr);
    FdoPtr<FdoByteArray> fgf = Fgf(L"POINT (1 2)");
    FdoString* first[] = {L"Geometry", L"Height"};
    direct->SetPropertyNames(first, 2);
    direct->SetGeometry(0, fgf->GetData(), fgf->GetCount());
    direct->SetDouble(1, 7.5);
    FdoString* second[] = {L"Name", L"Floors"};
    // Position 0 now means Name and position 1 means Floors. Were the old values kept, the
    // geometry would land in Name, which is never set here.
    direct->SetPropertyNames(second, 2);
    direct->SetInteger(1, 3);
    EXPECT_NO_THROW(IdOf(direct->ExecuteRow()));
    ins = nullptr;
    EXPECT_EQ(Sqlite3(file, "SELECT quote(Name), quote(Height), quote(Floors), quote(Geometry) "
                            "FROM Buildings ORDER BY FeatId"),
              "NULL|NULL|3|NULL\n");
}

TEST_F(SqliteProviderTest, RowsHandedOverValueByValueFollowTheClassNamedAndItsNewProperties) {
    FdoPtr<FdoIInsert> ins = static_cast<FdoIInsert*>(conn->CreateCommand(FdoCommandType_Insert));
    ins->SetFeatureClassName(L"Buildings");
    FdoIDirectInsert* direct = DirectOf(ins);
    ASSERT_NE(direct, nullptr);
    FdoString* names[] = {L"Name"};
    direct->SetPropertyNames(names, 1);
    direct->SetString(0, L"b1");
    IdOf(direct->ExecuteRow());
    // Another class named, then the same name object renamed in place.
    ins->SetFeatureClassName(L"Roads");
    // The names are not given again, so the position still means Name, now of Roads: the command
    // has to notice the other class when it writes this row.
    direct->SetString(0, L"r1");
    FdoPtr<FdoIFeatureReader>(direct->ExecuteRow())->Close();
    FdoPtr<FdoIdentifier> named = ins->GetFeatureClassName();
    // Renames the command's own identifier without calling the command, so a new class cannot be
    // noticed in SetFeatureClassName alone.
    named->SetText(L"Buildings");
    direct->SetString(0, L"b2");
    IdOf(direct->ExecuteRow());

    // A property the class gains after the command wrote its rows.
    FdoPtr<FdoFeatureSchema> schema = ModelSchema();
    FdoPtr<FdoClassCollection> classes = schema->GetClasses();
    for (FdoInt32 i = 0; i < classes->GetCount(); ++i) {
        FdoPtr<FdoClassDefinition> cls = classes->GetItem(i);
        if (std::wstring(cls->GetName()) == L"Buildings")
            AddData(cls, L"Color", FdoDataType_String)->Release();
    }
    // The schema is applied while the insert command is still held and has already written to
    // Buildings, so the names given next must be matched to the changed class.
    FdoPtr<FdoIApplySchema> apply =
        static_cast<FdoIApplySchema*>(conn->CreateCommand(FdoCommandType_ApplySchema));
    apply->SetFeatureSchema(schema);
    apply->SetIgnoreStates(true);
    apply->Execute();
    FdoString* withColor[] = {L"Name", L"Color"};
    direct->SetPropertyNames(withColor, 2);
    direct->SetString(0, L"b3");
    direct->SetString(1, L"red");
    IdOf(direct->ExecuteRow());
    ins = nullptr;

    // Rows written before Color existed read as NULL in it.
    EXPECT_EQ(Sqlite3(file, "SELECT quote(Name), quote(Color) FROM Buildings ORDER BY FeatId"),
              "'b1'|NULL\n'b2'|NULL\n'b3'|'red'\n");
    EXPECT_EQ(Sqlite3(file, "SELECT quote(Name) FROM Roads"), "'r1'\n");
}

TEST_F(SqliteProviderTest, RowsHandedOverValueByValueRefuseWhatTheirClassCannotHold) {
    FdoPtr<FdoIInsert> ins = static_cast<FdoIInsert*>(conn->CreateCommand(FdoCommandType_Insert));
    ins->SetFeatureClassName(L"Buildings");
    FdoIDirectInsert* direct = DirectOf(ins);
    ASSERT_NE(direct, nullptr);
    FdoString* unknown[] = {L"Name", L"Nope"};
    EXPECT_NE(ErrorOf([&] { direct->SetPropertyNames(unknown, 2); }), L"");
    FdoString* names[] = {L"Name", L"Geometry"};
    // Naming works after the refusal above, so a failed call leaves the command usable.
    direct->SetPropertyNames(names, 2);
    FdoPtr<FdoByteArray> fgf = Fgf(L"POINT (1 2)");
    const FdoByte junk[] = {9, 9, 9};
    const std::vector<std::function<void()>> bad = {
        // A geometry for a property of text.
        [&] { direct->SetGeometry(0, fgf->GetData(), fgf->GetCount()); },
        // A number, and bytes that are no geometry, for the geometry.
        [&] { direct->SetInteger(1, 4); },
        [&] { direct->SetGeometry(1, junk, sizeof junk); },
    };
    // A position no property has.
    EXPECT_NE(ErrorOf([&] { direct->SetString(2, L"x"); }), L"");
    // The two names take positions 0 and 1, so 2 was out of range. Each pass below first sets a
    // valid name, which gives the refused row something to leave behind.
    for (size_t i = 0; i < bad.size(); ++i) {
        direct->SetString(0, L"left over");
        // The error may come from the setter or from ExecuteRow. If the setter throws, ExecuteRow
        // is not reached, and the refusal itself has to drop the name.
        EXPECT_NE(ErrorOf([&] {
                      bad[i]();
                      FdoPtr<FdoIFeatureReader> r = direct->ExecuteRow();
                  }),
                  L"")
            << i;
    }
    EXPECT_EQ(Count(conn, L"Buildings"), 0);
    // A refused row leaves nothing behind for the next one.
    const FdoInt64 id = IdOf(direct->ExecuteRow());
    ins = nullptr;
    // Name is NULL although 'left over' was set in the last refused pass.
    EXPECT_EQ(StoredRow(file, id),
              std::to_string(id) + "|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL\n");
}

// --- features changed value by value, by identity ------------------------------------------

FdoIDirectUpdate* DirectOf(FdoIUpdate* update) {
    // As with the insert, no reference is added: the pointer lives as long as the command.
    auto* direct = dynamic_cast<FdoIDirectUpdate*>(update);
    EXPECT_NE(direct, nullptr);
    return direct;
}

TEST_F(SqliteProviderTest, FeaturesChangedValueByValueAreStoredAsAnUpdateByFilterStoresThem) {
    const FdoByte photo[] = {0, 1, 2, 255, 0, 7};
    FdoPtr<FdoByteArray> bytes = FdoByteArray::Create(photo, sizeof photo);
    FdoPtr<FdoByteArray> fgf = Fgf(L"POLYGON ((51.25 52.5, 53 52.5, 53 54, 51.25 52.5))");
    const wchar_t* name = L"Hôtel \U0001F3E0 'x'";
    const FdoDateTime built(2024, 2, 29, 13, 5, 7.5f);
    const FdoInt64 peer = AddBuilding(L"before", 1, L"POLYGON ((0 0, 1 0, 1 1, 0 0))");
    // Both features start out alike and inside the unit square, so whatever they share at the end
    // comes from the two updates.
    const FdoInt64 changed = AddBuilding(L"before", 1, L"POLYGON ((0 0, 1 0, 1 1, 0 0))");
    // The peer changes through the property values and the identity filter.
    EXPECT_EQ(UpdateWhere(conn, L"Buildings", (L"FeatId = " + std::to_wstring(peer)).c_str(),
                          {{L"Name", FdoStringValue::Create(name)},
                           {L"Height", FdoDoubleValue::Create(0.1 + 0.2)},
                           {L"Floors", FdoInt32Value::Create(-2147483647 - 1)},
                           {L"Built", FdoDateTimeValue::Create(built)},
                           {L"Listed", FdoBooleanValue::Create(true)},
                           {L"Ratio", FdoSingleValue::Create(1.1f)},
                           {L"Photo", FdoBLOBValue::Create(bytes)},
                           {L"Geometry", FdoGeometryValue::Create(fgf)}}),
              1);

    FdoPtr<FdoIUpdate> upd = static_cast<FdoIUpdate*>(conn->CreateCommand(FdoCommandType_Update));
    upd->SetFeatureClassName(L"Buildings");
    FdoIDirectUpdate* direct = DirectOf(upd);
    ASSERT_NE(direct, nullptr);
    // FeatId is not among the names; the identity goes to ExecuteRow instead.
    FdoString* names[] = {L"Geometry", L"Photo",  L"Ratio",  L"Listed",
                          L"Built",    L"Floors", L"Height", L"Name"};
    direct->SetPropertyNames(names, 8);
    direct->SetGeometry(0, fgf->GetData(), fgf->GetCount());
    direct->SetLob(1, photo, sizeof photo, false);
    direct->SetDouble(2, static_cast<double>(1.1f));
    direct->SetInteger(3, 1);
    direct->SetDateTime(4, built);
    direct->SetInteger(5, -2147483647 - 1);
    direct->SetDouble(6, 0.1 + 0.2);
    direct->SetString(7, name);
    EXPECT_EQ(direct->ExecuteRow(changed), 1);
    // No feature of that identity.
    direct->SetString(7, L"nobody");
    EXPECT_EQ(direct->ExecuteRow(changed + 100), 0);
    upd = nullptr;

    const std::string stored = StoredRow(file, changed);
    const std::string expected = StoredRow(file, peer);
    EXPECT_EQ(stored.substr(stored.find('|')), expected.substr(expected.find('|')));
    EXPECT_NE(stored.find("|'Hôtel \xF0\x9F\x8F\xA0 ''x'''|3.00000000000000044408e-01|"),
              std::string::npos)
        << stored;
    EXPECT_NE(stored.find("|-2147483648|'2024-02-29 13:05:07.500'|1|"), std::string::npos)
        << stored;
    EXPECT_NE(stored.find("|X'000102FF0007'|"), std::string::npos) << stored;
    // The row for an unknown identity must not have inserted a feature.
    EXPECT_EQ(Count(conn, L"Buildings"), 2);
    // The spatial index moved the feature to (51.25 52.5, 53 54).
    EXPECT_EQ(InBox(conn, L"POLYGON ((52 53, 52.5 53, 52.5 53.5, 52 53.5, 52 53))"),
              (std::vector<FdoInt64>{peer, changed}));
    // The window lies in the square both features have left, so an old index entry would show
    // here.
    EXPECT_EQ(InBox(conn, L"POLYGON ((0.2 0.1, 0.3 0.1, 0.3 0.2, 0.2 0.1))"),
              (std::vector<FdoInt64>{}));
}

TEST_F(SqliteProviderTest, FeaturesChangedValueByValueKeepWhatEachRowLeavesUnset) {
    FdoPtr<FdoIUpdate> upd = static_cast<FdoIUpdate*>(conn->CreateCommand(FdoCommandType_Update));
    upd->SetFeatureClassName(L"Buildings");
    FdoIDirectUpdate* direct = DirectOf(upd);
    ASSERT_NE(direct, nullptr);
    // Name stands twice, at positions 0 and 3, to show which of two values for one property
    // counts.
    FdoString* names[] = {L"Name", L"Height", L"Floors", L"Name"};
    direct->SetPropertyNames(names, 4);
    // One feature per row, each stored as ('start', 1.5, 8) before; every row follows one that
    // set values of its own.
    struct Case {
        const wchar_t* name; // null: left unset
        bool hasHeight;
        double height;
        bool floorsNull;          // set null explicitly
        bool floors;              // else set to 3
        const wchar_t* nameAgain; // the second position of Name, null: unset
        const char* stored;       // Name|Height|Floors as sqlite3 quotes them
    };
    // Here an unset position keeps the stored value, unlike in an insert. In the second case only
    // Height and Floors are set, so ('start', 1.5, 8) becomes ('start', 2.5, 3).
    const Case cases[] = {
        {L"a", false, 0, false, false, nullptr, "'a'|1.5|8"},
        {nullptr, true, 2.5, false, true, nullptr, "'start'|2.5|3"},
        // Nothing set: the feature is there, and stays as it is.
        {nullptr, false, 0, false, false, nullptr, "'start'|1.5|8"},
        {nullptr, false, 0, true, false, nullptr, "'start'|1.5|NULL"},
        // The later of two positions of one property wins.
        {L"first", false, 0, false, false, L"second", "'second'|1.5|8"},
        {nullptr, false, 0, false, false, L"only", "'only'|1.5|8"},
    };
    std::string expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // The feature is new in each pass but the command is the same, so a value surviving from
        // the previous case would be written into it.
        const FdoInt64 id = Insert(conn, L"Buildings",
                                   {{L"Name", FdoStringValue::Create(L"start")},
                                    {L"Height", FdoDoubleValue::Create(1.5)},
                                    {L"Floors", FdoInt32Value::Create(8)}});
        if (c.name)
            direct->SetString(0, c.name);
        if (c.hasHeight)
            direct->SetDouble(1, c.height);
        if (c.floorsNull)
            direct->SetNull(2);
        else if (c.floors)
            direct->SetInteger(2, 3);
        if (c.nameAgain)
            direct->SetString(3, c.nameAgain);
        // The result counts the features found, not the values changed: it is 1 even when no
        // position was set.
        EXPECT_EQ(direct->ExecuteRow(id), 1);
        // Nothing set, and no such feature.
        EXPECT_EQ(direct->ExecuteRow(id + 1), 0);
        // Ids rise with each pass, so this order is the one ORDER BY FeatId gives.
        expected += std::string(c.stored) + "\n";
    }
    upd = nullptr;
    EXPECT_EQ(Sqlite3(file, "SELECT quote(Name), quote(Height), quote(Floors) FROM Buildings "
                            "ORDER BY FeatId"),
              expected);
}

TEST_F(SqliteProviderTest, FeaturesChangedValueByValueRefuseWhatTheirClassCannotTake) {
    const FdoInt64 id = AddBuilding(L"kept", 4, L"POLYGON ((0 0, 1 0, 1 1, 0 0))");
    FdoPtr<FdoIUpdate> upd = static_cast<FdoIUpdate*>(conn->CreateCommand(FdoCommandType_Update));
    upd->SetFeatureClassName(L"Buildings");
    FdoIDirectUpdate* direct = DirectOf(upd);
    ASSERT_NE(direct, nullptr);
    FdoString* unknown[] = {L"Name", L"Nope"};
    EXPECT_NE(ErrorOf([&] { direct->SetPropertyNames(unknown, 2); }), L"");
    FdoString* names[] = {L"Name", L"Geometry", L"FeatId"};
    // FeatId can be named; only setting it is refused, in the last of the cases below.
    direct->SetPropertyNames(names, 3);
    FdoPtr<FdoByteArray> fgf = Fgf(L"POINT (1 2)");
    const FdoByte junk[] = {9, 9, 9};
    const std::vector<std::function<void()>> bad = {
        // A geometry for a property of text.
        [&] { direct->SetGeometry(0, fgf->GetData(), fgf->GetCount()); },
        // A number, and bytes that are no geometry, for the geometry.
        [&] { direct->SetInteger(1, 4); },
        [&] { direct->SetGeometry(1, junk, sizeof junk); },
        // The identity the database gives.
        [&] { direct->SetInteger(2, id + 5); },
    };
    EXPECT_NE(ErrorOf([&] { direct->SetString(3, L"x"); }), L"");
    for (size_t i = 0; i < bad.size(); ++i) {
        // A valid name goes in first, so a refused row would rename the feature if it were only
        // partly dropped.
        direct->SetString(0, L"left over");
        EXPECT_NE(ErrorOf([&] {
                      bad[i]();
                      direct->ExecuteRow(id);
                  }),
                  L"")
            << i;
    }
    // A refused row leaves nothing behind for the next one.
    EXPECT_EQ(direct->ExecuteRow(id), 1);
    upd = nullptr;
    // The final ExecuteRow found the feature with nothing set, so the name and height from
    // AddBuilding remain.
    EXPECT_EQ(Sqlite3(file, "SELECT FeatId, quote(Name), quote(Height) FROM Buildings"),
              std::to_string(id) + "|'kept'|4.0\n");
}

TEST_F(SqliteProviderTest, FeaturesNotNamedByAnIntegerIdentityAreNotChangedValueByValue) {
    FdoPtr<FdoFeatureSchema> schema = FdoFeatureSchema::Create(L"Keyed", nullptr);
    FdoPtr<FdoClassCollection> classes = schema->GetClasses();
    FdoPtr<FdoClass> cls = FdoClass::Create(L"Parcels", nullptr);
    // The identity is a text, while ExecuteRow takes an integer, so no row of this class could be
    // named.
    AddIdentity(cls, L"Code", FdoDataType_String, nullptr);
    // AddData returns a reference, given back at once because the class keeps the property.
    AddData(cls, L"Owner", FdoDataType_String)->Release();
    classes->Add(cls);
    FdoPtr<FdoIApplySchema> apply =
        static_cast<FdoIApplySchema*>(conn->CreateCommand(FdoCommandType_ApplySchema));
    apply->SetFeatureSchema(schema);
    apply->SetIgnoreStates(true);
    apply->Execute();
    FdoPtr<FdoIUpdate> upd = static_cast<FdoIUpdate*>(conn->CreateCommand(FdoCommandType_Update));
    upd->SetFeatureClassName(L"Parcels");
    FdoIDirectUpdate* direct = DirectOf(upd);
    ASSERT_NE(direct, nullptr);
    FdoString* names[] = {L"Owner"};
    // Owner does exist, so the error must be about the identity; looking for that word tells it
    // from a refused name.
    EXPECT_NE(ErrorOf([&] { direct->SetPropertyNames(names, 1); }).find(L"identity"),
              std::wstring::npos);
}

} // namespace

} // namespace sqlite_provider_test
