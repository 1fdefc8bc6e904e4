/*
 * Tests the descriptions of columns, tables, databases and coordinate systems: how they are
 * filled, copied and searched by name. Two themes run through it. Copies must own what they hold,
 * so several checks compare addresses, and some calls pass an object a piece of itself. Column
 * lookup sorts names into buckets by the low four bits of a character and remembers its last hit,
 * so the tests pick names that share a bucket, repeat lookups in different orders and run them
 * from several threads.
 */
#include "featuredb/ColumnDef.h"
#include "featuredb/CoordSys.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/TableDef.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace schema_test {

using fdo::ColumnDef;
using fdo::TableDef;

namespace {

std::vector<ColumnDef> Columns(const std::vector<const wchar_t*>& names) {
    std::vector<ColumnDef> columns(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        columns[i].Initialize(names[i], ColumnDef::String, 0, fdo::Value(), nullptr);
    return columns;
}

TableDef MakeTable(const wchar_t* schema, const wchar_t* name,
                   const std::vector<const wchar_t*>& names, int id = -1, int geom = -1) {
    // These columns last only until the return, so Initialize has to copy them. In id and geom, -1
    // means that the table has no such column.
    const auto columns = Columns(names);
    TableDef def;
    def.Initialize(schema, name, columns.data(), static_cast<int>(columns.size()), id, geom, 0);
    return def;
}

} // namespace

TEST(SchemaTest, ColumnDefaultsAndCopy) {
    ColumnDef empty;
    EXPECT_EQ(empty.Type(), ColumnDef::Unset);
    EXPECT_EQ(empty.GeomTypes(), 0);
    EXPECT_EQ(empty.SRS(), nullptr);
    EXPECT_TRUE(empty.DefaultValue().IsNull());

    fdo::CoordSys cs(L"Default", L"LL84", nullptr);
    // A null text reads back as an empty string, so callers need no null test.
    EXPECT_EQ(std::wstring(cs.Wkt()), L"");
    ColumnDef geom;
    geom.Initialize(L"G\u00E9om\U0001F600", ColumnDef::Geometry,
                    ColumnDef::Point | ColumnDef::Surface, fdo::Value(L"dflt"), &cs);
    // UTF-8 takes two bytes for the accented letter and four for the character beyond the first
    // plane.
    EXPECT_STREQ(geom.NameUTF8(), "G\xC3\xA9om\xF0\x9F\x98\x80");
    ColumnDef copy(geom);
    EXPECT_EQ(copy.Type(), ColumnDef::Geometry);
    // The geometry types are bit flags, so one column can allow several kinds at once.
    EXPECT_EQ(copy.GeomTypes(), 5);
    EXPECT_EQ(std::wstring(copy.DefaultValue().AsString()), L"dflt");
    ASSERT_NE(copy.SRS(), nullptr);
    // The copy has a coordinate system of its own. That is what lets geom drop its entry further
    // down while the copy keeps one.
    EXPECT_NE(copy.SRS(), geom.SRS());
    EXPECT_EQ(std::wstring(copy.SRS()->Code()), L"LL84");
    // The argument is the object about to be replaced, so it has to be copied before the old one
    // is freed.
    geom.SetCoordSys(geom.SRS()); // its own entry
    EXPECT_EQ(std::wstring(geom.SRS()->Name()), L"Default");
    geom.SetCoordSys(nullptr);
    EXPECT_EQ(geom.SRS(), nullptr);
    EXPECT_NE(copy.SRS(), nullptr);
    // Initialize with the column's own default keeps it.
    copy.Initialize(L"x", ColumnDef::Int32, 0, copy.DefaultValue(), nullptr);
    EXPECT_EQ(std::wstring(copy.DefaultValue().AsString()), L"dflt");
    EXPECT_EQ(copy.SRS(), nullptr);
}

TEST(SchemaTest, ColumnLookupIsExactAndRemembersTheLastHit) {
    TableDef def = MakeTable(L"Default", L"Roads", {L"FID", L"NAME", L"GEOMETRY"}, 0, 2);
    EXPECT_EQ(def.IndexOf(L"NAME"), 1);
    // Neither case nor a trailing blank is forgiven, and an empty name is not found when no column
    // has one.
    EXPECT_EQ(def.IndexOf(L"name"), -1);
    EXPECT_EQ(def.IndexOf(L"NAME "), -1);
    EXPECT_EQ(def.IndexOf(L""), -1);
    // The second round starts with GEOMETRY remembered from the first, so FID must be found
    // although the memory points elsewhere.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(def.IndexOf(L"FID"), 0);
        EXPECT_EQ(def.IndexOf(L"NAME"), 1);
        EXPECT_EQ(def.IndexOf(L"GEOMETRY"), 2);
    }
    EXPECT_EQ(def.IndexOf(L"FID"), 0);
    EXPECT_EQ(std::wstring(def.ID().Name()), L"FID");
    EXPECT_EQ(std::wstring(def.Geom().Name()), L"GEOMETRY");
    ASSERT_NE(def[L"NAME"], nullptr);
    EXPECT_EQ(def[L"missing"], nullptr);
}

TEST(SchemaTest, BucketsPerCodePoint) {
    // 'A' (0x41), 'Q' (0x51) and U+10041 share the low four bits; so do
    // names beyond the first plane, which must still be told apart.
    TableDef def = MakeTable(L"S", L"T", {L"A", L"Q", L"\U00010041", L"\U00010051", L"", L"a"});
    // All the names but the empty one end in the same four bits, 'a' (0x61) included, so they
    // share a bucket and only a full comparison tells them apart. Cut to 16 bits, U+10041 would
    // turn into 'A'. U+10061, looked up last, falls in the bucket too but is no column.
    EXPECT_EQ(def.IndexOf(L"\U00010051"), 3);
    EXPECT_EQ(def.IndexOf(L"\U00010041"), 2);
    EXPECT_EQ(def.IndexOf(L"A"), 0);
    EXPECT_EQ(def.IndexOf(L"Q"), 1);
    EXPECT_EQ(def.IndexOf(L""), 4);
    EXPECT_EQ(def.IndexOf(L"a"), 5);
    EXPECT_EQ(def.IndexOf(L"\U00010061"), -1);
}

TEST(SchemaTest, DuplicateNamesFollowTheRememberedHit) {
    TableDef def = MakeTable(L"S", L"T", {L"X", L"Y", L"X"});
    const int first = def.IndexOf(L"X");
    // Either entry is accepted: which of two equal names comes first is not fixed here.
    EXPECT_TRUE(first == 0 || first == 2);
    // Reach the second entry: the scan starts from the remembered one, so
    // a lookup of a name after it in the bucket moves the remembered hit.
    TableDef dup = MakeTable(L"S", L"T", {L"AX", L"AY", L"AX"});
    // The first lookup finds entry 0 and the next moves the memory to AY at 1. The search for AX
    // goes on from there and meets entry 2 before it would come round to 0. The last lookup then
    // stays on the remembered 2.
    EXPECT_EQ(dup.IndexOf(L"AX"), 0);
    EXPECT_EQ(dup.IndexOf(L"AY"), 1);
    EXPECT_EQ(dup.IndexOf(L"AX"), 2);
    EXPECT_EQ(dup.IndexOf(L"AX"), 2);
}

// One schema serves the worker threads of a model: lookups from several threads at once each
// find their own column, whatever the others remembered meanwhile.
TEST(SchemaTest, LookupsFromSeveralThreadsAtOnce) {
    std::vector<std::wstring> names;
    // The 48 names use 16 first letters, A to P, whose low four bits all differ. Each bucket
    // therefore gets three names, such as A0, A16 and A32, and the threads keep moving each
    // other's remembered hit.
    for (int i = 0; i < 48; ++i)
        names.push_back(std::wstring(1, static_cast<wchar_t>(L'A' + i % 16)) + std::to_wstring(i));
    // The pointers are taken once names is complete: while it grows, short strings move together
    // with their characters and earlier pointers would dangle.
    std::vector<const wchar_t*> pointers;
    for (const auto& n : names)
        pointers.push_back(n.c_str());
    const TableDef def = MakeTable(L"S", L"T", pointers);
    // The threads only count errors, and the one expectation is checked after they have joined.
    std::atomic<int> wrong(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round)
                for (int k = 0; k < 48; ++k) {
                    // Each thread steps through the names at its own pace, 1, 3, 5 or 7 at a time,
                    // so they ask for different columns at the same moment. With t = 2, k = 10 and
                    // round 0 the index is 50 % 48 = 2. Step 3 reaches only every third name in a
                    // round; the shift by round brings in the others.
                    const int i = (k * (2 * t + 1) + round) % 48;
                    if (def.IndexOf(names[static_cast<size_t>(i)].c_str()) != i)
                        ++wrong;
                }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // A copy answers like the original.
    const TableDef copy(def);
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(copy.IndexOf(names[static_cast<size_t>(i)].c_str()), i);
}

TEST(SchemaTest, TableInitializeAndCopy) {
    TableDef def = MakeTable(L"Default", L"Roads", {L"FID", L"NAME"}, 0, -1);
    EXPECT_EQ(def.ColumnCount(), 2);
    EXPECT_TRUE(def.HasID());
    EXPECT_FALSE(def.HasGeom());
    const auto columns = Columns({L"A"});
    def.Initialize(nullptr, L"Other", columns.data(), 1, -1, -1, 205);
    EXPECT_EQ(std::wstring(def.SchemaName()), L"Default");
    EXPECT_EQ(std::wstring(def.Name()), L"Other");
    EXPECT_EQ(def.Tag(), 205);
    // Filling a definition again must also rebuild the lookup, or the old FID would still be
    // found.
    EXPECT_EQ(def.IndexOf(L"FID"), -1);
    EXPECT_EQ(def.IndexOf(L"A"), 0);
    // Re-initialising from its own columns.
    def.Initialize(L"S2", L"Self", &def[0], 1, 0, -1, 1);
    EXPECT_EQ(def.IndexOf(L"A"), 0);

    // This overload takes an array of pointers, for columns that do not lie side by side. The same
    // column may appear twice, and both entries count.
    const ColumnDef* pointers[] = {&columns[0], &columns[0]};
    TableDef fromPointers;
    fromPointers.Initialize(L"S", L"P", pointers, 2, -1, -1, 0);
    EXPECT_EQ(fromPointers.ColumnCount(), 2);

    TableDef copy(def);
    EXPECT_EQ(std::wstring(copy.SchemaName()), L"S2");
    EXPECT_EQ(copy.IndexOf(L"A"), 0);
    EXPECT_NE(copy[L"A"], def[L"A"]);
    // Self-assignment must not free the columns it is about to copy.
    copy = copy;
    EXPECT_EQ(copy.IndexOf(L"A"), 0);

    TableDef empty;
    EXPECT_EQ(empty.IndexOf(L"A"), -1);
    // The cast chooses between the two overloads, which a bare nullptr would leave open. With a
    // count of 0 the pointer is not read.
    empty.Initialize(L"S", L"E", static_cast<const ColumnDef*>(nullptr), 0, -1, -1, 0);
    EXPECT_EQ(empty.IndexOf(L"A"), -1);
}

TEST(SchemaTest, DatabaseLookupWithSchemaQualifier) {
    // Allocated with new[] because the definition takes the array over in Initialize; the test
    // does not delete it.
    auto* tables = new TableDef[3];
    tables[0] = MakeTable(L"Default", L"Roads", {L"FID"});
    tables[1] = MakeTable(L"Other", L"Parcels", {L"FID"});
    tables[2] = MakeTable(L"Second", L"Roads", {L"FID"});
    fdo::DatabaseDef db;
    db.Initialize(L"City", tables, 3);
    EXPECT_EQ(db.Count(), 3);
    // Without a qualifier the first table of that name wins; the Roads at index 2 can only be
    // reached through its schema.
    EXPECT_EQ(db.IndexOf(L"Roads"), 0);
    EXPECT_EQ(db.IndexOf(L"Default:Roads"), 0);
    EXPECT_EQ(db.IndexOf(L"Second:Roads"), 2);
    EXPECT_EQ(db.IndexOf(L"Other:Roads"), -1);
    EXPECT_EQ(db.IndexOf(L"Other:Parcels"), 1);
    // A colon with nothing before it asks for an empty schema name and does not mean any schema.
    EXPECT_EQ(db.IndexOf(L":Parcels"), -1);
    EXPECT_EQ(db.IndexOf(L"roads"), -1);
    ASSERT_NE(db[L"Parcels"], nullptr);
    EXPECT_EQ(std::wstring(db[L"Parcels"]->SchemaName()), L"Other");

    fdo::DatabaseDef copy;
    copy.CopyFrom(db);
    EXPECT_EQ(copy.IndexOf(L"Second:Roads"), 2);
    // The copy has tables of its own, so the Cleanup of db below does not concern it.
    EXPECT_NE(&copy[0], &db[0]);

    db.Cleanup();
    EXPECT_EQ(db.Count(), 0);
    EXPECT_EQ(std::wstring(db.Name()), L"");
    // After Cleanup the definition answers like a new one, and lookups find nothing instead of
    // reaching into freed tables.
    EXPECT_EQ(db.IndexOf(L"Roads"), -1);

    fdo::DatabaseDef unnamed;
    unnamed.Initialize(nullptr, nullptr, 0);
    EXPECT_EQ(std::wstring(unnamed.Name()), L"");
    EXPECT_EQ(unnamed.IndexOf(L"Roads"), -1);
}

TEST(SchemaTest, CoordSysDefLookup) {
    const fdo::CoordSys entries[] = {{L"Default", L"LL84", L"GEOGCS[]"},
                                     {L"Local", L"XY-M", nullptr}};
    fdo::CoordSysDef def;
    EXPECT_EQ(def.IndexOf(L"Default"), -1);
    def.Initialize(entries, 2);
    EXPECT_EQ(def.Count(), 2);
    // Entries are found by their name, the first text, and not by the code beside it.
    EXPECT_EQ(def.IndexOf(L"Local"), 1);
    ASSERT_NE(def[L"Default"], nullptr);
    EXPECT_EQ(std::wstring(def[L"Default"]->Code()), L"LL84");
    EXPECT_EQ(def[L"none"], nullptr);
    def.Cleanup();
    EXPECT_EQ(def.Count(), 0);
    EXPECT_EQ(def.IndexOf(L"Local"), -1);
}

} // namespace schema_test
