/*
 * Checks FeatureSet, a set of feature ids of one class that is held as plain ids, as everything
 * except some ids, or as an FDO filter. The helpers bring a set into a known state, combine it
 * with ids, filters, boxes, geometries or another set, and read the result back as a string of 0
 * and 1 or as filter text. Sets held as ids are tested on a closed database, which shows that they
 * need no connection. The other tests use the buildings of the shared model, ids 1 to 6, so the
 * expected strings and boxes depend on that model's contents.
 */
#include "ModelFixture.h"

#include "svcoreapi/Data/FeatureSet.h"

#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/EnumerateAdapters.h"

#include "Fdo/FdoPtr.h"
#include "featuredb/Row.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace feature_set_test {

using namespace apitest;
using orv::api::FeatureSet;

namespace {

using Ids = std::vector<std::int64_t>;

// The feed keeps a pointer to the by-value parameter, which lives until combineFeatures has
// returned. Taking Ids by value also lets callers pass a braced list.
void Combine(FeatureSet& set, FeatureSet::OperationType op, Ids ids) {
    orv::FeedFromContainer<std::int64_t, Ids> feed(&ids);
    set.combineFeatures(op, feed);
}

// Which of the ids 1 to n the set holds, as a string of 0 and 1.
std::string Members(const FeatureSet& set, int n = 6) {
    // Position k of the string stands for id k + 1, so "011000" means ids 2 and 3. Each id is a
    // queryContains call of its own, which tests membership without going through the listing
    // functions.
    std::string out;
    for (int id = 1; id <= n; ++id)
        out += set.queryContains(id) ? '1' : '0';
    return out;
}

// The result carries a reference the caller has to release, which is why the tests hold it in an
// FdoPtr.
FdoFilter* Parse(const wchar_t* text) {
    return FdoFilter::Parse(text);
}

std::wstring FilterText(const FeatureSet& set, bool withBase = false) {
    // FdoPtr takes over the returned reference and releases it on return. A null filter gives
    // "(null)", so a comparison fails with readable text instead of a crash.
    FdoPtr<FdoFilter> filter(set.getFilter(withBase));
    return filter.p ? filter->ToString() : L"(null)";
}

// The four states a set can be in without a filter, built on `set`.
enum StartState { Empty, All, Explicit, Complement };

// Clearing first makes the result independent of what the set held. Complement takes two steps in
// this order: all features are added, then 1 and 2 removed; removing them from the empty set would
// leave it empty. Empty needs nothing beyond the clear.
void Prepare(FeatureSet& set, StartState state) {
    set.clear();
    if (state == All || state == Complement)
        set.addAllFeatures();
    if (state == Explicit)
        Combine(set, FeatureSet::Add, {1, 2});
    if (state == Complement)
        Combine(set, FeatureSet::Remove, {1, 2});
}

class FeatureSetTest : public ::testing::Test {
protected:
    // The model is shared, so tests build their own FeatureSet objects on it. The value of
    // buildings() is the class id that prettyPrint shows.
    const std::shared_ptr<orv::Database>& db() { return SharedModel::Get().db(); }
    std::int16_t buildings() { return SharedModel::Get().buildings(); }
};

} // namespace

// The explicit states answer from their ids alone: a database that is closed gives the same
// answers as an open one, so nothing reaches a connection.
TEST_F(FeatureSetTest, ExplicitStatesAndOperationsNeedNoDatabase) {
    auto closed = std::make_shared<orv::Database>();
    // The premise of the test: if a connection could be had, the answers below might come from it
    // and would prove nothing.
    ASSERT_FALSE(closed->GetPooledConnection());
    // One starting state combined with {2, 3}. For example, Explicit is {1, 2}: Add gives {1, 2,
    // 3} or "1110", Remove leaves {1} or "1000", Intersect leaves {2} or "0100". The flag
    // complemented marks results still held as everything except some ids; All with Add stays one,
    // while All with Intersect becomes the plain ids {2, 3}.
    struct Case {
        StartState start;
        FeatureSet::OperationType op;
        const char* members; // ids 1 to 4 after combining {2, 3}
        bool complemented;
    } cases[] = {
        {Empty, FeatureSet::Set, "0110", false},
        {Empty, FeatureSet::Add, "0110", false},
        {Empty, FeatureSet::Remove, "0000", false},
        {Empty, FeatureSet::Intersect, "0000", false},
        {All, FeatureSet::Set, "0110", false},
        {All, FeatureSet::Add, "1111", true},
        {All, FeatureSet::Remove, "1001", true},
        {All, FeatureSet::Intersect, "0110", false},
        {Explicit, FeatureSet::Set, "0110", false},
        {Explicit, FeatureSet::Add, "1110", false},
        {Explicit, FeatureSet::Remove, "1000", false},
        {Explicit, FeatureSet::Intersect, "0100", false},
        {Complement, FeatureSet::Set, "0110", false},
        {Complement, FeatureSet::Add, "0111", true},
        {Complement, FeatureSet::Remove, "0001", true},
        {Complement, FeatureSet::Intersect, "0010", false},
    };
    for (const Case& c : cases) {
        FeatureSet set(closed, 3, nullptr);
        Prepare(set, c.start);
        Combine(set, c.op, {2, 3});
        SCOPED_TRACE(testing::Message() << "state " << c.start << " op " << c.op);
        EXPECT_EQ(Members(set, 4), c.members);
        // Only a set of plain ids counts, lists and tests membership without the database.
        const int ones = static_cast<int>(std::count(c.members, c.members + 4, '1'));
        // For a complemented result the four characters show only part of the set: "1001" also
        // holds 5 and every id above, so the number of ones is not its count. Requiring at least
        // one member keeps items.front() valid.
        if (!c.complemented && ones > 0) {
            EXPECT_EQ(set.queryCount(-1), ones);
            EXPECT_FALSE(set.queryIsEmpty());
            Collect<std::int64_t> ids;
            EXPECT_EQ(set.queryFeatureIDs(ids, -1), ones);
            // True only where the listed id is the sole member, as after Explicit with Remove,
            // which leaves {1}.
            EXPECT_EQ(set.queryContainsOnly(ids.items.front()), ones == 1);
        }
        if (ones == 0 && !c.complemented) {
            EXPECT_TRUE(set.queryIsEmpty());
        }
    }
}

TEST_F(FeatureSetTest, NewSetIsEmptyWithoutAQuery) {
    auto closed = std::make_shared<orv::Database>();
    FeatureSet set(closed, 3, nullptr);
    EXPECT_TRUE(set.queryIsEmpty());
    EXPECT_EQ(set.queryCount(-1), 0);
    // Without members there is no box to report, and the extent says so by being invalid.
    EXPECT_FALSE(set.queryExtent().isValid());
    EXPECT_FALSE(set.queryContains(1));
    EXPECT_FALSE(set.queryContainsOnly(1));
}

TEST_F(FeatureSetTest, FiltersPrintAndCount) {
    FeatureSet set(db(), buildings(), nullptr);
    set.addAllFeatures();
    // The full set prints as the negation of the empty one, whose text is "_ID NULL".
    EXPECT_EQ(FilterText(set), L"NOT _ID NULL");
    set.combineFeature(FeatureSet::Remove, 7);
    set.combineFeature(FeatureSet::Remove, 3);
    EXPECT_FALSE(set.queryContains(7));
    EXPECT_FALSE(set.queryContains(3));
    EXPECT_TRUE(set.queryContains(4));
    const std::wstring prefix = L"class ID #" + std::to_wstring(buildings()) + L":  [optimized] ";
    // The ids were removed as 7, then 3, but print in ascending order. The mark "[optimized]"
    // appears for this id-based state and is absent below, once a filter has been combined in.
    EXPECT_EQ(set.prettyPrint(), prefix + L"NOT _ID IN (3, 7)");
    // Complemented: counts come from the database.
    EXPECT_EQ(set.queryCount(-1), 5);
    // A limit of -1 counts everything: six buildings without 3 make 5, as there is no building 7
    // to subtract. A limit of 2 caps the count.
    EXPECT_EQ(set.queryCount(2), 2);
    Collect<std::int64_t> ids;
    EXPECT_EQ(set.queryFeatureIDs(ids, -1), 5);
    EXPECT_EQ(ids.items, (Ids{1, 2, 4, 5, 6}));

    // A filter on a set of ids turns it into the filter form.
    FeatureSet explicitIds(db(), buildings(), nullptr);
    Combine(explicitIds, FeatureSet::Add, {1, 2});
    FdoPtr<FdoFilter> tall(Parse(L"\"_Height\" > 45"));
    explicitIds.combineFilter(FeatureSet::Add, tall.p);
    EXPECT_EQ(FilterText(explicitIds), L"_ID IN (1, 2) OR _Height > 45");
    EXPECT_EQ(explicitIds.prettyPrint(),
              L"class ID #" + std::to_wstring(buildings()) + L": _ID IN (1, 2) OR _Height > 45");
    // Ids 1 and 2 come from the id list, 5 and 6 through the height condition, which 3 and 4 do
    // not meet.
    EXPECT_EQ(Members(explicitIds), "110011");
    EXPECT_EQ(explicitIds.queryCount(-1), 4);
    EXPECT_TRUE(explicitIds.queryContainsOnly(1) == false);

    // Filters of another class or naming a missing property count as none.
    FdoPtr<FdoFilter> missing(Parse(L"\"NoSuchColumn\" = 1"));
    explicitIds.combineFilter(FeatureSet::Add, missing.p);
    EXPECT_EQ(Members(explicitIds), "110011");
    // The operation still runs, with nothing as its operand. Add therefore left the members alone,
    // while Set replaces them with none.
    explicitIds.combineFilter(FeatureSet::Set, missing.p);
    EXPECT_TRUE(explicitIds.queryIsEmpty());
    EXPECT_EQ(FilterText(explicitIds), L"_ID NULL");
}

TEST_F(FeatureSetTest, ExtentsGeometriesAndInversion) {
    FeatureSet set(db(), buildings(), nullptr);
    set.combineExtent(FeatureSet::Add, Box(18, 1, 32, 2), FdoSpatialOperations_EnvelopeIntersects);
    EXPECT_EQ(Members(set), "011000");
    // An empty box: Add changes nothing, Intersect empties.
    set.combineExtent(FeatureSet::Add, orv::BBox<2, double>(), FdoSpatialOperations_Intersects);
    EXPECT_EQ(Members(set), "011000");
    const orv::BBox<2, double> extent = set.queryExtent();
    // The extent covers the whole features found, not the search box: the box ran from 18 to 32 in
    // x, the buildings 2 and 3 from 20 to 35.
    EXPECT_EQ(extent, Box(20, 0, 35, 5));

    const std::wstring before = FilterText(set);
    set.invert();
    EXPECT_EQ(Members(set), "100111");
    set.invert();
    // Inverting twice has to restore the text itself, not only the members, so negations must not
    // pile up in the filter.
    EXPECT_EQ(FilterText(set), before);

    set.combineExtent(FeatureSet::Intersect, orv::BBox<2, double>(),
                      FdoSpatialOperations_Intersects);
    EXPECT_TRUE(set.queryIsEmpty());

    orv::GeometryBuffer line(8, FdoDimensionality_XY);
    // Type 2 is the FGF line string. The line runs from x = 42 to 62 at y = 2 and meets buildings
    // 4, 5 and 6.
    line.SetGeometryType(2);
    line.MoveTo(42, 2);
    line.LineTo(62, 2);
    set.combineSpatialFilter(FeatureSet::Set, line, FdoSpatialOperations_Intersects);
    EXPECT_EQ(Members(set), "000111");
    // A geometry without points matches nothing, so Intersect empties the set just as an empty box
    // does.
    set.combineSpatialFilter(FeatureSet::Intersect, orv::GeometryBuffer(),
                             FdoSpatialOperations_Intersects);
    EXPECT_TRUE(set.queryIsEmpty());
}

// The pretty print carries the filter in FDO's text form: whole ordinates and
// distances without a fraction.
TEST_F(FeatureSetTest, PrettyPrintShowsTheFilterInFdoForm) {
    const std::wstring prefix = L"class ID #" + std::to_wstring(buildings()) + L": ";
    FeatureSet boxed(db(), buildings(), nullptr);
    boxed.combineExtent(FeatureSet::Add, Box(18.5, 1, 32, 2.25),
                        FdoSpatialOperations_EnvelopeIntersects);
    // The box becomes a closed ring that starts and ends at its lower left corner. 18.5 and 2.25
    // keep their fractions, 1 and 32 print as whole numbers.
    EXPECT_EQ(boxed.prettyPrint(), prefix + L"_Geometry ENVELOPEINTERSECTS GeomFromText('POLYGON "
                                            L"((18.5 1, 32 1, 32 2.25, 18.5 2.25, 18.5 1))')");
    EXPECT_EQ(Members(boxed), "011000");

    // A distance prints without a fraction, a real literal keeps its point. The model's
    // provider refuses distance conditions, so that set only prints.
    FeatureSet near(db(), buildings(), nullptr);
    FdoPtr<FdoFilter> within(
        Parse(L"_Geometry WITHINDISTANCE GeomFromText('POINT (27.5 2.5)') 3.0"));
    near.combineFilter(FeatureSet::Add, within.p);
    EXPECT_EQ(near.prettyPrint(),
              prefix + L"_Geometry WITHINDISTANCE GeomFromText('POINT (27.5 2.5)') 3");
    FeatureSet tall(db(), buildings(), nullptr);
    FdoPtr<FdoFilter> height(Parse(L"_Height >= 2e1"));
    tall.combineFilter(FeatureSet::Add, height.p);
    // The literal 2e1 comes back as 20.0: the exponent is gone, but the point still marks it as a
    // real number.
    EXPECT_EQ(tall.prettyPrint(), prefix + L"_Height >= 20.0");
    EXPECT_EQ(Members(tall), "011111");
}

TEST_F(FeatureSetTest, QueriesOfExplicitIdsIgnoreTheDatabase) {
    // The base filter excludes feature 3 and there is no feature 9: plain ids still count.
    FeatureSet set(db(), buildings(), Parse(L"\"_ID\" <> 3"));
    // Given out of order on purpose: the listing below with a limit of 2 returns 1 and 5, the two
    // lowest ids, not the first two given.
    Combine(set, FeatureSet::Set, {5, 1, 9});
    EXPECT_EQ(set.queryCount(-1), 3);
    Collect<std::int64_t> none, two;
    // A limit of 0 yields nothing; only -1 stands for no limit.
    EXPECT_EQ(set.queryFeatureIDs(none, 0), 0);
    EXPECT_TRUE(none.items.empty());
    EXPECT_EQ(set.queryFeatureIDs(two, 2), 2);
    EXPECT_EQ(two.items, (Ids{1, 5}));
    // A sink that stops: the id it refused is not counted.
    Collect<std::int64_t> stopper(1);
    EXPECT_EQ(set.queryFeatureIDs(stopper, -1), 0);

    // Rows come from the database, inside the base filter; a stopping sink counts its row.
    Collect<FeatureSet::ClassRow> first(1);
    EXPECT_EQ(set.queryFeatures(first, -1), 1);
    Combine(set, FeatureSet::Set, {2, 3, 4});
    std::vector<std::wstring> names;
    // Copies each name into a std::wstring, so the list does not depend on the row after the call.
    // Returning true asks for the next row.
    struct Names : orv::IEnumerate<FeatureSet::ClassRow> {
        std::vector<std::wstring>* out;
        bool Enumerate(const FeatureSet::ClassRow& row) override {
            out->push_back((*row.second)[L"_Name"].AsString());
            return true;
        }
    } sink;
    sink.out = &names;
    // Three ids go in but two rows come out, because the base filter drops building 3. queryCount
    // on plain ids would not apply that filter.
    EXPECT_EQ(set.queryFeatures(sink, -1), 2);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"B2", L"B4"}));
    // With the base included, getFilter joins both conditions with AND.
    EXPECT_EQ(FilterText(set, true), L"_ID IN (2, 3, 4) AND _ID <> 3");
    EXPECT_EQ(set.queryExtent(), Box(20, 0, 45, 5));
}

// combineSet with every pair of starting states, the other possibly complemented: the result
// is the exact set algebra over the six buildings.
TEST_F(FeatureSetTest, CombineSetIsExactForEveryState) {
    // The order of the states gives the second and third index of the table, and the value of the
    // operation the first.
    const StartState states[] = {Empty, All, Explicit, Complement};
    // Members over ids 1 to 6: this E={}, A=all, P={1,2}, Q=all-{1,2}; other
    // E, A, O={2,3}, C=all-{2,3}.
    const char* expected[4][4][4] = {
        // Set
        {{"000000", "111111", "011000", "100111"},
         {"000000", "111111", "011000", "100111"},
         {"000000", "111111", "011000", "100111"},
         {"000000", "111111", "011000", "100111"}},
        // Add
        {{"000000", "111111", "011000", "100111"},
         {"111111", "111111", "111111", "111111"},
         {"110000", "111111", "111000", "110111"},
         {"001111", "111111", "011111", "101111"}},
        // Remove
        {{"000000", "000000", "000000", "000000"},
         {"111111", "000000", "100111", "011000"},
         {"110000", "000000", "100000", "010000"},
         {"001111", "000000", "000111", "001000"}},
        // Intersect
        {{"000000", "000000", "000000", "000000"},
         {"000000", "111111", "011000", "100111"},
         {"000000", "110000", "010000", "100000"},
         {"000000", "001111", "001000", "000111"}},
    };
    for (int op = 0; op < 4; ++op) {
        for (int mine = 0; mine < 4; ++mine) {
            for (int theirs = 0; theirs < 4; ++theirs) {
                // As ids, and again with this set in the filter form.
                for (bool filterForm : {false, true}) {
                    FeatureSet set(db(), buildings(), nullptr), other(db(), buildings(), nullptr);
                    Prepare(set, states[mine]);
                    // The other set is built on {2, 3}, not on the {1, 2} of Prepare, so that the
                    // operands overlap in id 2 only. Equal operands would hide mistakes: {1, 2}
                    // without {2, 3} leaves "100000", whereas {1, 2} without itself is just empty.
                    if (theirs == 2) {
                        Combine(other, FeatureSet::Add, {2, 3});
                    } else if (theirs == 3) {
                        other.addAllFeatures();
                        Combine(other, FeatureSet::Remove, {2, 3});
                    } else {
                        Prepare(other, states[theirs]);
                    }
                    if (filterForm) {
                        // Every building has an id above 0, so this intersection changes how the
                        // set is held but not its members. The same table therefore applies to
                        // both passes.
                        FdoPtr<FdoFilter> all(Parse(L"\"_ID\" > 0"));
                        set.combineFilter(FeatureSet::Intersect, all.p);
                    }
                    set.combineSet(static_cast<FeatureSet::OperationType>(op), other);
                    const std::string want = expected[op][mine][theirs];
                    EXPECT_EQ(Members(set), want) << "op " << op << " this " << mine << " other "
                                                  << theirs << (filterForm ? " (filter form)" : "");
                    // The count takes another path than the membership tests and has to agree with
                    // the number of ones, also for complemented and filter forms.
                    EXPECT_EQ(set.queryCount(-1), std::count(want.begin(), want.end(), '1'));
                }
            }
        }
    }
}

TEST_F(FeatureSetTest, UnknownOperationsAreLoggedAndChangeNothing) {
    LogCapture log;
    FeatureSet set(db(), buildings(), nullptr);
    Combine(set, FeatureSet::Add, {1, 2});
    // 7 is no operation of the enumeration. Id 3 is not in the set yet, so a wrongly applied Add
    // or Set would show in the members.
    Combine(set, static_cast<FeatureSet::OperationType>(7), {3});
    EXPECT_EQ(Members(set), "110000");
    FeatureSet other(db(), buildings(), nullptr);
    other.addAllFeatures();
    set.combineSet(static_cast<FeatureSet::OperationType>(9), other);
    EXPECT_EQ(Members(set), "110000");
    // Each refused call logs two errors, in this order. The whole log is compared, so any further
    // line, for instance from the valid Add before, would fail the test.
    const std::vector<std::string> expected = {
        "ERROR invalid operation used: 7",
        "ERROR unknown filter operation used: 7",
        "ERROR invalid set operation used: 9",
        "ERROR unknown filter operation used: 9",
    };
    EXPECT_EQ(log.lines(), expected);
}

} // namespace feature_set_test
