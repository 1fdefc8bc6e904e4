/*
 * Checks coordinate systems made from text: which spellings lead to one shared object, which give
 * none, and what a system then reports about its units, precision, extent, categories and relation
 * to others. SRSCoordSys::Create keeps its results, failures included, so the tests compare
 * pointers and count library calls as differences. The cases share that cache, so what one case
 * looks up can already be there for the next. Warnings are read through a LogCapture started just
 * before the calls whose messages matter.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <set>
#include <vector>

#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSUtils.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svtest/LogCapture.h"
#include "svtest/Threads.h"

namespace srs_coord_sys_test {

using orv::SRSCoordSys;
using svtest::LogCapture;

TEST(SRSCoordSysTest, EpsgFormsAndDictionaryCodeGiveOneCachedObject) {
    auto ll = SRSCoordSys::Create(L"LL84");
    ASSERT_TRUE(ll);
    // The comparison is of pointers, so equal content in a second object would fail here.
    for (const wchar_t* text : {L"EPSG:4326", L"epsg:4326", L"4326", L"LL84"})
        EXPECT_EQ(SRSCoordSys::Create(text), ll) << std::string(text, text + wcslen(text));
    EXPECT_EQ(ll->GetCode(), L"LL84");
    EXPECT_EQ(SRSCoordSys::Create(L"EPSG:32632"), SRSCoordSys::Create(L"UTM84-32N"));
}

TEST(SRSCoordSysTest, TextsThatGiveNoSystem) {
    for (const wchar_t* text : {L"", L"EPSG:432", L"123456", L"EPSG:43a6", L"EPSG:99999",
                                L"not a system", L"PROJCS[\"broken\""})
        EXPECT_FALSE(SRSCoordSys::Create(text)) << std::string(text, text + wcslen(text));
}

TEST(SRSCoordSysTest, FailuresAreCached) {
    const std::wstring text = L"NO-SUCH-SYSTEM";
    // The counter runs on across tests, so only its differences mean something. The text must also
    // be new to the cache: had an earlier test asked for it, the first difference would be 0 and
    // not 2.
    auto before = SRSCoordSys::LibraryCreateCalls();
    EXPECT_FALSE(SRSCoordSys::Create(text));
    auto afterFirst = SRSCoordSys::LibraryCreateCalls();
    EXPECT_EQ(afterFirst - before, 2u); // as a code, then as WKT
    EXPECT_FALSE(SRSCoordSys::Create(text));
    EXPECT_EQ(SRSCoordSys::LibraryCreateCalls(), afterFirst);
    auto ll = SRSCoordSys::Create(L"LL84");
    auto calls = SRSCoordSys::LibraryCreateCalls();
    EXPECT_EQ(SRSCoordSys::Create(L"LL84"), ll);
    EXPECT_EQ(SRSCoordSys::LibraryCreateCalls(), calls);
}

TEST(SRSCoordSysTest, SystemFromWktIsFoundByItsCode) {
    const std::wstring wkt = orv::SRSUtils::ConvertCoordinateSystemCodeToWkt(L"EPSG:31468");
    ASSERT_FALSE(wkt.empty());
    // The WKT goes in before the code. The object made from it can then be found under its code
    // too, which is why the lookup of EPSG:31468 below returns this same pointer.
    auto fromWkt = SRSCoordSys::Create(wkt);
    ASSERT_TRUE(fromWkt);
    EXPECT_EQ(fromWkt->GetCode(), L"EPSG:31468");
    EXPECT_EQ(SRSCoordSys::Create(L"EPSG:31468"), fromWkt);
    EXPECT_EQ(SRSCoordSys::Create(wkt), fromWkt);
    EXPECT_EQ(fromWkt->GetWkt(), wkt);
    EXPECT_EQ(orv::SRSUtils::ConvertWktToCoordinateSystemCode(wkt), L"EPSG:31468");
}

TEST(SRSCoordSysTest, UnitScaleAndPrecision) {
    struct Case {
        const wchar_t* code;
        double scale;
        // The digits fit log10(scale) minus the argument, without the fraction and not below 0.
        // LL84 has log10(111325) = 5.05, so 7 digits for -2 and 5 for 0; XY-FT has -0.52, so 1.48
        // gives 1 and -0.52 gives 0.
        int precisionCm;
        int precision0;
        bool geographic;
        bool arbitrary;
    } cases[] = {
        {L"LL84", 111325.0, 7, 5, true, false}, {L"UTM84-32N", 1.0, 2, 0, false, false},
        {L"XY-M", 1.0, 2, 0, false, true},      {L"XY-FT", 0.3048006096012192, 1, 0, false, true},
        {L"XY-KM", 1000.0, 5, 3, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code, c.code + wcslen(c.code)));
        auto cs = SRSCoordSys::Create(c.code);
        ASSERT_TRUE(cs);
        EXPECT_DOUBLE_EQ(cs->GetUnitScale(), c.scale);
        EXPECT_EQ(cs->GetPrecision(-2), c.precisionCm);
        EXPECT_EQ(cs->GetPrecision(0), c.precision0);
        EXPECT_EQ(cs->IsGeographic(), c.geographic);
        EXPECT_EQ(cs->IsArbitrary(), c.arbitrary);
        EXPECT_FALSE(cs->GetDescription().empty());
        EXPECT_FALSE(cs->GetUnits().empty());
    }
    EXPECT_EQ(SRSCoordSys::Create(L"LL84")->GetUnitCode(), SRSCoordSys::Degree);
    EXPECT_EQ(SRSCoordSys::Create(L"XY-FT")->GetUnitCode(), SRSCoordSys::USSurveyFoot);
}

TEST(SRSCoordSysTest, Boundary) {
    auto ll = SRSCoordSys::Create(L"LL84")->GetBoundary();
    EXPECT_DOUBLE_EQ(ll.minimum().x(), -180.0);
    EXPECT_DOUBLE_EQ(ll.minimum().y(), -90.0);
    EXPECT_DOUBLE_EQ(ll.maximum().x(), 180.0);
    EXPECT_DOUBLE_EQ(ll.maximum().y(), 90.0);
    auto utm = SRSCoordSys::Create(L"UTM84-32N")->GetBoundary();
    // A UTM boundary is in the system's own metres, not degrees: easting 500000 is the central
    // meridian of the zone.
    EXPECT_TRUE(utm.contains(orv::Vec<2, double>(500000.0, 5300000.0)));

    // Started after the two calls above, so the single warning expected below can come only from
    // XY-M, which has no extent and answers with the full range of double.
    LogCapture capture;
    auto xy = SRSCoordSys::Create(L"XY-M")->GetBoundary();
    EXPECT_EQ(xy.minimum().x(), -DBL_MAX);
    EXPECT_EQ(xy.minimum().y(), -DBL_MAX);
    EXPECT_EQ(xy.maximum().x(), DBL_MAX);
    EXPECT_EQ(xy.maximum().y(), DBL_MAX);
    auto warnings = capture.at(log4cplus::WARN_LOG_LEVEL);
    ASSERT_EQ(warnings.size(), 1u);
    // rfind with position 0 tests for a prefix; the reason that follows the colon is left open.
    EXPECT_EQ(warnings[0].message.rfind("Coordinate system error: GetBoundary(XY-M): ", 0), 0u);
}

TEST(SRSCoordSysTest, Categories) {
    std::vector<std::wstring> all;
    orv::EnumerateIntoStdWStringPushBackContainer<std::vector<std::wstring>> sink(&all);
    SRSCoordSys::Create(L"UTM84-32N")->GetCategories(sink);
    EXPECT_EQ(all, (std::vector<std::wstring>{L"UTM, WGS84", L"EPSG projected"}));

    // Returning false ends the enumeration, so a sink that wants one category is called exactly
    // once.
    struct First : orv::IEnumerate<const wchar_t*> {
        int calls = 0;
        bool Enumerate(const wchar_t* const&) override {
            ++calls;
            return false;
        }
    } first;
    SRSCoordSys::Create(L"LL84")->GetCategories(first);
    EXPECT_EQ(first.calls, 1);
}

TEST(SRSCoordSysTest, SamenessAndCompatibility) {
    auto ll = SRSCoordSys::Create(L"LL84");
    auto utm = SRSCoordSys::Create(L"UTM84-32N");
    auto xy = SRSCoordSys::Create(L"XY-M");
    auto xyft = SRSCoordSys::Create(L"XY-FT");
    EXPECT_TRUE(ll->IsSameAs(ll.get()));
    EXPECT_FALSE(ll->IsSameAs(utm.get()));
    EXPECT_FALSE(ll->IsSameAs(nullptr));
    // Compatible is weaker than same: a geographic and a projected system pass, as do two
    // arbitrary ones, but an arbitrary system and one tied to the earth do not. Null gives false
    // in both checks.
    EXPECT_TRUE(ll->IsCompatibleWith(utm.get()));
    EXPECT_TRUE(xy->IsCompatibleWith(xyft.get()));
    EXPECT_FALSE(xy->IsCompatibleWith(ll.get()));
    EXPECT_FALSE(xy->IsCompatibleWith(nullptr));
}

TEST(SRSCoordSysTest, UnitCodeOfAnArbitrarySystem) {
    auto site = SRSCoordSys::Create(L"LOCAL_CS[\"Site grid\",LOCAL_DATUM[\"Site\",32767],"
                                    L"UNIT[\"metre\",1],AXIS[\"Easting\",EAST],"
                                    L"AXIS[\"Northing\",NORTH]]");
    ASSERT_TRUE(site);
    EXPECT_TRUE(site->IsArbitrary());
    // An empty code does not mean failure: a local system described by WKT is valid without one.
    EXPECT_EQ(site->GetCode(), L"");
    EXPECT_EQ(site->GetUnitCode(), SRSCoordSys::Meter);
    site->SetUnitCode(SRSCoordSys::Foot);
    EXPECT_EQ(site->GetUnitCode(), SRSCoordSys::Foot);
    // Scale and WKT must follow the new unit; a WKT kept from creation would still say 1 for the
    // metre.
    EXPECT_DOUBLE_EQ(site->GetUnitScale(), 0.3048);
    EXPECT_NE(site->GetWkt().find(L"0.3048"), std::wstring::npos);

    LogCapture capture;
    auto ll = SRSCoordSys::Create(L"LL84");
    // The unit can be changed on an arbitrary system only. Here the call leaves degrees in place
    // and reports itself by a warning.
    ll->SetUnitCode(SRSCoordSys::Meter);
    EXPECT_EQ(ll->GetUnitCode(), SRSCoordSys::Degree);
    auto warnings = capture.at(log4cplus::WARN_LOG_LEVEL);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].message.rfind("Coordinate system error: SetUnitCode(LL84): ", 0), 0u);
}

TEST(SRSCoordSysTest, ThreadsCreateAndQuerySharedSystems) {
    const std::vector<std::wstring> texts = {L"LL84",      L"EPSG:4326", L"4326",
                                             L"UTM84-32N", L"EPSG:3857", L"XY-FT",
                                             L"EPSG:2056", L"UTM84-10S"};
    // Each thread writes to its own element of both vectors, so they need no lock, and failures
    // are counted there and checked after the threads are done.
    std::vector<int> failures(8, 0);
    std::vector<std::vector<SRSCoordSys*>> seen(8);
    svtest::OnThreads(8, [&](int t) {
        for (int round = 0; round < 20; ++round) {
            // Eight texts and eight threads: in round 0 each thread asks for a different text,
            // then all move on by one, so 20 rounds pass the list two and a half times.
            const std::wstring& text = texts[(t + round) % texts.size()];
            auto cs = SRSCoordSys::Create(text);
            if (!cs || cs->GetWkt().empty() || cs->GetCode().empty() ||
                !cs->IsSameAs(SRSCoordSys::Create(cs->GetWkt()).get())) {
                ++failures[t];
                continue;
            }
            if (text == L"4326")
                seen[t].push_back(cs.get());
        }
    });
    // The pointers serve as identities and are not dereferenced.
    std::set<SRSCoordSys*> distinct;
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
        distinct.insert(seen[t].begin(), seen[t].end());
    }
    EXPECT_LE(distinct.size(), 2u); // LL84, and possibly the same system made from its WKT
}

} // namespace srs_coord_sys_test
