/*
 * Checks csmap coordinate transforms for accuracy, refusals and use across threads. Accuracy is
 * judged against cs2cs: the same points go through RunCs2cs and through a transform made by
 * CoordinateSystemFactory, and the answers are compared within a tolerance. Codes or WKT become
 * systems, GetTransform joins two of them, the warning switches are set, and Transform overwrites
 * x and y in place. Tests that run many threads at once count failures in one slot per thread and
 * check the counts afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "csmap/CoordinateSystemFactory.h"
#include "csmap/Exception.h"
#include "svtest/Cs2cs.h"
#include "svtest/Threads.h"

namespace coordinate_system_transform_test {

using namespace csmap;

namespace {

using Point = svtest::XY;
using svtest::RunCs2cs;

// One row of the table: a source and a target system, each named twice, and the points to send
// through. The factory codes and the EPSG codes must mean the same systems, or the comparison
// would measure the gap between two systems. Points stay x first on both sides; the LatLon flags
// tell RunCs2cs where the authority's order differs.
struct Pair {
    const wchar_t* from;
    const wchar_t* to;
    const char* epsgFrom;
    const char* epsgTo;
    bool fromLatLon; // authority axis order of the source is latitude first
    bool toLatLon;
    bool toMetres;
    std::vector<Point> points; // longitude/latitude or easting/northing
};

std::vector<Pair> Pairs() {
    return {
        {L"LL84",
         L"UTM84-32N",
         "EPSG:4326",
         "EPSG:32632",
         true,
         false,
         true,
         {{9.5, 48}, {6, 0.5}, {12, 70}, {-3, 40}, {9, -10}}},
        {L"UTM84-32N",
         L"LL84",
         "EPSG:32632",
         "EPSG:4326",
         false,
         true,
         false,
         {{500000, 5300000}, {300000, 100}, {700000, 7000000}}},
        {L"LL84",
         L"WGS84.PseudoMercator",
         "EPSG:4326",
         "EPSG:3857",
         true,
         false,
         true,
         {{0, 0}, {13.4, 52.5}, {-122.4, 37.8}, {179.9, -60}}},
        {L"EPSG:4269",
         L"UTM83-19",
         "EPSG:4269",
         "EPSG:26919",
         true,
         false,
         true,
         {{-71.06, 42.36}, {-70.5, 41.9}}},
        {L"EPSG:4326",
         L"EPSG:2056",
         "EPSG:4326",
         "EPSG:2056",
         true,
         false,
         true,
         {{7.44, 46.95}, {8.54, 47.37}, {6.14, 46.2}}},
        {L"EPSG:2263",
         L"UTM84-18N",
         "EPSG:2263",
         "EPSG:32618",
         false,
         false,
         true,
         {{987000, 210000}, {1000000, 250000}}},
        {L"LL84",
         L"EPSG:27700",
         "EPSG:4326",
         "EPSG:27700",
         true,
         false,
         true,
         {{-0.1276, 51.5072}, {-3.19, 55.95}}},
    };
}

} // namespace

TEST(CoordinateSystemTransformTest, AgreesWithCs2cs) {
    CoordinateSystemFactory factory;
    for (const auto& pair : Pairs()) {
        SCOPED_TRACE(std::string(pair.epsgFrom) + " -> " + pair.epsgTo);
        const std::vector<Point> expected =
            RunCs2cs(pair.epsgFrom, pair.epsgTo, pair.points, pair.fromLatLon, pair.toLatLon);
        // A short answer must stop the test here, because expected[i] is indexed by the point
        // count below.
        ASSERT_EQ(expected.size(), pair.points.size()) << "cs2cs did not answer";
        auto transform = factory.GetTransform(*factory.CreateFromCode(pair.from),
                                              *factory.CreateFromCode(pair.to));
        ASSERT_TRUE(transform);
        // Some points lie far outside the usual zone: longitude -3 is 12 degrees west of the
        // central meridian of zone 32, which is 9. Without the switches Transform could throw
        // instead of giving numbers to compare.
        transform->IgnoreDatumShiftWarning(true);
        transform->IgnoreOutsideDomainWarning(true);
        for (size_t i = 0; i < pair.points.size(); ++i) {
            const Point& e = expected[i];
            double x = pair.points[i].x, y = pair.points[i].y;
            transform->Transform(x, y);
            // 1 mm, or its equivalent in degrees.
            double tolerance = pair.toMetres ? 1e-3 : 1e-8;
            // One degree of latitude is about 111 km, so 1e-8 degree is about 1.1 mm.
            EXPECT_NEAR(x, e.x, tolerance) << "point " << i;
            EXPECT_NEAR(y, e.y, tolerance) << "point " << i;
        }
    }
}

TEST(CoordinateSystemTransformTest, ArbitrarySystemsScaleOnlyAndNeverMeetEarthSystems) {
    CoordinateSystemFactory factory;
    auto ft = factory.CreateFromCode(L"XY-FT");
    auto m = factory.CreateFromCode(L"XY-M");
    auto t = factory.GetTransform(*ft, *m);
    ASSERT_TRUE(t);
    // The US survey foot is 1200/3937 m, so 1 ft gives 0.3048006 m and -3937 ft gives -1200 m.
    double x = 1.0, y = -3937.0;
    t->Transform(x, y);
    EXPECT_DOUBLE_EQ(x, 0.3048006096012192);
    EXPECT_NEAR(y, -1200.0, 1e-9);
    // Between an arbitrary and an earth system GetTransform returns a null pointer instead of
    // throwing, so the result must be tested before use.
    EXPECT_FALSE(factory.GetTransform(*m, *factory.CreateFromCode(L"LL84")));
    EXPECT_FALSE(factory.GetTransform(*factory.CreateFromCode(L"UTM84-32N"), *m));
}

TEST(CoordinateSystemTransformTest, FailuresAndWarningSwitches) {
    CoordinateSystemFactory factory;
    auto ll = factory.CreateFromCode(L"LL84");
    auto utm = factory.CreateFromCode(L"UTM84-32N");
    auto t = factory.GetTransform(*utm, *ll);
    // Outside the zone: an error until the switch says to ignore it.
    double x = 1500000.0, y = 5000000.0;
    // With a false easting of 500000, this x lies 1000 km east of the central meridian. It has to
    // be tried before the switch is turned on, and the failed call must leave x as it was.
    EXPECT_THROW(t->Transform(x, y), Exception);
    EXPECT_EQ(x, 1500000.0);
    t->IgnoreOutsideDomainWarning(true);
    EXPECT_NO_THROW(t->Transform(x, y));
    // No finite answer is an error, whatever the switches.
    auto merc = factory.GetTransform(*ll, *factory.CreateFromCode(L"WGS84.PseudoMercator"));
    merc->IgnoreOutsideDomainWarning(true);
    merc->IgnoreDatumShiftWarning(true);
    x = 0.0, y = 91.0;
    try {
        merc->Transform(x, y);
        FAIL() << "latitude beyond the pole";
    } catch (const Exception& e) {
        EXPECT_EQ(e.GetExceptionMessage(), L"Coordinate system transform error.");
    }
    x = NAN;
    EXPECT_THROW(merc->Transform(x, y), Exception);

    // A datum without any known shift to WGS 84.
    auto bessel = factory.Create(
        L"GEOGCS[\"Unknown\",DATUM[\"Unknown datum\",SPHEROID[\"Bessel 1841\",6377397.155,"
        L"299.1528128]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]");
    // A missing datum shift does not stop the transform from being made: GetTransform succeeds,
    // and Transform throws until the switch is set.
    auto guess = factory.GetTransform(*bessel, *ll);
    ASSERT_TRUE(guess);
    x = 10.0, y = 50.0;
    EXPECT_THROW(guess->Transform(x, y), Exception);
    guess->IgnoreDatumShiftWarning(true);
    EXPECT_NO_THROW(guess->Transform(x, y));
}

TEST(CoordinateSystemTransformTest, ThreadsMakeAndUseSystemsAtOnce) {
    std::vector<int> failures(8, 0);
    svtest::OnThreads(8, [&failures](int i) {
        CoordinateSystemFactory factory;
        for (int round = 0; round < 5; ++round) {
            // Threads get zones of their own: thread 0 takes 1 to 5, thread 1 takes 8 to 12,
            // thread 7 takes 50 to 54. The remainder keeps the result within 1 to 60.
            int zone = 1 + (i * 7 + round) % 60;
            auto utm = factory.CreateFromCode(L"UTM84-" + std::to_wstring(zone) + L"N");
            auto ll = factory.CreateFromCode(L"EPSG:4326");
            auto t = factory.GetTransform(*ll, *utm);
            t->IgnoreOutsideDomainWarning(true);
            t->IgnoreDatumShiftWarning(true);
            // The central meridian of the zone, for example -180 + 192 - 3 = 9 for zone 32. Points
            // on it have easting 500000 whatever their latitude, so no cs2cs answer is needed.
            double x = -180.0 + 6.0 * zone - 3.0, y = 10.0 + i;
            t->Transform(x, y);
            if (std::fabs(x - 500000.0) > 1e-3)
                ++failures[i];
            if (utm->ToWkt().empty() || !utm->IsSame(*factory.Create(utm->ToWkt())))
                ++failures[i];
        }
    });
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(failures[i], 0) << "thread " << i;
}

// Transforms of one pair share what PROJ found for the first one: made again on many threads
// at once, each is a transform of its own that keeps working after the others are gone.
TEST(CoordinateSystemTransformTest, TransformsOfOnePairMadeAgainOnThreadsStayApart) {
    const std::vector<Point> points = {{330000, 4690000}, {321750, 4681750}};
    const std::vector<Point> expected = RunCs2cs("EPSG:26919", "EPSG:4326", points, false, true);
    ASSERT_EQ(expected.size(), points.size()) << "cs2cs did not answer";
    std::vector<int> failures(6, 0);
    svtest::OnThreads(6, [&](int i) {
        CoordinateSystemFactory factory;
        std::vector<std::shared_ptr<CoordinateSystemTransform>> made;
        for (int round = 0; round < 4; ++round)
            made.push_back(factory.GetTransform(*factory.CreateFromCode(L"UTM83-19"),
                                                *factory.CreateFromCode(L"EPSG:4326")));
        // The first ones go before the last is used.
        made.erase(made.begin(), made.begin() + (i % 4));
        // Threads 0 to 5 have 4, 3, 2, 1, 4 and 3 transforms left, so the last one made is used in
        // each.
        for (const auto& t : made) {
            t->IgnoreDatumShiftWarning(true);
            for (size_t k = 0; k < points.size(); ++k) {
                double x = points[k].x, y = points[k].y;
                t->Transform(x, y);
                if (std::fabs(x - expected[k].x) > 1e-8 || std::fabs(y - expected[k].y) > 1e-8)
                    ++failures[i];
            }
        }
    });
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(failures[i], 0) << "thread " << i;
}

// Each thread is joined before the next starts, so this covers handing a transform over, not
// calling it from two threads at once.
TEST(CoordinateSystemTransformTest, TransformMovesBetweenThreads) {
    CoordinateSystemFactory factory;
    std::shared_ptr<CoordinateSystemTransform> t;
    // Made on a thread that ends before the transform is used.
    std::thread([&] {
        t = factory.GetTransform(*factory.CreateFromCode(L"LL84"),
                                 *factory.CreateFromCode(L"EPSG:27700"));
    }).join();
    ASSERT_TRUE(t);
    t->IgnoreDatumShiftWarning(true);
    t->IgnoreOutsideDomainWarning(true);
    double firstX = 0, firstY = 0;
    for (int i = 0; i < 4; ++i) {
        double x = -0.1276, y = 51.5072;
        std::thread([&] { t->Transform(x, y); }).join();
        // The first round sets the reference; later rounds must match it exactly, with no
        // tolerance.
        if (i == 0) {
            firstX = x;
            firstY = y;
        }
        EXPECT_EQ(x, firstX);
        EXPECT_EQ(y, firstY);
    }
    // Equal answers could still be equally wrong, so the easting is also held to within 2 km of
    // 530000.
    EXPECT_NEAR(firstX, 530000, 2000);
    std::thread([&] { t.reset(); }).join();
}

} // namespace coordinate_system_transform_test
