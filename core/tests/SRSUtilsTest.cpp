/*
 * Runs SRSUtils through its public functions and compares the results with known coordinate system
 * codes. The enumeration functions push their results into a sink passed by reference, and a sink
 * ends the run by returning false. The remaining tests look at the shared system list, which is
 * returned by reference and compared by address, and at conversions between EPSG codes, the
 * program's own codes and WKT. Unknown or empty input is expected to give an empty string, an
 * empty enumeration or false, not an exception.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "svcore/coordsys/SRSUtils.h"
#include "svcore/runtime/EnumerateAdapters.h"

namespace srs_utils_test {

using orv::SRSUtils;

namespace {

// Keeps a copy of each system it is handed, so the results can be inspected after the enumeration
// has ended.
struct Collect : orv::IEnumerate<SRSUtils::CoordSysInfo> {
    std::vector<SRSUtils::CoordSysInfo> items;
    size_t stopAfter = 0; // 0: never
    // The item is stored before the limit is tested, so with stopAfter = 1 the first call keeps
    // one item and returns false, because 1 < 1 does not hold.
    bool Enumerate(const SRSUtils::CoordSysInfo& info) override {
        items.push_back(info);
        return stopAfter == 0 || items.size() < stopAfter;
    }
};

} // namespace

TEST(SRSUtilsTest, CategoriesAndTheirSystems) {
    std::vector<std::wstring> categories;
    orv::EnumerateIntoStdWStringPushBackContainer<std::vector<std::wstring>> sink(&categories);
    SRSUtils::GetCategories(sink);
    for (const wchar_t* c : {L"World", L"UTM, WGS84", L"Arbitrary X-Y", L"EPSG geographic"})
        EXPECT_NE(std::find(categories.begin(), categories.end(), c), categories.end());

    Collect world;
    SRSUtils::GetCoordinateSystems(L"World", world);
    // Has to be an ASSERT: items[0] and items[1] are read right after it.
    ASSERT_GE(world.items.size(), 2u);
    EXPECT_EQ(world.items[0].code, L"LL84");
    EXPECT_TRUE(world.items[0].geographic);
    EXPECT_FALSE(world.items[0].arbitrary);
    EXPECT_FALSE(world.items[0].description.empty());
    EXPECT_FALSE(world.items[1].geographic);

    Collect xy;
    SRSUtils::GetCoordinateSystems(L"Arbitrary X-Y", xy);
    ASSERT_FALSE(xy.items.empty());
    for (const auto& info : xy.items) {
        EXPECT_TRUE(info.arbitrary);
        EXPECT_FALSE(info.geographic);
    }

    Collect one;
    one.stopAfter = 1;
    SRSUtils::GetCoordinateSystems(L"UTM, WGS84", one);
    // A second item here would mean that the enumeration went on after the sink had returned
    // false.
    EXPECT_EQ(one.items.size(), 1u);

    Collect none;
    SRSUtils::GetCoordinateSystems(L"No such category", none);
    EXPECT_TRUE(none.items.empty());
}

TEST(SRSUtilsTest, ListIsBuiltOnce) {
    const auto& list = SRSUtils::GetCoordinateSystemList();
    EXPECT_EQ(&list, &SRSUtils::GetCoordinateSystemList());
    // 60 UTM zones, each with a north and a south system, make 120.
    EXPECT_EQ(list.count(L"UTM, WGS84"), 120u);
    auto range = list.equal_range(L"UTM, WGS84");
    EXPECT_EQ(range.first->second.code, L"UTM84-1N");
    EXPECT_GT(list.count(L"EPSG projected"), 1000u);
}

// The list built on the loader thread while this thread converts codes through its own PROJ
// context: the list comes out whole, one object, and a second start or join does nothing.
TEST(SRSUtilsTest, ListBuiltOnTheLoaderThreadIsWaitedFor) {
    SRSUtils::StartLoadingCoordinateSystems();
    SRSUtils::StartLoadingCoordinateSystems();
    EXPECT_EQ(SRSUtils::ConvertEpsgToTutelaCode(L"EPSG:4326"), L"LL84");
    EXPECT_EQ(SRSUtils::ConvertEpsgToTutelaCode(L"EPSG:32633"), L"UTM84-33N");
    // Asks for the list while the loader may still be at work; the counts below hold only if the
    // call returns a finished list.
    const auto& list = SRSUtils::GetCoordinateSystemList();
    EXPECT_EQ(list.count(L"UTM, WGS84"), 120u);
    EXPECT_GT(list.count(L"EPSG projected"), 1000u);
    SRSUtils::FinishLoadingCoordinateSystems();
    SRSUtils::FinishLoadingCoordinateSystems();
    EXPECT_EQ(&list, &SRSUtils::GetCoordinateSystemList());
}

TEST(SRSUtilsTest, CodeConversions) {
    EXPECT_EQ(SRSUtils::ConvertEpsgToTutelaCode(L"EPSG:4326"), L"LL84");
    EXPECT_EQ(SRSUtils::ConvertEpsgToTutelaCode(L"epsg:4326"), L"LL84");
    EXPECT_EQ(SRSUtils::ConvertEpsgToTutelaCode(L"4326"), L"LL84");
    // 32601 is zone 1 north and 32760 is zone 60 south, the two ends of the WGS84 UTM range. 2056
    // has no code of its own and keeps the EPSG: form.
    EXPECT_EQ(SRSUtils::ConvertEpsgToTutelaCode(L"32601"), L"UTM84-1N");
    EXPECT_EQ(SRSUtils::ConvertEpsgToTutelaCode(L"32760"), L"UTM84-60S");
    EXPECT_EQ(SRSUtils::ConvertEpsgToTutelaCode(L"2056"), L"EPSG:2056");
    EXPECT_EQ(SRSUtils::ConvertEpsgToTutelaCode(L"99999"), L"");
    EXPECT_EQ(SRSUtils::ConvertEpsgToTutelaCode(L""), L"");

    EXPECT_TRUE(SRSUtils::IsValid(L"LL84"));
    EXPECT_TRUE(SRSUtils::IsValid(L"EPSG:2056"));
    EXPECT_FALSE(SRSUtils::IsValid(L"LL85"));
    EXPECT_FALSE(SRSUtils::IsValid(L""));

    const std::wstring wkt = SRSUtils::ConvertCoordinateSystemCodeToWkt(L"UTM84-32N");
    // rfind limited to position 0 can match only at the start, so a result of 0 means that the
    // text begins with PROJCS[.
    EXPECT_EQ(wkt.rfind(L"PROJCS[", 0), 0u);
    EXPECT_TRUE(SRSUtils::IsValid(wkt));
    EXPECT_EQ(SRSUtils::ConvertWktToCoordinateSystemCode(wkt), L"UTM84-32N");
    EXPECT_EQ(SRSUtils::ConvertWktToCoordinateSystemCode(L"4326"), L"LL84");
    EXPECT_EQ(SRSUtils::ConvertWktToCoordinateSystemCode(L"garbage"), L"");
    EXPECT_EQ(SRSUtils::ConvertCoordinateSystemCodeToWkt(L"garbage"), L"");
}

} // namespace srs_utils_test
