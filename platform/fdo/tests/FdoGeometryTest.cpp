/*
 * Checks that geometries survive conversion between FDO text, FGF bytes and WKB bytes, and that
 * envelopes, extents and spatial predicates computed from them are right. A shared fixture
 * supplies the factory: a test usually parses text, encodes the result, decodes it again and
 * compares bytes or printed text. The table kGeometries feeds the round trips and the tests that
 * cut streams short, so a new entry there is exercised by all of them. Broken input has to end in
 * an FdoException. A second fixture adds a GEOS context, against which bytes and predicate results
 * are compared.
 */
#include "Fdo/Fdo.h"

#include "ProviderTestSupport.h"

#include <geos_c.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace fdo_geometry_test {

using provider_test::ErrorOf;

namespace {

// Turns wide text into printable narrow text for test messages and comparisons. Characters from
// 128 up become '?', so two texts that differ only there would compare equal; the geometry texts
// used here are plain ASCII.
std::string Narrow(const std::wstring& w) {
    std::string s;
    for (wchar_t c : w)
        s += c < 128 ? static_cast<char>(c) : '?';
    return s;
}

// Copies the content out, so the result can be compared by value and stays usable after the array
// has been released.
std::vector<FdoByte> Bytes(FdoByteArray* a) {
    return std::vector<FdoByte>(a->GetData(), a->GetData() + a->GetCount());
}

// Runs `f`, returns the FdoException message it raised, or "" when none.
template <class F> std::wstring Raised(F f) {
    // Only a thrown FdoException pointer is handled here. Any other exception leaves this function
    // and fails the test that called it.
    try {
        f();
    } catch (FdoException* e) {
        // FDO throws a counted object by pointer. The smart pointer takes over that reference and
        // releases it on return, after the message has been copied into the returned string.
        FdoPtr<FdoException> owned = e;
        return e->GetExceptionMessage();
    }
    // An empty result stands for "nothing raised", so callers compare with L"" or with an exact
    // message.
    return L"";
}

class FdoGeometryTest : public ::testing::Test {
protected:
    // GetInstance hands out a counted reference, which the smart pointer gives back when the
    // fixture is destroyed. It is initialised before the test body runs, so the helpers below can
    // rely on it.
    FdoPtr<FdoFgfGeometryFactory> factory = FdoFgfGeometryFactory::GetInstance();

    // Raises an FdoException when the text cannot be parsed. Tests of bad text therefore wrap the
    // call in Raised, while the others let the exception fail the test.
    FdoPtr<FdoIGeometry> Wkt(const wchar_t* text) { return factory->CreateGeometry(text); }
    // Parses the text and returns its FGF encoding as plain bytes, the form in which two
    // geometries are compared for exact equality.
    std::vector<FdoByte> Fgf(const wchar_t* text) {
        FdoPtr<FdoIGeometry> g = Wkt(text);
        FdoPtr<FdoByteArray> a = factory->GetFgf(g);
        return Bytes(a);
    }
};

// Every geometry type in its canonical FDO text; exact and awkward ordinates.
const wchar_t* const kGeometries[] = {
    L"POINT (1 2)",
    L"POINT XYZ (10 11 12)",
    L"POINT XYM (1 2 4)",
    L"POINT XYZM (1 2 3 4)",
    L"POINT (0.1 -123456.789)",
    L"POINT (1e-300 1.7976931348623157e+308)",
    L"LINESTRING (0 0, 1 1, 2 0.5)",
    L"LINESTRING XYZ (0 0 1, 1 1 2)",
    L"LINESTRING XYM (0 0 1, 1 1 2)",
    L"POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 3 2, 3 3, 2 2))",
    L"POLYGON XYZ ((0 0 5, 10 0 5, 10 10 6, 0 0 5))",
    L"POLYGON XYZM ((0 0 5 1, 10 0 5 2, 10 10 6 3, 0 0 5 1))",
    L"MULTIPOINT (1 2, 3 4)",
    L"MULTIPOINT XYZ (1 2 3, 4 5 6)",
    L"MULTIPOINT EMPTY",
    L"MULTILINESTRING ((0 0, 1 1), (2 2, 3 3, 4 5))",
    L"MULTILINESTRING XYZ ((0 0 0, 1 1 1))",
    L"MULTILINESTRING EMPTY",
    L"MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((5 5, 6 5, 6 6, 5 5), (5.2 5.1, 5.8 5.1, 5.8 5.5, "
    L"5.2 5.1)))",
    L"MULTIPOLYGON XYZ (((0 0 1, 1 0 1, 1 1 1, 0 0 1)))",
    L"MULTIPOLYGON EMPTY",
    L"GEOMETRYCOLLECTION (POINT (1 2), LINESTRING XYZ (0 0 0, 1 1 1), POLYGON ((0 0, 1 0, 1 1, 0 "
    L"0)))",
    L"GEOMETRYCOLLECTION EMPTY",
    L"CURVESTRING (0 0 (CIRCULARARCSEGMENT (1 1, 2 0), LINESTRINGSEGMENT (3 0, 4 0)))",
    L"CURVESTRING XYZ (0 0 0 (CIRCULARARCSEGMENT (1 1 1, 2 0 2), CIRCULARARCSEGMENT (3 -1 3, 4 0 "
    L"4)))",
    L"CURVESTRING (0 0 (LINESTRINGSEGMENT (1 0), LINESTRINGSEGMENT (2 0)))",
    L"CURVEPOLYGON ((0 0 (CIRCULARARCSEGMENT (1 1, 2 0), LINESTRINGSEGMENT (0 0))), (0.5 0.2 "
    L"(LINESTRINGSEGMENT (1.5 0.2, 1 0.5, 0.5 0.2))))",
    L"MULTICURVESTRING ((0 0 (CIRCULARARCSEGMENT (1 1, 2 0))), (5 5 (LINESTRINGSEGMENT (6 6))))",
    L"MULTICURVESTRING EMPTY",
    L"MULTICURVEPOLYGON (((0 0 (CIRCULARARCSEGMENT (1 1, 2 0), LINESTRINGSEGMENT (0 0)))), ((10 "
    L"10 (LINESTRINGSEGMENT (11 10, 11 11, 10 10)))))",
    L"MULTICURVEPOLYGON EMPTY",
};

TEST_F(FdoGeometryTest, WktRoundTripsInFdoForm) {
    // Entries of the table have to be spelled exactly as GetText prints them, down to spaces and
    // number format, because the printed text is compared with the entry itself.
    for (const wchar_t* text : kGeometries) {
        SCOPED_TRACE(Narrow(text));
        FdoPtr<FdoIGeometry> g = Wkt(text);
        EXPECT_EQ(Narrow(g->GetText()), Narrow(text));
        FdoPtr<FdoIGeometry> again = Wkt(g->GetText());
        // The right side has been parsed and printed twice. Equal FGF bytes show that no ordinate
        // lost precision on the way, which matters for values such as 0.1 or
        // 1.7976931348623157e+308.
        EXPECT_EQ(Fgf(text), Fgf(again->GetText()));
    }
}

TEST_F(FdoGeometryTest, OgcAndAlternativeSpellingsAreAccepted) {
    const struct {
        // Spelling given to the parser: other letter case, OGC dimension words, extra brackets or
        // loose spacing.
        const wchar_t* in;
        // Canonical text that GetText has to print for it.
        const wchar_t* out;
    } cases[] = {
        {L"point z (1 2 3)", L"POINT XYZ (1 2 3)"},
        {L"POINT M (1 2 3)", L"POINT XYM (1 2 3)"},
        {L"POINT ZM (1 2 3 4)", L"POINT XYZM (1 2 3 4)"},
        {L"POINT XY (1 2)", L"POINT (1 2)"},
        {L"MULTIPOINT ((1 2), (3 4))", L"MULTIPOINT (1 2, 3 4)"},
        {L"MULTIPOINT ()", L"MULTIPOINT EMPTY"},
        {L"CURVESTRING (0 0 (ARC (1 1, 2 0)))",
         L"CURVESTRING (0 0 (CIRCULARARCSEGMENT (1 1, 2 0)))"},
        {L"  LINESTRING(0 0,1 1)  ", L"LINESTRING (0 0, 1 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.in));
        FdoPtr<FdoIGeometry> g = Wkt(c.in);
        EXPECT_EQ(Narrow(g->GetText()), Narrow(c.out));
    }
    // Each of these has to raise, but the wording is left open. The list covers missing brackets,
    // too few ordinates for the dimensionality, trailing text, unknown type or segment names and
    // ordinates that are not numbers.
    for (const wchar_t* bad :
         {L"", L"POINT", L"POINT ()", L"POINT (1)", L"POINT (1 2", L"POINT (1 2) x",
          L"CIRCLE (1 2)", L"LINESTRING (0 0, 1)", L"CURVESTRING (0 0 (BEZIER (1 1)))",
          L"POINT (1 2,)", L"POINT XYZ (1 2)", L"POINT (a b)"}) {
        SCOPED_TRACE(Narrow(bad));
        EXPECT_NE(Raised([&] { Wkt(bad); }), L"");
    }
    // 10000 opened collections with no closing bracket. The parser has to answer with an exception
    // instead of using up the stack by recursion. As the text is incomplete anyway, an exception
    // is right at whatever depth it stops.
    std::wstring deep;
    for (int i = 0; i < 10000; ++i)
        deep += L"GEOMETRYCOLLECTION (";
    EXPECT_NE(Raised([&] { Wkt(deep.c_str()); }), L"");
}

// Crosses between the encodings in both directions. FGF is rebuilt from a geometry read from WKB,
// and WKB from one read from FGF, so a loss in either reader or writer shows up as a byte
// difference.
TEST_F(FdoGeometryTest, FgfAndWkbRoundTripExactly) {
    for (const wchar_t* text : kGeometries) {
        SCOPED_TRACE(Narrow(text));
        FdoPtr<FdoIGeometry> g = Wkt(text);
        FdoPtr<FdoByteArray> fgf = factory->GetFgf(g);
        FdoPtr<FdoByteArray> wkb = factory->GetWkb(g);
        FdoPtr<FdoIGeometry> fromWkb = factory->CreateGeometryFromWkb(wkb);
        FdoPtr<FdoByteArray> fgf2 = factory->GetFgf(fromWkb);
        EXPECT_EQ(Bytes(fgf), Bytes(fgf2));
        FdoPtr<FdoIGeometry> fromFgf = factory->CreateGeometryFromFgf(fgf);
        FdoPtr<FdoByteArray> wkb2 = factory->GetWkb(fromFgf);
        EXPECT_EQ(Bytes(wkb), Bytes(wkb2));
        // Equal bytes alone could hide a fault shared by reader and writer, so the text is
        // compared with the table entry as well.
        EXPECT_EQ(Narrow(fromWkb->GetText()), Narrow(text));
    }
}

TEST_F(FdoGeometryTest, SizesOfTheEncodings) {
    struct {
        const wchar_t* text;
        // Expected lengths in bytes. An XY point in FGF takes 4 for the type, 4 for the
        // dimensionality and 16 for two doubles, 24 in all. WKB has 1 for the byte order and 4 for
        // the type, which gives 21. The polygon adds a ring count and a position count of 4 each
        // and five positions of 16: 8 + 8 + 80 = 96, against 5 + 8 + 80 = 93.
        int fgf, wkb;
    } cases[] = {{L"POINT (1 2)", 24, 21},      {L"POINT XYZ (1 2 3)", 32, 29},
                 {L"MULTIPOINT EMPTY", 8, 9},   {L"GEOMETRYCOLLECTION EMPTY", 8, 9},
                 {L"MULTIPOLYGON EMPTY", 8, 9}, {L"POLYGON ((0 0, 2 0, 2 1, 0 1, 0 0))", 96, 93}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        FdoPtr<FdoIGeometry> g = Wkt(c.text);
        FdoPtr<FdoByteArray> fgf = factory->GetFgf(g);
        FdoPtr<FdoByteArray> wkb = factory->GetWkb(g);
        EXPECT_EQ(fgf->GetCount(), c.fgf);
        EXPECT_EQ(wkb->GetCount(), c.wkb);
    }
}

// Appends a 32-bit value with its lowest byte first, whatever the host's byte order: 0x80000006
// becomes 06 00 00 80. A negative argument wraps, so -1 is written as four bytes of 0xFF.
void Put32(std::vector<FdoByte>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<FdoByte>(x >> (8 * i)));
}

// Appends the eight bytes of a double as they lie in memory. They fit the little-endian integers
// written by Put32 on a little-endian host.
void PutD(std::vector<FdoByte>& v, double d) {
    FdoByte b[8];
    std::memcpy(b, &d, 8);
    v.insert(v.end(), b, b + 8);
}

TEST_F(FdoGeometryTest, LegacyZFlagOfOgrWkb) {
    // A 2.5D multipolygon as OGR exports it: bit 31 on the container and the part.
    std::vector<FdoByte> wkb = {1};
    // The low bits hold the ordinary WKB code, here 6 for a multi polygon and 3 for its part
    // below, with the Z flag on top.
    Put32(wkb, 0x80000006u);
    Put32(wkb, 1);
    wkb.push_back(1);
    Put32(wkb, 0x80000003u);
    Put32(wkb, 1);
    // One ring of four positions. With Z that makes twelve doubles, listed as x, y, z in turn.
    Put32(wkb, 4);
    for (double d : {0., 0., 7., 1., 0., 7., 1., 1., 8., 0., 0., 7.})
        PutD(wkb, d);
    FdoPtr<FdoIGeometry> g =
        factory->CreateGeometryFromWkb(wkb.data(), static_cast<FdoInt32>(wkb.size()));
    EXPECT_EQ(g->GetDerivedType(), FdoGeometryType_MultiPolygon);
    EXPECT_EQ(Narrow(g->GetText()), "MULTIPOLYGON XYZ (((0 0 7, 1 0 7, 1 1 8, 0 0 7)))");
    FdoPtr<FdoByteArray> fgf = factory->GetFgf(g);
    // Type 6, part count 1, part type 3 with dimensionality 1.
    int32_t head[4];
    // The four leading integers are copied out, since a byte array need not be aligned for
    // int32_t. The container has no dimensionality of its own: after its type and part count the
    // first part begins at once.
    std::memcpy(head, fgf->GetData(), 16);
    EXPECT_EQ(head[0], 6);
    EXPECT_EQ(head[1], 1);
    EXPECT_EQ(head[2], 3);
    EXPECT_EQ(head[3], 1);
    FdoPtr<FdoByteArray> back = factory->GetWkb(g);
    // Writing has to restore the input exactly, so the Z flag goes out as bit 31 on both the
    // container and its part, and not as an ISO code.
    EXPECT_EQ(Bytes(back), wkb);

    // Big-endian and ISO-coded input read the same.
    std::vector<FdoByte> be = {0, 0, 0, 0x03, 0xE9}; // POINT Z, ISO code 1001
    for (double d : {1., 2., 3.}) {
        FdoByte b[8];
        std::memcpy(b, &d, 8);
        // Appends the bytes from last to first, which on a little-endian host gives the big-endian
        // form announced by the leading 0 byte.
        for (int i = 7; i >= 0; --i)
            be.push_back(b[i]);
    }
    FdoPtr<FdoIGeometry> p =
        factory->CreateGeometryFromWkb(be.data(), static_cast<FdoInt32>(be.size()));
    EXPECT_EQ(Narrow(p->GetText()), "POINT XYZ (1 2 3)");
}

TEST_F(FdoGeometryTest, TruncatedOrInconsistentBlobsAreRejected) {
    for (const wchar_t* text : kGeometries) {
        SCOPED_TRACE(Narrow(text));
        FdoPtr<FdoIGeometry> g = Wkt(text);
        FdoPtr<FdoByteArray> fgfArray = factory->GetFgf(g);
        FdoPtr<FdoByteArray> wkbArray = factory->GetWkb(g);
        std::vector<FdoByte> fgf = Bytes(fgfArray), wkb = Bytes(wkbArray);
        // Tries every proper prefix, starting with the empty one. The full length is left out
        // because it is a valid stream.
        for (size_t n = 0; n < fgf.size(); ++n) {
            // A copy of exactly n bytes, so that the sanitizer sees any over-read.
            std::vector<FdoByte> cut(fgf.begin(), fgf.begin() + static_cast<long>(n));
            EXPECT_EQ(Raised([&] {
                          FdoPtr<FdoIGeometry> x =
                              factory->CreateGeometryFromFgf(cut.data(), static_cast<FdoInt32>(n));
                      }),
                      L"Invalid FGF stream!")
                << n;
        }
        for (size_t n = 0; n < wkb.size(); ++n) {
            std::vector<FdoByte> cut(wkb.begin(), wkb.begin() + static_cast<long>(n));
            // Any message will do for these prefixes. TruncatedOrBrokenWkbRaisesTheOneStreamError
            // pins down the exact text for chosen streams.
            EXPECT_NE(Raised([&] {
                          FdoPtr<FdoIGeometry> x =
                              factory->CreateGeometryFromWkb(cut.data(), static_cast<FdoInt32>(n));
                      }),
                      L"")
                << n;
        }
        // Any single byte changed: a geometry or an exception, never a crash.
        for (size_t i = 0; i < fgf.size(); ++i) {
            // As the top byte of an integer 0xFF makes it negative and 0x7F makes it huge. 0x83 is
            // 131, the code of a line string segment in FGF, as the stream in FoundByFuzzing
            // shows.
            for (FdoByte b : {FdoByte(0xFF), FdoByte(0x7F), FdoByte(0x00), FdoByte(0x83)}) {
                std::vector<FdoByte> bad = fgf;
                bad[i] = b;
                // The message is dropped on purpose, since a changed ordinate still gives a valid
                // geometry. GetText then walks whatever was accepted, so damage that got past
                // creation is read too.
                Raised([&] {
                    FdoPtr<FdoIGeometry> x = factory->CreateGeometryFromFgf(
                        bad.data(), static_cast<FdoInt32>(bad.size()));
                    x->GetText();
                });
            }
        }
    }
    // Counts far beyond the blob, unknown types, a bad segment type, a bad
    // dimensionality, a multi point holding a line.
    std::vector<std::vector<FdoByte>> blobs;
    std::vector<FdoByte> b;
    // Commas chain the steps from left to right. push_back stores a copy, so clearing b afterwards
    // leaves the stored stream as it was and readies b for the next one. This one is a line string
    // that claims 0x7FFFFFFF positions and holds none.
    Put32(b, 2), Put32(b, 0), Put32(b, 0x7FFFFFFF), blobs.push_back(b), b.clear();
    Put32(b, 4), Put32(b, 0x10000000), blobs.push_back(b), b.clear();
    Put32(b, 99), Put32(b, 0), blobs.push_back(b), b.clear();
    // Dimensionality is built from the Z and M bits, so 9 has a bit outside that range. Enough
    // ordinates for an XY point follow, which leaves the dimensionality as the reason to refuse.
    Put32(b, 1), Put32(b, 9), PutD(b, 1), PutD(b, 2), blobs.push_back(b), b.clear();
    // A curve string with start position (0, 0) and one segment, whose type 132 is not known.
    Put32(b, 10), Put32(b, 0), PutD(b, 0), PutD(b, 0), Put32(b, 1), Put32(b, 132),
        blobs.push_back(b);
    b.clear();
    // A multi point of one member, and that member is a line string without positions. Its bytes
    // are complete, so the member's type has to be checked to catch it.
    Put32(b, 4), Put32(b, 1), Put32(b, 2), Put32(b, 0), Put32(b, 0), blobs.push_back(b), b.clear();
    // A polygon with -1 rings. A count must be tested for being negative before it is used as a
    // size or loop bound.
    Put32(b, 3), Put32(b, 0), Put32(b, -1), blobs.push_back(b), b.clear();
    for (const auto& blob : blobs)
        EXPECT_EQ(Raised([&] {
                      FdoPtr<FdoIGeometry> x = factory->CreateGeometryFromFgf(
                          blob.data(), static_cast<FdoInt32>(blob.size()));
                  }),
                  L"Invalid FGF stream!");
    // Multi geometries nested without end.
    std::vector<FdoByte> nested;
    // Each round adds a type 7 collection with one member, 800000 bytes in total. The length and
    // every count look plausible, so only a limit on depth keeps a recursive reader off the end of
    // the stack.
    for (int i = 0; i < 100000; ++i)
        Put32(nested, 7), Put32(nested, 1);
    EXPECT_EQ(Raised([&] {
                  factory->CreateGeometryFromFgf(nested.data(),
                                                 static_cast<FdoInt32>(nested.size()));
              }),
              L"Invalid FGF stream!");
    // A null pointer with length 0 counts as an empty stream and gives the same error as one cut
    // short.
    EXPECT_EQ(Raised([&] { factory->CreateGeometryFromFgf(nullptr, 0); }), L"Invalid FGF stream!");
}

TEST_F(FdoGeometryTest, TruncatedOrBrokenWkbRaisesTheOneStreamError) {
    // Truncated and inconsistent WKB fails with the same text as FGF does.
    const std::vector<std::vector<FdoByte>> blobs = {
        {1},                                     // byte order only
        {1, 1, 0, 0},                            // type cut short
        {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, // point with half an ordinate
        {1, 2, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}, // line string of 5 points without them
        {1, 99, 0, 0, 0, 0, 0, 0, 0},            // unknown type
        {7, 1, 0, 0, 0},                         // no byte order
        {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, // big-endian point cut short
        {1, 4, 0, 0, 0, 2, 0, 0, 0, 1, 1, 0, 0}, // multi point, second part missing
    };
    // The third stream shows the arithmetic: it has 13 bytes, 5 of header and 8 for one ordinate,
    // where an XY point needs 21. The length is printed on failure to tell the streams apart.
    for (const auto& blob : blobs)
        EXPECT_EQ(Raised([&] {
                      FdoPtr<FdoIGeometry> x = factory->CreateGeometryFromWkb(
                          blob.data(), static_cast<FdoInt32>(blob.size()));
                  }),
                  L"Invalid FGF stream!")
            << blob.size() << " bytes";
    EXPECT_EQ(Raised([&] { factory->CreateGeometryFromWkb(nullptr, 0); }), L"Invalid FGF stream!");
    // The typed null pointer selects the overload that takes an FdoByteArray, which has to raise
    // the same error as null bytes do.
    FdoByteArray* none = nullptr;
    EXPECT_EQ(Raised([&] { factory->CreateGeometryFromWkb(none); }), L"Invalid FGF stream!");
}

TEST_F(FdoGeometryTest, PointMembers) {
    FdoPtr<FdoIGeometry> g = Wkt(L"POINT XYZM (1 2 3 4)");
    // The cast result is borrowed from g and carries no reference of its own, so g has to outlive
    // p.
    auto* p = dynamic_cast<FdoIPoint*>(g.p);
    ASSERT_NE(p, nullptr);
    double x, y, z, m;
    FdoInt32 dim;
    p->GetPositionByMembers(&x, &y, &z, &m, &dim);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(z, 3);
    EXPECT_EQ(m, 4);
    // Dimensionality is a set of bits on top of XY, so XYZM reports both flags.
    EXPECT_EQ(dim, FdoDimensionality_Z | FdoDimensionality_M);

    FdoPtr<FdoIGeometry> xym = Wkt(L"POINT XYM (1 2 5)");
    static_cast<FdoIPoint*>(dynamic_cast<FdoIPoint*>(xym.p))
        ->GetPositionByMembers(&x, &y, &z, &m, &dim);
    // A missing ordinate is reported as NaN. z still held 3 from the call above, so this also
    // shows that the output is overwritten. NaN is unequal to itself, hence isnan instead of a
    // comparison.
    EXPECT_TRUE(std::isnan(z));
    EXPECT_EQ(m, 5);
    EXPECT_EQ(dim, FdoDimensionality_M);

    // Only points offer the point interface.
    FdoPtr<FdoIGeometry> line = Wkt(L"LINESTRING (0 0, 1 1)");
    EXPECT_EQ(dynamic_cast<FdoIPoint*>(line.p), nullptr);
    FdoPtr<FdoByteArray> pointWkb = factory->GetWkb(g);
    FdoPtr<FdoIGeometry> fromWkb = factory->CreateGeometryFromWkb(pointWkb);
    // A point read from WKB has to offer the same interface as one parsed from text.
    EXPECT_NE(dynamic_cast<FdoIPoint*>(fromWkb.p), nullptr);

    // Ordinates are given in the order x, y, and the dimensionality passed along tells how many
    // belong to the position.
    const double ords[] = {7, 8};
    FdoPtr<FdoIPoint> made = factory->CreatePoint(FdoDimensionality_XY, ords);
    EXPECT_STREQ(made->GetText(), L"POINT (7 8)");
}

TEST_F(FdoGeometryTest, EnvelopesIncludeTheBulgeOfArcs) {
    // Circle of radius 5 about the origin: from (3,-4) through (-3,4) to
    // (-4,-3) counter-clockwise passes the extremes at 0, 90 and 180 degrees.
    struct {
        const wchar_t* text;
        // Expected box, to be met by the envelope of the geometry and by both forms of GetExtents.
        double minx, miny, maxx, maxy;
    } cases[] = {
        {L"CURVESTRING (3 -4 (CIRCULARARCSEGMENT (-3 4, -4 -3)))", -5, -4, 5, 5},
        {L"CURVESTRING (-4 -3 (CIRCULARARCSEGMENT (-3 4, 3 -4)))", -5, -4, 5, 5},
        // The short way round, clockwise over the top.
        {L"CURVESTRING (-3 4 (CIRCULARARCSEGMENT (0 5, 3 4)))", -3, 4, 3, 5},
        // Start equals end: the whole circle with the mid point opposite.
        {L"CURVESTRING (5 0 (CIRCULARARCSEGMENT (-5 0, 5 0)))", -5, -5, 5, 5},
        // Collinear points: a straight segment.
        {L"CURVESTRING (0 0 (CIRCULARARCSEGMENT (1 1, 2 2)))", 0, 0, 2, 2},
        {L"CURVEPOLYGON ((3 -4 (CIRCULARARCSEGMENT (-3 4, -4 -3), LINESTRINGSEGMENT (3 -4))))", -5,
         -4, 5, 5},
        {L"MULTICURVEPOLYGON (((3 -4 (CIRCULARARCSEGMENT (-3 4, -4 -3), LINESTRINGSEGMENT (3 "
         L"-4)))))",
         -5, -4, 5, 5},
        {L"LINESTRING (1 2, -3 7)", -3, 2, 1, 7},
        {L"GEOMETRYCOLLECTION (POINT (1 2), POINT (-1 -2))", -1, -2, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        FdoPtr<FdoIGeometry> g = Wkt(c.text);
        FdoPtr<FdoIEnvelope> e = g->GetEnvelope();
        EXPECT_FALSE(e->GetIsEmpty());
        // A tolerance is used because the extremes of an arc come from a centre and radius
        // computed in floating point.
        EXPECT_NEAR(e->GetMinX(), c.minx, 1e-12);
        EXPECT_NEAR(e->GetMinY(), c.miny, 1e-12);
        EXPECT_NEAR(e->GetMaxX(), c.maxx, 1e-12);
        EXPECT_NEAR(e->GetMaxY(), c.maxy, 1e-12);
        FdoPtr<FdoByteArray> fgf = factory->GetFgf(g);
        double x0, y0, x1, y1;
        // True means that something was measured. An empty geometry gives false, as the next test
        // shows, and the outputs are then not to be used.
        ASSERT_TRUE(FdoSpatialUtility::GetExtents(fgf, x0, y0, x1, y1));
        // The comparison is exact: envelope and extents describe the same geometry and must not
        // differ even by rounding.
        EXPECT_EQ(x0, e->GetMinX());
        EXPECT_EQ(y1, e->GetMaxY());
        // The same measured on the bytes where they are.
        double bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
        ASSERT_TRUE(
            FdoSpatialUtility::GetExtents(fgf->GetData(), fgf->GetCount(), bx0, by0, bx1, by1));
        EXPECT_NEAR(bx0, c.minx, 1e-12);
        EXPECT_NEAR(by0, c.miny, 1e-12);
        EXPECT_NEAR(bx1, c.maxx, 1e-12);
        EXPECT_NEAR(by1, c.maxy, 1e-12);
        // Bytes cut short are no geometry.
        EXPECT_NE(ErrorOf([&] {
                      FdoSpatialUtility::GetExtents(fgf->GetData(), fgf->GetCount() - 1, bx0, by0,
                                                    bx1, by1);
                  }),
                  L"");
    }
    double x0, y0, x1, y1;
    EXPECT_NE(ErrorOf([&] { FdoSpatialUtility::GetExtents(nullptr, 0, x0, y0, x1, y1); }), L"");
    // Here the pointer is valid and only the length is 0, so a check for null alone would not be
    // enough. The array has one element because C++ has no arrays of length zero.
    const FdoByte none[1] = {0};
    EXPECT_NE(ErrorOf([&] { FdoSpatialUtility::GetExtents(none, 0, x0, y0, x1, y1); }), L"");
    FdoPtr<FdoIGeometry> empty = Wkt(L"MULTIPOINT EMPTY");
    FdoPtr<FdoIEnvelope> e = empty->GetEnvelope();
    EXPECT_TRUE(e->GetIsEmpty());
    FdoPtr<FdoIGeometry> z = Wkt(L"LINESTRING XYZ (0 0 4, 1 1 -2)");
    FdoPtr<FdoIEnvelope> ez = z->GetEnvelope();
    // The Z range is tracked separately from X and Y, so the lower value counts as minimum
    // although it comes second.
    EXPECT_EQ(ez->GetMinZ(), -2);
    EXPECT_EQ(ez->GetMaxZ(), 4);
}

// Covers GetExtents on raw FGF bytes in three outcomes: true with a box, false for a valid
// geometry without positions, and an exception for a broken stream.
TEST_F(FdoGeometryTest, ExtentsOfStoredBytesCoverEveryPositionAndRefuseBrokenStreams) {
    struct Case {
        const wchar_t* text;
        double minx, miny, maxx, maxy;
    };
    // Several entries carry Z or M values far outside the XY range. In the XYZM point, 300 and
    // -400 would widen the box at once if the walk over the bytes took the wrong stride. In the
    // last two entries no given position lies above y = 0.7071, yet the circle about (1, 0) with
    // radius 1 reaches y = 1.
    const Case cases[] = {
        {L"POINT (1 2)", 1, 2, 1, 2},
        {L"POINT XYZM (-1 2 300 -400)", -1, 2, -1, 2},
        {L"LINESTRING (0 0, 1 1, 2 0.5)", 0, 0, 2, 1},
        {L"LINESTRING XYM (5 -3 100, -7 9 -100)", -7, -3, 5, 9},
        // The hole is inside; a ring past the shell still counts.
        {L"POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 30 2, 3 -4, 2 2))", 0, -4, 30, 10},
        {L"POLYGON XYZ ((0 0 5, 10 0 5, 10 10 6, 0 0 5))", 0, 0, 10, 10},
        {L"MULTIPOINT XYZ (1 2 3, -4 5 6)", -4, 2, 1, 5},
        {L"MULTILINESTRING ((0 0, 1 1), (2 2, 3 3, 4 5))", 0, 0, 4, 5},
        {L"MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((5 5, 6 5, 6 6, 5 5)))", 0, 0, 6, 6},
        {L"GEOMETRYCOLLECTION (POINT (1 2), LINESTRING XYZ (0 0 0, 1 1 1), POLYGON ((0 0, -1 0, 1 "
         L"-1, 0 0)))",
         -1, -1, 1, 2},
        {L"GEOMETRYCOLLECTION (MULTIPOINT (7 8), GEOMETRYCOLLECTION (POINT (-2 -3)))", -2, -3, 7,
         8},
        // An arc counts with its bulge: the top of the circle about (1 0), not its mid point.
        {L"GEOMETRYCOLLECTION (POINT (-1 -1), CURVESTRING (0 0 (CIRCULARARCSEGMENT "
         L"(1.7071067811865475 0.7071067811865476, 2 0))))",
         -1, -1, 2, 1},
        {L"CURVESTRING (0 0 (CIRCULARARCSEGMENT (1.7071067811865475 0.7071067811865476, 2 0)))", 0,
         0, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        const std::vector<FdoByte> fgf = Fgf(c.text);
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        ASSERT_TRUE(FdoSpatialUtility::GetExtents(fgf.data(), static_cast<FdoInt32>(fgf.size()), x0,
                                                  y0, x1, y1));
        EXPECT_NEAR(x0, c.minx, 1e-12);
        EXPECT_NEAR(y0, c.miny, 1e-12);
        EXPECT_NEAR(x1, c.maxx, 1e-12);
        EXPECT_NEAR(y1, c.maxy, 1e-12);
        // Bytes after the geometry are not looked at, as when the bytes are read as geometry.
        std::vector<FdoByte> longer = fgf;
        // Four bytes of 0xFF would be an invalid type or count if they were read, so trying to
        // take them as a further geometry would raise.
        Put32(longer, 0xFFFFFFFFu);
        double lx0 = 0, ly0 = 0, lx1 = 0, ly1 = 0;
        ASSERT_TRUE(FdoSpatialUtility::GetExtents(
            longer.data(), static_cast<FdoInt32>(longer.size()), lx0, ly0, lx1, ly1));
        EXPECT_EQ(lx0, x0);
        EXPECT_EQ(ly1, y1);
    }
    // Nothing to measure.
    for (const wchar_t* text : {L"MULTIPOINT EMPTY", L"GEOMETRYCOLLECTION EMPTY",
                                L"MULTIPOLYGON EMPTY", L"MULTICURVESTRING EMPTY"}) {
        SCOPED_TRACE(Narrow(text));
        const std::vector<FdoByte> fgf = Fgf(text);
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // An empty geometry is valid, so it gives false instead of an exception. Callers can tell
        // "nothing there" from "cannot be read".
        EXPECT_FALSE(FdoSpatialUtility::GetExtents(fgf.data(), static_cast<FdoInt32>(fgf.size()),
                                                   x0, y0, x1, y1));
    }
    // Every stream cut short is refused, as it is when read as a geometry; each cut is a copy of
    // its own, so that the sanitizer sees a read past its end.
    for (const wchar_t* text : kGeometries) {
        SCOPED_TRACE(Narrow(text));
        const std::vector<FdoByte> fgf = Fgf(text);
        for (size_t n = 0; n < fgf.size(); ++n) {
            std::vector<FdoByte> cut(fgf.begin(), fgf.begin() + static_cast<long>(n));
            double x0, y0, x1, y1;
            // The exact message is required, so measuring refuses a stream in the same words as
            // reading it does.
            EXPECT_EQ(Raised([&] {
                          FdoSpatialUtility::GetExtents(cut.data(), static_cast<FdoInt32>(n), x0,
                                                        y0, x1, y1);
                      }),
                      L"Invalid FGF stream!")
                << n;
        }
    }
    // Counts beyond the bytes, a negative count, an unknown type, a bad dimensionality, a multi
    // point holding a line, a multi polygon holding a point after a good member, nesting
    // without end.
    std::vector<std::vector<FdoByte>> blobs;
    std::vector<FdoByte> b;
    Put32(b, 2), Put32(b, 0), Put32(b, 0x7FFFFFFF), blobs.push_back(b), b.clear();
    // A ring of 0x10000000 positions at 16 bytes each needs 2^32 bytes, which wraps to 0 in 32-bit
    // arithmetic. A size check done in that width would let it pass.
    Put32(b, 3), Put32(b, 0), Put32(b, 1), Put32(b, 0x10000000), blobs.push_back(b), b.clear();
    Put32(b, 4), Put32(b, 0x10000000), blobs.push_back(b), b.clear();
    Put32(b, 3), Put32(b, 0), Put32(b, 0xFFFFFFFFu), blobs.push_back(b), b.clear();
    Put32(b, 99), Put32(b, 0), blobs.push_back(b), b.clear();
    Put32(b, 1), Put32(b, 9), PutD(b, 1), PutD(b, 2), blobs.push_back(b), b.clear();
    // Read as signed this dimensionality is -1, which has the Z and M bits set. Testing those two
    // bits alone would accept it, so the range has to be checked.
    Put32(b, 1), Put32(b, 0xFFFFFFFFu), PutD(b, 1), PutD(b, 2), blobs.push_back(b), b.clear();
    Put32(b, 4), Put32(b, 1), Put32(b, 2), Put32(b, 0), Put32(b, 0), blobs.push_back(b), b.clear();
    // The first member is a complete polygon with no rings, the second a point. The member type
    // therefore has to be checked for each member and not just for the first.
    Put32(b, 6), Put32(b, 2), Put32(b, 3), Put32(b, 0), Put32(b, 0), Put32(b, 1), Put32(b, 0),
        PutD(b, 1), PutD(b, 2), blobs.push_back(b), b.clear();
    // b was cleared by the line before, so this stream holds nothing but nested collections.
    for (int i = 0; i < 100000; ++i)
        Put32(b, 7), Put32(b, 1);
    blobs.push_back(b), b.clear();
    for (size_t i = 0; i < blobs.size(); ++i) {
        double x0, y0, x1, y1;
        EXPECT_EQ(Raised([&] {
                      FdoSpatialUtility::GetExtents(
                          blobs[i].data(), static_cast<FdoInt32>(blobs[i].size()), x0, y0, x1, y1);
                  }),
                  L"Invalid FGF stream!")
            << i;
    }
}

// ---------------------------------------------------------------------------
// Round trips through GEOS and predicates compared with GEOS itself.

class GeosFixture : public FdoGeometryTest {
protected:
    // Every call with the suffix _r takes this context. gtest builds a new fixture for each test,
    // so each test gets its own context, and the destructor ends it after the test body. GEOS
    // objects have to be destroyed before that.
    GEOSContextHandle_t h = GEOS_init_r();
    ~GeosFixture() override { GEOS_finish_r(h); }

    // Returns a geometry owned by the caller, to be released with GEOSGeom_destroy_r, or null when
    // GEOS cannot parse the text. The reader can go first, since the geometry does not depend on
    // it.
    GEOSGeometry* FromOgcWkt(const char* wkt) {
        GEOSWKTReader* r = GEOSWKTReader_create_r(h);
        GEOSGeometry* g = GEOSWKTReader_read_r(h, r, wkt);
        GEOSWKTReader_destroy_r(h, r);
        return g;
    }
};

// Passes the factory's WKB through GEOS and expects the same bytes back, then reads GEOS's bytes
// again and compares the FGF. The list holds neither curves nor measures.
TEST_F(GeosFixture, FgfWkbGeosRoundTripKeepsCoordinates) {
    const wchar_t* linear[] = {
        L"POINT (1 2)",
        L"POINT XYZ (10 11 12)",
        L"POINT (0.1 -123456.789)",
        L"LINESTRING (0 0, 1 1, 2 0.5)",
        L"LINESTRING XYZ (0 0 1, 1 1 2)",
        L"POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 3 2, 3 3, 2 2))",
        L"POLYGON XYZ ((0 0 5, 10 0 5, 10 10 6, 0 0 5))",
        L"MULTIPOINT (1 2, 3 4)",
        L"MULTIPOINT XYZ (1 2 3, 4 5 6)",
        L"MULTIPOINT EMPTY",
        L"MULTILINESTRING ((0 0, 1 1), (2 2, 3 3, 4 5))",
        L"MULTILINESTRING EMPTY",
        L"MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((5 5, 6 5, 6 6, 5 5)))",
        L"MULTIPOLYGON XYZ (((0 0 1, 1 0 1, 1 1 1, 0 0 1)))",
        L"MULTIPOLYGON EMPTY",
        L"GEOMETRYCOLLECTION (POINT (1 2), LINESTRING (0 0, 1 1))",
        L"GEOMETRYCOLLECTION EMPTY",
    };
    for (const wchar_t* text : linear) {
        SCOPED_TRACE(Narrow(text));
        FdoPtr<FdoIGeometry> g = Wkt(text);
        FdoPtr<FdoByteArray> fgf = factory->GetFgf(g);
        FdoPtr<FdoByteArray> wkb = factory->GetWkb(g);

        GEOSWKBReader* reader = GEOSWKBReader_create_r(h);
        GEOSGeometry* geos = GEOSWKBReader_read_r(h, reader, wkb->GetData(), wkb->GetCount());
        GEOSWKBReader_destroy_r(h, reader);
        ASSERT_NE(geos, nullptr);
        GEOSWKBWriter* writer = GEOSWKBWriter_create_r(h);
        // Allows up to three ordinates, so Z is kept. With 2 it would be dropped and the XYZ texts
        // would fail the comparison. Geometries without Z are still written with two ordinates.
        GEOSWKBWriter_setOutputDimension_r(h, writer, 3);
        // NDR is little-endian, the order in which the factory writes, so the two streams can be
        // compared byte for byte.
        GEOSWKBWriter_setByteOrder_r(h, writer, GEOS_WKB_NDR);
        size_t size = 0;
        unsigned char* out = GEOSWKBWriter_write_r(h, writer, geos, &size);
        GEOSWKBWriter_destroy_r(h, writer);
        GEOSGeom_destroy_r(h, geos);
        ASSERT_NE(out, nullptr);
        // The buffer belongs to GEOS and has to go back through GEOSFree_r, so its content is
        // copied first.
        std::vector<FdoByte> geosWkb(out, out + size);
        GEOSFree_r(h, out);

        EXPECT_EQ(geosWkb, Bytes(wkb));
        FdoPtr<FdoIGeometry> back =
            factory->CreateGeometryFromWkb(geosWkb.data(), static_cast<FdoInt32>(geosWkb.size()));
        FdoPtr<FdoByteArray> fgf2 = factory->GetFgf(back);
        EXPECT_EQ(Bytes(fgf), Bytes(fgf2));
    }
}

TEST_F(GeosFixture, SpatialOperationsAgreeWithGeos) {
    // Pairs in OGC text (also valid FDO text).
    const char* pairs[][2] = {
        {"POINT (1 1)", "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))"},
        {"POINT (0 2)", "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))"},
        {"POINT (9 9)", "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))"},
        {"POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))", "POINT (1 1)"},
        {"POLYGON ((1 1, 2 1, 2 2, 1 2, 1 1))", "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))"},
        {"POLYGON ((0 0, 2 0, 2 2, 0 2, 0 0))", "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))"},
        {"POLYGON ((2 2, 6 2, 6 6, 2 6, 2 2))", "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))"},
        {"POLYGON ((4 0, 8 0, 8 4, 4 4, 4 0))", "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))"},
        {"POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))", "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))"},
        {"LINESTRING (-1 2, 5 2)", "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))"},
        {"LINESTRING (0 0, 4 4)", "LINESTRING (0 4, 4 0)"},
        {"LINESTRING (0 0, 2 2)", "LINESTRING (1 1, 3 3)"},
        {"LINESTRING (5 5, 6 7)", "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))"},
        {"LINESTRING (5 -1, 6 5)", "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))"},
        {"MULTIPOINT (1 1, 9 9)", "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))"},
        {"POINT (1 1)", "POINT (1 1)"},
        {"GEOMETRYCOLLECTION (POINT (1 1), LINESTRING (0 0, 1 0))",
         "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))"},
        {"MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((3 3, 5 3, 5 5, 3 3)))",
         "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))"},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(std::string(pair[0]) + " / " + pair[1]);
        // Widens each char on its own, which is correct for the ASCII texts in the table.
        std::wstring w0(pair[0], pair[0] + std::strlen(pair[0]));
        std::wstring w1(pair[1], pair[1] + std::strlen(pair[1]));
        FdoPtr<FdoIGeometry> a = Wkt(w0.c_str());
        FdoPtr<FdoIGeometry> b = Wkt(w1.c_str());
        GEOSGeometry* ga = FromOgcWkt(pair[0]);
        GEOSGeometry* gb = FromOgcWkt(pair[1]);
        ASSERT_TRUE(ga && gb);
        const struct {
            FdoSpatialOperations op;
            // GEOS predicates return 1 for true, 0 for false and 2 on an error. Comparing with 1
            // makes a bool, so an error counts as false. Inside has no row, as the GEOS C API has
            // no predicate of that name; the next test covers it.
            bool expected;
        } ops[] = {
            {FdoSpatialOperations_Contains, GEOSContains_r(h, ga, gb) == 1},
            {FdoSpatialOperations_Crosses, GEOSCrosses_r(h, ga, gb) == 1},
            {FdoSpatialOperations_Disjoint, GEOSDisjoint_r(h, ga, gb) == 1},
            {FdoSpatialOperations_Equals, GEOSEquals_r(h, ga, gb) == 1},
            {FdoSpatialOperations_Intersects, GEOSIntersects_r(h, ga, gb) == 1},
            {FdoSpatialOperations_Overlaps, GEOSOverlaps_r(h, ga, gb) == 1},
            {FdoSpatialOperations_Touches, GEOSTouches_r(h, ga, gb) == 1},
            {FdoSpatialOperations_Within, GEOSWithin_r(h, ga, gb) == 1},
            {FdoSpatialOperations_CoveredBy, GEOSCoveredBy_r(h, ga, gb) == 1},
        };
        for (const auto& o : ops)
            EXPECT_EQ(FdoSpatialUtility::Evaluate(a, o.op, b), o.expected) << "operation " << o.op;
        // Envelopes: compare the boxes GEOS computes.
        GEOSGeometry* ea = GEOSEnvelope_r(h, ga);
        GEOSGeometry* eb = GEOSEnvelope_r(h, gb);
        // GEOS's own boxes are tested against each other, so the expected value depends on the
        // extents alone and not on the shapes in them.
        EXPECT_EQ(FdoSpatialUtility::Evaluate(a, FdoSpatialOperations_EnvelopeIntersects, b),
                  GEOSIntersects_r(h, ea, eb) == 1);
        GEOSGeom_destroy_r(h, ea);
        GEOSGeom_destroy_r(h, eb);
        GEOSGeom_destroy_r(h, ga);
        GEOSGeom_destroy_r(h, gb);
    }
}

// Sets Inside apart from Within on the same pairs. Within lets a shape touch the boundary from
// inside, while Inside refuses any contact. The polygon from (0, 0) to (2, 2) shares two edges
// with the square, so it is within but not inside. The ends of a line are its boundary, and so is
// the edge of a hole: the polygon that meets the hole just at (4, 4) is within, but not inside.
TEST_F(GeosFixture, InsideMeansInTheInteriorWithoutTouchingTheBoundary) {
    const char* square = "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))";
    const char* holed = "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (4 4, 6 4, 6 6, 4 6, 4 4))";
    const struct {
        const char* a;
        const char* b;
        bool inside;
        bool within;
    } cases[] = {
        {"POINT (1 1)", square, true, true},
        {"POINT (0 2)", square, false, false},
        {"POINT (9 9)", square, false, false},
        {"MULTIPOINT (1 1, 2 3)", square, true, true},
        {"MULTIPOINT (1 1, 9 9)", square, false, false},
        {"POLYGON ((1 1, 2 1, 2 2, 1 2, 1 1))", square, true, true},
        {"POLYGON ((0 0, 2 0, 2 2, 0 2, 0 0))", square, false, true},
        {"POLYGON ((2 2, 6 2, 6 6, 2 6, 2 2))", square, false, false},
        {square, square, false, true},
        {"LINESTRING (1 1, 3 3)", square, true, true},
        {"LINESTRING (0 2, 2 2)", square, false, true},
        {"LINESTRING (-1 2, 5 2)", square, false, false},
        {"LINESTRING (1 1, 2 2)", "LINESTRING (0 0, 3 3)", true, true},
        {"LINESTRING (0 0, 2 2)", "LINESTRING (0 0, 3 3)", false, true},
        {"POLYGON ((1 1, 2 1, 2 2, 1 2, 1 1))", holed, true, true},
        {"POLYGON ((3 3, 7 3, 7 7, 3 7, 3 3))", holed, false, false},
        {"POLYGON ((1 1, 4 1, 4 4, 1 4, 1 1))", holed, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        // The temporary wide string lives until the end of the full expression, so the pointer
        // from c_str stays valid while Wkt parses it.
        FdoPtr<FdoIGeometry> a = Wkt(std::wstring(c.a, c.a + std::strlen(c.a)).c_str());
        FdoPtr<FdoIGeometry> b = Wkt(std::wstring(c.b, c.b + std::strlen(c.b)).c_str());
        EXPECT_EQ(c.inside, FdoSpatialUtility::Evaluate(a, FdoSpatialOperations_Inside, b));
        EXPECT_EQ(c.within, FdoSpatialUtility::Evaluate(a, FdoSpatialOperations_Within, b));
    }
}

TEST_F(GeosFixture, CurvesAreTessellatedBeforeTesting) {
    // Half disk of radius 5 above the x axis: its arc reaches y = 5.
    FdoPtr<FdoIGeometry> halfDisk =
        Wkt(L"CURVEPOLYGON ((5 0 (CIRCULARARCSEGMENT (0 5, -5 0), LINESTRINGSEGMENT (5 0))))");
    // Lies 0.1 below the top of the arc. Chords that cut off more than that around the top would
    // lose the point.
    FdoPtr<FdoIGeometry> nearTop = Wkt(L"POINT (0 4.9)");
    // Its distance from the centre is the root of 32, about 5.66, so it is outside the disk of
    // radius 5. It is still within the box from (-5, 0) to (5, 5), which is why EnvelopeIntersects
    // holds for it and Contains does not.
    FdoPtr<FdoIGeometry> outside = Wkt(L"POINT (4 4)");
    EXPECT_TRUE(FdoSpatialUtility::Evaluate(halfDisk, FdoSpatialOperations_Contains, nearTop));
    EXPECT_FALSE(FdoSpatialUtility::Evaluate(halfDisk, FdoSpatialOperations_Contains, outside));
    EXPECT_TRUE(
        FdoSpatialUtility::Evaluate(outside, FdoSpatialOperations_EnvelopeIntersects, halfDisk));
    FdoPtr<FdoIGeometry> arc = Wkt(L"CURVESTRING (5 0 (CIRCULARARCSEGMENT (0 5, -5 0)))");
    FdoPtr<FdoIGeometry> chord = Wkt(L"LINESTRING (0 0, 0 10)");
    // The line runs up the y axis and meets the arc at (0, 5), a point inside both curves, which
    // is what Crosses asks for.
    EXPECT_TRUE(FdoSpatialUtility::Evaluate(arc, FdoSpatialOperations_Crosses, chord));
    // A polygon GEOS refuses (ring of two points) raises an exception.
    FdoPtr<FdoIGeometry> broken = Wkt(L"POLYGON ((0 0, 1 1))");
    // The polygon was parsed outside Raised, so the factory accepts the short ring and the
    // exception has to come from Evaluate.
    EXPECT_NE(Raised([&] {
                  FdoSpatialUtility::Evaluate(broken, FdoSpatialOperations_Intersects, nearTop);
              }),
              L"");
}

TEST_F(FdoGeometryTest, GeometryValuesPrintAsGeomFromText) {
    FdoPtr<FdoIGeometry> g = Wkt(L"POINT XYZ (10 11 12)");
    FdoPtr<FdoByteArray> fgf = factory->GetFgf(g);
    FdoPtr<FdoGeometryValue> v = FdoGeometryValue::Create(fgf);
    EXPECT_STREQ(v->ToString(), L"GeomFromText('POINT XYZ (10 11 12)')");
    // The printed form has to be valid expression syntax too. Parsing it gives a general
    // expression, and the cast checks that it is a geometry value again and not a function call.
    FdoPtr<FdoExpression> back = FdoExpression::Parse(v->ToString());
    auto* bv = dynamic_cast<FdoGeometryValue*>(back.p);
    ASSERT_NE(bv, nullptr);
    FdoPtr<FdoByteArray> fgf2 = bv->GetGeometry();
    EXPECT_EQ(Bytes(fgf), Bytes(fgf2));
    // Setting null discards the geometry for printing: the text becomes the bare word NULL,
    // without GeomFromText around it.
    v->SetNullValue();
    EXPECT_TRUE(v->IsNull());
    EXPECT_STREQ(v->ToString(), L"NULL");
}

} // namespace

namespace {

// Inputs the fuzzer once failed on.
TEST_F(FdoGeometryTest, FoundByFuzzing) {
    // A curve string whose line segment has no positions (trailing bytes ignored).
    const FdoByte blob[] = {0x0a, 0, 0, 0, 0, 0, 0, 0, 0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0,
                            0,    0, 0, 0, 1, 0, 0, 0, 0x83, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f};
    // Type and dimensionality take 8 bytes, the start position 16, and the segment count, segment
    // type and position count 4 each. That makes 36 of the 40 bytes, and the other 4 are left
    // unread.
    FdoPtr<FdoIGeometry> g = factory->CreateGeometryFromFgf(blob, sizeof blob);
    EXPECT_STREQ(g->GetText(), L"CURVESTRING (0 0 (LINESTRINGSEGMENT ()))");
    // The empty segment has to be readable as text as well, or a geometry accepted from bytes
    // could not make the trip through its own printed form.
    FdoPtr<FdoIGeometry> back = Wkt(g->GetText());
    EXPECT_STREQ(back->GetText(), g->GetText());
}

} // namespace

namespace {

TEST_F(FdoGeometryTest, IsoCurveWkbBecomesFdoCurves) {
    // CIRCULARSTRING (0 0, 1 1, 2 0, 3 -1, 4 0) as ISO WKB.
    std::vector<FdoByte> arc = {1};
    Put32(arc, 8);
    // A circular string has one start position and two more for each arc, so five positions give
    // two arcs. Each arc begins where the one before it ended, which is why (2, 0) is printed
    // once.
    Put32(arc, 5);
    for (double d : {0., 0., 1., 1., 2., 0., 3., -1., 4., 0.})
        PutD(arc, d);
    FdoPtr<FdoIGeometry> g =
        factory->CreateGeometryFromWkb(arc.data(), static_cast<FdoInt32>(arc.size()));
    EXPECT_STREQ(g->GetText(), L"CURVESTRING (0 0 (CIRCULARARCSEGMENT (1 1, 2 0), "
                               L"CIRCULARARCSEGMENT (3 -1, 4 0)))");
    // MULTISURFACE holding a plain polygon.
    std::vector<FdoByte> ms = {1};
    // Type 12 with one member, a polygon (3) of one ring and four positions.
    Put32(ms, 12);
    Put32(ms, 1);
    ms.push_back(1);
    Put32(ms, 3);
    Put32(ms, 1);
    Put32(ms, 4);
    for (double d : {0., 0., 1., 0., 1., 1., 0., 0.})
        PutD(ms, d);
    FdoPtr<FdoIGeometry> m =
        factory->CreateGeometryFromWkb(ms.data(), static_cast<FdoInt32>(ms.size()));
    // The plain ring becomes a curve ring: its first position is the start, and the other three
    // form a single line string segment.
    EXPECT_STREQ(m->GetText(), L"MULTICURVEPOLYGON (((0 0 (LINESTRINGSEGMENT (1 0, 1 1, 0 0)))))");
    // An even number of positions cannot be a circular string.
    arc[5] = 4;
    // Byte 5 is the low byte of the position count, after the byte order and four bytes of type.
    // Dropping 16 bytes removes one XY position, so count and length agree again and the even
    // number is the only thing left to refuse.
    arc.resize(arc.size() - 16);
    EXPECT_NE(Raised([&] {
                  factory->CreateGeometryFromWkb(arc.data(), static_cast<FdoInt32>(arc.size()));
              }),
              L"");
}

} // namespace

} // namespace fdo_geometry_test
