/*
 * Checks transforms between coordinate systems: when one is made, how far its numbers agree with
 * PROJ's cs2cs, how heights are scaled, and what a failure leaves behind. SRSTransform::Create
 * takes two systems or their texts and gives null when there is nothing to do as well as when
 * nothing can be done. Transform then changes points, arrays and boxes in place and reports
 * success as a bool, so the tests look at both the result and the data. The choice of a UTM zone
 * for a box is tested here too, since its result feeds such transforms.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/coordsys/SRSUtils.h"
#include "svtest/Cs2cs.h"
#include "svtest/LogCapture.h"
#include "svtest/Threads.h"

namespace srs_transform_test {

using orv::SRSCoordSys;
using orv::SRSTransform;
using orv::Vec;
using svtest::LogCapture;

TEST(SRSTransformTest, NoTransformForTheSameSystem) {
    auto ll = SRSCoordSys::Create(L"LL84");
    EXPECT_FALSE(SRSTransform::Create(ll, ll));
    EXPECT_FALSE(SRSTransform::Create(L"LL84", L"LL84"));
    EXPECT_FALSE(SRSTransform::Create(L"", L"LL84"));
    EXPECT_FALSE(SRSTransform::Create(ll, nullptr));
    // An arbitrary system has no place on the earth, so no transform leads from it to LL84.
    EXPECT_FALSE(SRSTransform::Create(L"XY-M", L"LL84"));
    // Different texts for one cached system: still the same object.
    EXPECT_FALSE(SRSTransform::Create(L"EPSG:4326", L"LL84"));
}

TEST(SRSTransformTest, TwoObjectsWithOneCodeGetARealTransform) {
    auto byCode = SRSCoordSys::Create(L"UTM84-33N");
    // With the code looked up first, its WKT makes a second object that reports the same code.
    auto byWkt = SRSCoordSys::Create(byCode->GetWkt());
    ASSERT_TRUE(byWkt);
    ASSERT_NE(byCode, byWkt);
    EXPECT_EQ(byWkt->GetCode(), L"UTM84-33N");
    // The shortcut for equal systems goes by object and not by code, so this pair gets a transform
    // that has to leave the point where it was.
    auto t = SRSTransform::Create(byCode, byWkt);
    ASSERT_TRUE(t);
    double x = 400000.0, y = 5000000.0;
    EXPECT_TRUE(t->Transform(x, y));
    EXPECT_NEAR(x, 400000.0, 1e-6);
    EXPECT_NEAR(y, 5000000.0, 1e-6);
    EXPECT_TRUE(orv::SRSUtils::CanTransform(byCode, byWkt));
}

TEST(SRSTransformTest, HeightFactor) {
    struct Case {
        const wchar_t* from;
        const wchar_t* to;
        // The factor is source unit over target unit in metres, for example 1 / 1000 from XY-M to
        // XY-KM. A geographic system counts as 1 for heights: its 111325 metres per degree must
        // not reach z.
        double factor;
    } cases[] = {
        {L"XY-FT", L"XY-M", 0.3048006096012192},
        {L"XY-M", L"XY-KM", 0.001},
        {L"LL84", L"UTM84-32N", 1.0},
        {L"EPSG:2263", L"LL84", 0.3048006096012192},
    };
    for (const auto& c : cases) {
        auto t = SRSTransform::Create(c.from, c.to);
        ASSERT_TRUE(t);
        double z = 1.0;
        t->scaleZ(z);
        EXPECT_DOUBLE_EQ(z, c.factor);
    }
    auto t = SRSTransform::Create(L"XY-FT", L"XY-M");
    // A US survey foot is 1200/3937 metre, so 3937 feet give 1200 metres, while z goes from 10 to
    // 3.048006096012192 by the height factor.
    Vec<3, double> p(3937.0, 0.0, 10.0);
    EXPECT_TRUE(t->Transform(p));
    EXPECT_NEAR(p.x(), 1200.0, 1e-9);
    EXPECT_DOUBLE_EQ(p.z(), 3.048006096012192);
}

TEST(SRSTransformTest, PointsAgreeWithCs2cs) {
    struct Pair {
        const wchar_t* from;
        const wchar_t* to;
        const char* projFrom;
        const char* projTo;
        // Points are written as x, y, thus longitude first, but EPSG:4326 has latitude first. The
        // flags tell the helper on which side the order differs.
        bool fromLatLon, toLatLon;
        std::vector<svtest::XY> points;
    } pairs[] = {
        {L"LL84",
         L"UTM84-32N",
         "EPSG:4326",
         "EPSG:32632",
         true,
         false,
         {{9.5, 48}, {6.2, 0.5}, {11.9, 71}, {3, 50}}},
        {L"UTM84-32N",
         L"LL84",
         "EPSG:32632",
         "EPSG:4326",
         false,
         true,
         {{500000, 5300000}, {350000, 100000}, {650000, 7000000}}},
        {L"WGS84.PseudoMercator",
         L"EPSG:2056",
         "EPSG:3857",
         "EPSG:2056",
         false,
         false,
         {{828000, 5934000}, {950000, 6000000}}},
        {L"EPSG:2263",
         L"UTM84-18N",
         "EPSG:2263",
         "EPSG:32618",
         false,
         false,
         {{987000, 210000}, {1010000, 240000}}},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(std::string(pair.projFrom) + " -> " + pair.projTo);
        const auto expected = svtest::RunCs2cs(pair.projFrom, pair.projTo, pair.points,
                                               pair.fromLatLon, pair.toLatLon);
        ASSERT_EQ(expected.size(), pair.points.size());
        auto t = SRSTransform::Create(pair.from, pair.to);
        ASSERT_TRUE(t);
        std::vector<Vec<3, double>> points;
        for (const auto& p : pair.points)
            points.emplace_back(p.x, p.y, 100.0);
        // The array refers to the vector's own elements, so the results are read from points
        // afterwards.
        ASSERT_TRUE(t->Transform(orv::IDataArray<Vec<3, double>>(points)));
        for (size_t i = 0; i < points.size(); ++i) {
            const auto& e = expected[i];
            // Both limits are about a millimetre on the ground: 1e-8 degree times 111325 metres is
            // 1.1 mm.
            double tolerance = pair.toLatLon ? 1e-8 : 1e-3;
            EXPECT_NEAR(points[i].x(), e.x, tolerance) << i;
            EXPECT_NEAR(points[i].y(), e.y, tolerance) << i;
        }
    }
}

TEST(SRSTransformTest, ArrayStopsAtTheFirstFailure) {
    auto t = SRSTransform::Create(L"LL84", L"WGS84.PseudoMercator");
    // Latitude 91 at index 4 is the failing point. Those before it are already transformed when
    // the call returns false, while it and those after keep their input, so a caller is left with
    // a mixed array.
    std::vector<Vec<3, double>> points = {{0, 0, 1}, {1, 1, 1},  {2, 2, 1},
                                          {3, 3, 1}, {4, 91, 1}, {5, 5, 1}};
    LogCapture capture;
    EXPECT_FALSE(t->Transform(orv::IDataArray<Vec<3, double>>(points)));
    EXPECT_NE(points[3].x(), 3.0);
    EXPECT_EQ(points[4], (Vec<3, double>(4, 91, 1)));
    EXPECT_EQ(points[5], (Vec<3, double>(5, 5, 1)));
    auto errors = capture.at(log4cplus::ERROR_LOG_LEVEL);
    // One message for the whole array, not one for each point.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, "Coordinate system transform error.");

    std::vector<Vec<2, double>> flat = {{1, 1}, {0, 95}};
    EXPECT_FALSE(t->Transform(orv::IDataArray<Vec<2, double>>(flat)));
    EXPECT_EQ(flat[1], (Vec<2, double>(0, 95)));
    double x = 0, y = 100;
    EXPECT_FALSE(t->Transform(x, y));
    EXPECT_EQ(y, 100.0);
}

TEST(SRSTransformTest, BoxGoesThroughItsCorners) {
    auto t = SRSTransform::Create(L"LL84", L"UTM84-32N");
    orv::BBox<2, double> box(Vec<2, double>(8.0, 47.0), Vec<2, double>(10.0, 49.0));
    // The default box has to start inverted, minimum above maximum, or the first corner would not
    // set both ends.
    orv::BBox<2, double> expected;
    for (double x : {8.0, 10.0})
        for (double y : {47.0, 49.0}) {
            Vec<2, double> c(x, y);
            ASSERT_TRUE(t->Transform(c));
            for (int i = 0; i < 2; ++i) {
                expected.minimum()[i] = std::min(expected.minimum()[i], c[i]);
                expected.maximum()[i] = std::max(expected.maximum()[i], c[i]);
            }
        }
    ASSERT_TRUE(t->Transform(box));
    EXPECT_EQ(box, expected);
    // The edge between two corners bulges past them: it is not sampled.
    Vec<2, double> middle(9.0, 47.0);
    t->Transform(middle);
    EXPECT_LT(middle.y(), box.minimum().y());

    orv::BBox<3, double> box3(Vec<3, double>(8, 47, 0), Vec<3, double>(10, 49, 10));
    ASSERT_TRUE(t->Transform(box3));
    EXPECT_DOUBLE_EQ(box3.minimum().x(), expected.minimum().x());
    EXPECT_DOUBLE_EQ(box3.maximum().z(), 10.0);
}

TEST(SRSTransformTest, BestFittingUtmZone) {
    auto utm = SRSCoordSys::Create(L"UTM84-32N");
    orv::BBox<2, double> local(Vec<2, double>(490000, 5310000), Vec<2, double>(510000, 5330000));
    auto fit = utm->GetBestFittingUTM84Projection(local);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->GetCode(), L"UTM84-32N");

    auto merc = SRSCoordSys::Create(L"WGS84.PseudoMercator");
    // (9.5, 48) in Pseudo-Mercator.
    orv::BBox<2, double> m(Vec<2, double>(1057535.0, 6106855.0),
                           Vec<2, double>(1057535.0, 6106855.0));
    // A box of a single point is valid input.
    EXPECT_EQ(merc->GetBestFittingUTM84Projection(m)->GetCode(), L"UTM84-32N");

    auto ll = SRSCoordSys::Create(L"LL84");
    // The centre of the box decides: (lon + 180) / 6, rounded down, plus 1. So -180 gives zone 1,
    // -174 gives 2 though its box spans two zones, and 180 would give 61 but is held at 60.
    // Latitude 0 counts as south.
    struct Case {
        double lon, lat;
        const wchar_t* code;
    } cases[] = {
        {9.5, 48, L"UTM84-32N"},   {-180, 10, L"UTM84-1N"}, {-174, 10, L"UTM84-2N"},
        {179.9, 10, L"UTM84-60N"}, {180, 10, L"UTM84-60N"}, {9.5, 0, L"UTM84-32S"},
        {9.5, -0.1, L"UTM84-32S"}, {-0.1, 1, L"UTM84-30N"},
    };
    for (const auto& c : cases) {
        orv::BBox<2, double> b(Vec<2, double>(c.lon - 0.05, c.lat - 0.05),
                               Vec<2, double>(c.lon + 0.05, c.lat + 0.05));
        auto zone = ll->GetBestFittingUTM84Projection(b);
        ASSERT_TRUE(zone) << c.lon;
        EXPECT_EQ(zone->GetCode(), c.code) << c.lon << " " << c.lat;
    }
    // Arbitrary systems have no position on the earth: the zone of (0, 0).
    auto xy = SRSCoordSys::Create(L"XY-M");
    // Longitude 0 gives 180 / 6 + 1 = 31, and latitude 0 gives S.
    EXPECT_EQ(xy->GetBestFittingUTM84Projection(local)->GetCode(), L"UTM84-31S");
}

TEST(SRSTransformTest, CanTransform) {
    auto ll = SRSCoordSys::Create(L"LL84");
    auto utm = SRSCoordSys::Create(L"UTM84-32N");
    auto xy = SRSCoordSys::Create(L"XY-M");
    EXPECT_TRUE(orv::SRSUtils::CanTransform(ll, utm));
    // True for a system and itself, although SRSTransform::Create gives null for that pair: a null
    // transform alone does not tell that points cannot be converted.
    EXPECT_TRUE(orv::SRSUtils::CanTransform(ll, ll));
    EXPECT_FALSE(orv::SRSUtils::CanTransform(ll, nullptr));
    EXPECT_FALSE(orv::SRSUtils::CanTransform(nullptr, ll));
    EXPECT_FALSE(orv::SRSUtils::CanTransform(xy, ll));
    EXPECT_TRUE(orv::SRSUtils::CanTransform(xy, SRSCoordSys::Create(L"XY-FT")));
}

TEST(SRSTransformTest, EightThreadsCreateAndUseTransforms) {
    std::vector<int> failures(8, 0);
    svtest::OnThreads(8, [&failures](int t) {
        for (int round = 0; round < 10; ++round) {
            // Threads start 11 zones apart and move by 3 each round; thread 7 in round 9 has 104 %
            // 60 = 44, so zone 45. The longitude is the middle of the zone, here 87, well away
            // from a border where the neighbour could be chosen.
            int zone = 1 + (t * 11 + round * 3) % 60;
            double lon = -180.0 + 6.0 * zone - 3.0;
            // Both texts name one cached object, so the threads meet on it by two keys.
            auto ll = SRSCoordSys::Create(round % 2 ? L"4326" : L"LL84");
            auto fit = ll->GetBestFittingUTM84Projection(
                orv::BBox<2, double>(Vec<2, double>(lon, 40), Vec<2, double>(lon, 40)));
            if (!fit || fit->GetCode() != L"UTM84-" + std::to_wstring(zone) + L"N") {
                ++failures[t];
                continue;
            }
            auto there = SRSTransform::Create(ll, fit);
            auto back = SRSTransform::Create(fit, ll);
            // One degree off the middle stays inside the zone, which reaches 3 degrees to each
            // side. The height must return exactly, since its factor is 1 both ways.
            Vec<3, double> p(lon + 1.0, 40.0, 5.0);
            if (!there || !back || !there->Transform(p) || !back->Transform(p) ||
                std::fabs(p.x() - (lon + 1.0)) > 1e-9 || std::fabs(p.y() - 40.0) > 1e-9 ||
                p.z() != 5.0)
                ++failures[t];
        }
    });
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}

TEST(SRSTransformTest, FailureToMakeATransformIsLogged) {
    auto mars = SRSCoordSys::Create(L"ESRI:104905");
    ASSERT_TRUE(mars);
    // Started once the source system exists, so the one error counted below belongs to the
    // transform. The system itself can be created; only the step from it to LL84 fails.
    LogCapture capture;
    EXPECT_FALSE(SRSTransform::Create(mars, SRSCoordSys::Create(L"LL84")));
    auto errors = capture.at(log4cplus::ERROR_LOG_LEVEL);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message.rfind("Failed to create transformation from ESRI:104905 to LL84. "
                                      "Message: ",
                                      0),
              0u);
    // CanTransform has to agree with the failed creation, even though neither system is null or
    // arbitrary. It runs after the errors were read, so it cannot disturb their count.
    EXPECT_FALSE(orv::SRSUtils::CanTransform(mars, SRSCoordSys::Create(L"LL84")));
}

} // namespace srs_transform_test
