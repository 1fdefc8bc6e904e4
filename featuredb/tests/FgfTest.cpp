/*
 * Feeds hand-built FGF streams to FgfBoundingBox and SkipFgfGeometry, which have to agree on where
 * a geometry ends. Well-formed streams are checked for the box and for the position after the
 * geometry. Damaged ones, with a wrong segment type, missing bytes, impossible counts or extreme
 * nesting, must throw the same FDO message instead of reading on.
 */
#include "featuredb/Fgf.h"

#include "FgfWriter.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

namespace fgf_test {

namespace {

// The box is ordered min x, min y, max x, max y.
struct BoxCase {
    const char* name;
    FgfWriter fgf;
    double box[4];
};

// The message of the FDO exception the call throws, or "" when none.
template <class F> std::wstring ThrownMessage(F&& f) {
    // FDO throws its exceptions by pointer, so the catch takes a pointer. The message is copied
    // into a string of its own before the exception object can go away. Other exception types pass
    // through and fail the test.
    try {
        f();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        std::wstring message = e->GetExceptionMessage();
        return message;
    }
    return L"";
}

} // namespace

TEST(FgfTest, BoundingBoxOfEveryType) {
    // The integer after the type of a simple geometry tells the ordinates per position: 0 for XY,
    // 1 for XYZ, 2 for XYM, 3 for XYZM; only x and y enter the box. Inner rings count too, hence
    // the 30 in the polygon case. A curve starts with one position, then come segments: 130 holds
    // two positions, 131 a count and its positions. The box spans the stored positions only: the
    // arc through (0,0), (1,7), (2,0) bulges left of x = 0, yet min x stays 0.
    const std::vector<BoxCase> cases = {
        {"point", FgfWriter().Point(3, 4), {3, 4, 3, 4}},
        {"point xyz", FgfWriter().Int(1).Int(1).Pos({3, 4, 100}), {3, 4, 3, 4}},
        {"point xyzm", FgfWriter().Int(1).Int(3).Pos({-3, 4, 100, 200}), {-3, 4, -3, 4}},
        {"line", FgfWriter().Line({{0, 1}, {5, -2}, {2, 8}}), {0, -2, 5, 8}},
        {"line xym",
         FgfWriter().Int(2).Int(2).Int(2).Pos({0, 0, 99}).Pos({1, 1, -99}),
         {0, 0, 1, 1}},
        {"polygon with inner ring",
         FgfWriter()
             .Int(3)
             .Int(0)
             .Int(2)
             .Int(4)
             .Pos({0, 0})
             .Pos({10, 0})
             .Pos({10, 10})
             .Pos({0, 0})
             .Int(4)
             .Pos({2, 2})
             .Pos({3, 2})
             .Pos({3, 30})
             .Pos({2, 2}),
         {0, 0, 10, 30}},
        {"multipoint",
         FgfWriter().Int(4).Int(2).Point(1, 2).Int(1).Int(1).Pos({-1, 5, 7}),
         {-1, 2, 1, 5}},
        {"multi line string",
         FgfWriter().Int(5).Int(2).Line({{0, 0}, {1, 1}}).Line({{4, -4}, {2, 2}}),
         {0, -4, 4, 2}},
        {"multipolygon",
         FgfWriter().Int(6).Int(1).Int(3).Int(0).Int(1).Int(3).Pos({1, 1}).Pos({2, 5}).Pos({1, 1}),
         {1, 1, 2, 5}},
        {"multi geometry of point and line",
         FgfWriter().Int(7).Int(2).Point(0, 0).Line({{2, 2}, {3, 5}}),
         {0, 0, 3, 5}},
        {"curve string with arc and line segment",
         FgfWriter()
             .Int(10)
             .Int(0)
             .Pos({0, 0})
             .Int(2)
             .Int(130)
             .Pos({1, 7})
             .Pos({2, 0})
             .Int(131)
             .Int(2)
             .Pos({3, -1})
             .Pos({4, 0}),
         {0, -1, 4, 7}},
        {"curve polygon",
         FgfWriter()
             .Int(11)
             .Int(1)
             .Int(1)
             .Pos({0, 0, 5})
             .Int(1)
             .Int(130)
             .Pos({-2, 2, 5})
             .Pos({0, 0, 5}),
         {-2, 0, 0, 2}},
        {"multi curve string",
         FgfWriter().Int(12).Int(1).Int(10).Int(0).Pos({1, 1}).Int(1).Int(131).Int(1).Pos({6, 6}),
         {1, 1, 6, 6}},
        {"multi curve polygon",
         FgfWriter()
             .Int(13)
             .Int(1)
             .Int(11)
             .Int(0)
             .Int(1)
             .Pos({1, 1})
             .Int(1)
             .Int(130)
             .Pos({2, 9})
             .Pos({1, 1}),
         {1, 1, 2, 9}},
        {"unknown type", FgfWriter().Int(99).Int(0), {DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX}},
        {"empty line", FgfWriter().Int(2).Int(0).Int(0), {DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects four zeros, so a call that wrote nothing would fail.
        double box[4] = {0, 0, 0, 0};
        fdo::FgfBoundingBox(c.fgf.Data(), c.fgf.Size(), box);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(box[i], c.box[i]) << i;
        // Skipping moves exactly past the geometry (unknown: past the type).
        const unsigned char* end = c.fgf.Data() + c.fgf.Size();
        const unsigned char* after = fdo::SkipFgfGeometry(c.fgf.Data(), end);
        // The unknown stream is 8 bytes long, so the result there lies 4 bytes before the end.
        EXPECT_EQ(after, std::string(c.name) == "unknown type" ? c.fgf.Data() + 4 : end);
    }
}

TEST(FgfTest, NoBytesGiveTheEmptyBox) {
    double box[4];
    // An empty box has its minimum above its maximum, so the first point merged into it sets both.
    fdo::FgfBoundingBox(nullptr, 0, box);
    EXPECT_EQ(box[0], DBL_MAX);
    EXPECT_EQ(box[3], -DBL_MAX);
}

TEST(FgfTest, BadSegmentTypeIsInvalid) {
    FgfWriter fgf;
    // A full position follows the segment type 132, so the type alone is the reason for the
    // refusal, not a stream that is too short.
    fgf.Int(10).Int(0).Pos({0, 0}).Int(1).Int(132).Pos({1, 1});
    double box[4];
    EXPECT_EQ(ThrownMessage([&] { fdo::FgfBoundingBox(fgf.Data(), fgf.Size(), box); }),
              L"Invalid FGF stream!");
    EXPECT_EQ(ThrownMessage([&] { fdo::SkipFgfGeometry(fgf.Data(), fgf.Data() + fgf.Size()); }),
              L"Invalid FGF stream!");
}

TEST(FgfTest, EveryTruncationIsInvalid) {
    const std::vector<FgfWriter> geometries = {
        FgfWriter().Point(3, 4),
        FgfWriter().Line({{0, 1}, {5, -2}}),
        FgfWriter().Int(3).Int(0).Int(1).Int(3).Pos({0, 0}).Pos({1, 0}).Pos({0, 0}),
        FgfWriter().Int(7).Int(2).Point(0, 0).Line({{2, 2}, {3, 5}}),
        FgfWriter().Int(10).Int(0).Pos({0, 0}).Int(1).Int(130).Pos({1, 7}).Pos({2, 0}),
        FgfWriter().Int(13).Int(1).Int(11).Int(0).Int(1).Pos({1, 1}).Int(1).Int(131).Int(1).Pos(
            {2, 9}),
    };
    for (size_t g = 0; g < geometries.size(); ++g) {
        const auto& full = geometries[g].Bytes();
        // Starts at 1 because zero bytes are valid input for FgfBoundingBox and give the empty
        // box. A point has 24 bytes, so it is cut at 1 to 23, within integers and doubles as well
        // as between them.
        for (size_t cut = 1; cut < full.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << "geometry " << g << " cut at " << cut);
            // A copy of exactly `cut` bytes, so that the sanitizer sees any overread.
            std::vector<unsigned char> bytes(full.begin(), full.begin() + cut);
            double box[4];
            EXPECT_EQ(ThrownMessage([&] {
                          fdo::FgfBoundingBox(bytes.data(), static_cast<int>(bytes.size()), box);
                      }),
                      L"Invalid FGF stream!");
            EXPECT_EQ(ThrownMessage(
                          [&] { fdo::SkipFgfGeometry(bytes.data(), bytes.data() + bytes.size()); }),
                      L"Invalid FGF stream!");
        }
    }
}

TEST(FgfTest, HugeCountsAndDeepNestingAreInvalid) {
    FgfWriter hugeLine;
    // As a signed integer this count is -1, and 16 bytes times the count wraps in 32 bits to
    // 4294967280. A length check has to survive both, as only one position follows.
    hugeLine.Int(2).Int(0).Int(0xFFFFFFFFu).Pos({1, 1});
    double box[4];
    EXPECT_EQ(ThrownMessage([&] { fdo::FgfBoundingBox(hugeLine.Data(), hugeLine.Size(), box); }),
              L"Invalid FGF stream!");
    FgfWriter hugeMulti;
    // The largest positive signed count, with a single member behind it.
    hugeMulti.Int(7).Int(0x7FFFFFFF).Point(0, 0);
    EXPECT_EQ(ThrownMessage([&] { fdo::FgfBoundingBox(hugeMulti.Data(), hugeMulti.Size(), box); }),
              L"Invalid FGF stream!");
    FgfWriter nested;
    // The stream is complete, 10000 headers of 8 bytes and a point of 24, so only its depth can
    // make it invalid. A reader that recurses needs a limit, or such input exhausts the stack.
    for (int i = 0; i < 10000; ++i)
        nested.Int(7).Int(1);
    nested.Point(0, 0);
    EXPECT_EQ(ThrownMessage([&] { fdo::FgfBoundingBox(nested.Data(), nested.Size(), box); }),
              L"Invalid FGF stream!");
}

} // namespace fgf_test
