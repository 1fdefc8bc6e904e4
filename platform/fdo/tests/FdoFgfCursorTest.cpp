// The one FGF cursor under the hostile streams every FGF reader of the system has met: each
// case is the reads a reader makes on its bytes, and the read at which the cursor must refuse.
#include "Fdo/FdoFgfCursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace fdo_fgf_cursor_test {

namespace {

std::vector<unsigned char>& operator<<(std::vector<unsigned char>& v, std::uint32_t word) {
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<unsigned char>(word >> (8 * i)));
    return v;
}

std::vector<unsigned char>& operator<<(std::vector<unsigned char>& v, double d) {
    unsigned char b[8];
    std::memcpy(b, &d, 8);
    v.insert(v.end(), b, b + 8);
    return v;
}

std::vector<unsigned char> Bytes(std::initializer_list<std::uint32_t> words) {
    std::vector<unsigned char> v;
    for (std::uint32_t w : words)
        v << w;
    return v;
}

// One read of a reader: a word, a dimensionality, a count of items of at least `arg` bytes, or
// `arg` doubles.
struct Read {
    enum Kind { Int, Dim, Count, Doubles } kind;
    std::size_t arg = 0;
};

struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    std::vector<Read> reads;
    int refusedAt; // the index of the read refused; -1: every read succeeds
};

std::vector<Case> Cases() {
    const double half = 0.5;
    std::vector<unsigned char> point = Bytes({1, 0});
    point << half << half;
    std::vector<Case> cases = {
        {"a whole point", point, {{Read::Int}, {Read::Dim}, {Read::Doubles, 2}}, -1},
        {"no bytes", {}, {{Read::Int}}, 0},
        {"a word cut short", {1, 0, 0}, {{Read::Int}}, 0},
        {"a point cut inside its position",
         std::vector<unsigned char>(point.begin(), point.end() - 1),
         {{Read::Int}, {Read::Dim}, {Read::Doubles, 2}},
         2},
        // A line string claiming more positions than its bytes hold (featuredb, fdoapi, the
        // line buffer): 0x7FFFFFFF, and 0xFFFFFFFF, which is negative as a count.
        {"a huge line count",
         Bytes({2, 0, 0x7FFFFFFF, 0, 0, 0, 0}),
         {{Read::Int}, {Read::Dim}, {Read::Count, 16}},
         2},
        {"a line count of 0xFFFFFFFF",
         Bytes({2, 0, 0xFFFFFFFFu, 0, 0, 0, 0}),
         {{Read::Int}, {Read::Dim}, {Read::Count, 16}},
         2},
        // Multi geometries claiming more parts than bytes (featuredb, fdoapi, the versions'
        // JSON writer).
        {"a huge multi count",
         Bytes({7, 0x7FFFFFFF, 1, 0, 0, 0, 0, 0}),
         {{Read::Int}, {Read::Count, 4}},
         1},
        {"a multi point of 0x10000000 points",
         Bytes({4, 0x10000000}),
         {{Read::Int}, {Read::Count, 8}},
         1},
        {"a negative multi count", Bytes({6, 0xFFFFFFFFu}), {{Read::Int}, {Read::Count, 8}}, 1},
        {"a negative ring count",
         Bytes({3, 0, 0xFFFFFFFFu}),
         {{Read::Int}, {Read::Dim}, {Read::Count, 4}},
         2},
        // Dimensionalities outside XY, XYZ, XYM and XYZM (fdoapi, the SQLite provider, the line
        // buffer, the JSON writer).
        {"dimensionality 9", Bytes({1, 9, 0, 0, 0, 0}), {{Read::Int}, {Read::Dim}}, 1},
        {"dimensionality 7", Bytes({2, 7, 1, 0, 0, 0, 0}), {{Read::Int}, {Read::Dim}}, 1},
        {"dimensionality 4", Bytes({1, 4, 0, 0, 0, 0}), {{Read::Int}, {Read::Dim}}, 1},
        {"dimensionality -1", Bytes({1, 0xFFFFFFFFu, 0, 0, 0, 0}), {{Read::Int}, {Read::Dim}}, 1},
        {"dimensionality XYZM",
         Bytes({1, 3, 0, 0, 0, 0, 0, 0, 0, 0}),
         {{Read::Int}, {Read::Dim}, {Read::Doubles, 4}},
         -1},
        // Counts exactly as large as the bytes allow pass; one more item does not.
        {"a count the bytes just hold",
         Bytes({2, 0, 1, 0, 0, 0, 0}),
         {{Read::Int}, {Read::Dim}, {Read::Count, 16}, {Read::Doubles, 2}},
         -1},
        {"a count one item beyond",
         Bytes({2, 0, 2, 0, 0, 0, 0}),
         {{Read::Int}, {Read::Dim}, {Read::Count, 16}},
         2},
        // Doubles whose byte count would overflow.
        {"doubles beyond any size",
         Bytes({0, 0}),
         {{Read::Doubles, std::numeric_limits<std::size_t>::max() / 4}},
         0},
    };
    return cases;
}

} // namespace

TEST(FdoFgfCursorTest, RefusesEveryHostileReadWhereItStandsAndKeepsItsPlace) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        // A copy of exactly the case's bytes, so that the sanitizer sees any over-read.
        std::vector<unsigned char> bytes(c.bytes);
        FdoFgfCursor in(bytes.empty() ? nullptr : bytes.data(), bytes.size());
        int refused = -1;
        for (std::size_t i = 0; i < c.reads.size() && refused < 0; ++i) {
            const unsigned char* before = in.Position();
            FdoInt32 word = 0;
            std::size_t count = 0;
            std::vector<double> doubles;
            bool ok = false;
            switch (c.reads[i].kind) {
            case Read::Int:
                ok = in.Int(word);
                break;
            case Read::Dim:
                ok = in.Dimensionality(word);
                break;
            case Read::Count:
                ok = in.Count(c.reads[i].arg, count);
                break;
            case Read::Doubles:
                if (c.reads[i].arg <= 4)
                    doubles.resize(c.reads[i].arg);
                ok = in.Doubles(c.reads[i].arg, doubles.empty() ? nullptr : doubles.data());
                break;
            }
            if (!ok) {
                refused = static_cast<int>(i);
                EXPECT_EQ(in.Position(), before);
            }
        }
        EXPECT_EQ(refused, c.refusedAt);
        if (c.refusedAt < 0) {
            EXPECT_EQ(in.Remaining(), 0u);
        }
    }
}

TEST(FdoFgfCursorTest, ReadsWordsDoublesAndCountsInOrder) {
    std::vector<unsigned char> bytes = Bytes({2, 1, 2});
    bytes << 1.5 << -2.0 << 3.0 << 4.25 << 5.0 << 6.0;
    FdoFgfCursor in(bytes.data(), bytes.size());
    FdoInt32 type = 0, dim = 0;
    std::size_t count = 0;
    ASSERT_TRUE(in.Int(type));
    ASSERT_TRUE(in.Dimensionality(dim));
    ASSERT_TRUE(in.Count(8 * static_cast<std::size_t>(FdoFgfCursor::Ordinates(dim)), count));
    EXPECT_EQ(type, 2);
    EXPECT_EQ(dim, 1);
    EXPECT_EQ(count, 2u);
    double first[3];
    ASSERT_TRUE(in.Doubles(3, first));
    EXPECT_EQ(first[0], 1.5);
    EXPECT_EQ(first[1], -2.0);
    EXPECT_EQ(first[2], 3.0);
    double x = 0;
    ASSERT_TRUE(in.Double(x));
    EXPECT_EQ(x, 4.25);
    EXPECT_TRUE(in.Doubles(2));
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_FALSE(in.Int(type));
}

TEST(FdoFgfCursorTest, KnowsOrdinatesMembersAndTheNestingLimit) {
    EXPECT_EQ(FdoFgfCursor::Ordinates(0), 2);
    EXPECT_EQ(FdoFgfCursor::Ordinates(1), 3);
    EXPECT_EQ(FdoFgfCursor::Ordinates(2), 3);
    EXPECT_EQ(FdoFgfCursor::Ordinates(3), 4);
    const std::pair<int, int> members[] = {{4, 1}, {5, 2}, {6, 3}, {12, 10}, {13, 11},
                                           {7, 0}, {1, 0}, {2, 0}, {99, 0}};
    for (const auto& m : members)
        EXPECT_EQ(FdoFgfCursor::MemberType(m.first), m.second) << m.first;
    EXPECT_EQ(FdoFgfCursor::kMaxNesting, 32);
    EXPECT_TRUE(FdoFgfCursor::NestingAllowed(32));
    EXPECT_FALSE(FdoFgfCursor::NestingAllowed(33));
}

} // namespace fdo_fgf_cursor_test
