/*
 * Checks WkbToFgf, which turns WKB bytes into FGF bytes, against the slower route of building a
 * geometry with the FDO factory and asking it for its FGF. GDAL makes the WKB from WKT, and the
 * same bytes then go down both routes, which must agree on the output and on what they refuse.
 * WkbToFgf reports the length it wrote, or -1 for input it refuses. Its output buffer belongs to
 * the caller and may be longer than the result, so the returned length, not the buffer's size,
 * says where the FGF ends.
 */
#include "OgrGeometry.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoFgfGeometryFactory.h"
#include "Fdo/FdoPtr.h"

#include <ogr_geometry.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ogr_geometry_test {

using fdo::detail::WkbToFgf;

namespace {

// A text GDAL cannot parse fails the test but does not stop it: geometry stays null, the byte
// vector is empty, and the caller carries on with no bytes. Otherwise the vector is sized with
// WkbSize first, because exportToWkb writes into memory the caller provides.
std::vector<unsigned char> Wkb(const char* wkt, OGRwkbByteOrder order, OGRwkbVariant variant) {
    OGRGeometry* geometry = nullptr;
    EXPECT_EQ(OGRGeometryFactory::createFromWkt(wkt, nullptr, &geometry), OGRERR_NONE) << wkt;
    std::unique_ptr<OGRGeometry> owned(geometry);
    std::vector<unsigned char> wkb(geometry ? geometry->WkbSize() : 0);
    if (geometry)
        geometry->exportToWkb(order, wkb.data(), variant);
    return wkb;
}

// FGF of the geometry the factory builds from the WKB: the general path.
std::vector<unsigned char> FactoryFgf(const std::vector<unsigned char>& wkb) {
    FdoPtr<FdoFgfGeometryFactory> factory(FdoFgfGeometryFactory::GetInstance());
    FdoPtr<FdoIGeometry> geometry(
        factory->CreateGeometryFromWkb(wkb.data(), static_cast<FdoInt32>(wkb.size())));
    FdoPtr<FdoByteArray> fgf(factory->GetFgf(geometry));
    // The bytes are copied out because fgf gives up its reference when the function returns.
    return std::vector<unsigned char>(fgf->GetData(), fgf->GetData() + fgf->GetCount());
}

// FDO throws its exceptions as pointers, so the handler catches FdoException* and hands it to
// FdoCaught. An exception of another type is not taken for a refusal and still fails the test.
bool FactoryRefuses(const std::vector<unsigned char>& wkb) {
    try {
        FactoryFgf(wkb);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        return true;
    }
    return false;
}

} // namespace

TEST(OgrGeometryTest, WkbBecomesTheFgfOfTheGeometryFactory) {
    const char* shapes[] = {
        "POINT (1 2)",
        "POINT Z (1 2 3)",
        "POINT M (1 2 4)",
        "POINT ZM (1 2 3 4)",
        "LINESTRING (0 0,1 1,2 0)",
        "LINESTRING Z (0 0 1,1 1 2)",
        "LINESTRING EMPTY",
        "POLYGON ((0 0,10 0,10 10,0 10,0 0),(2 2,3 2,3 3,2 2))",
        "POLYGON ZM ((0 0 1 2,1 0 1 2,1 1 1 2,0 0 1 2))",
        "MULTIPOINT ((1 2),(3 4))",
        "MULTILINESTRING ((0 0,1 1),(2 2,3 3,4 4))",
        "MULTIPOLYGON (((0 0,1 0,1 1,0 0)),((5 5,6 5,6 6,5 5),(5.1 5.1,5.2 5.1,5.2 5.2,5.1 5.1)))",
        "GEOMETRYCOLLECTION (POINT (1 2),LINESTRING (0 0,1 1),MULTIPOINT ((7 8)))",
        "GEOMETRYCOLLECTION EMPTY",
        // Curves take the general path, alone or inside a collection.
        "CIRCULARSTRING (0 0,1 1,2 0)",
        "GEOMETRYCOLLECTION (POINT (1 2),CIRCULARSTRING (0 0,1 1,2 0))",
        "CURVEPOLYGON (CIRCULARSTRING (0 0,1 1,2 0,1 -1,0 0))",
    };
    // Both byte orders in both variants, so each shape is converted four times. The variants write
    // the type number of Z geometries differently, and both spellings must lead to the same FGF.
    const struct {
        OGRwkbByteOrder order;
        OGRwkbVariant variant;
    } forms[] = {{wkbNDR, wkbVariantOldOgc},
                 {wkbXDR, wkbVariantOldOgc},
                 {wkbNDR, wkbVariantIso},
                 {wkbXDR, wkbVariantIso}};
    // One buffer serves all the shapes, so it may still hold the tail of a longer result. That is
    // why only the returned length is compared below.
    std::vector<unsigned char> fgf;
    for (const char* wkt : shapes) {
        for (const auto& form : forms) {
            SCOPED_TRACE(std::string(wkt) + (form.order == wkbNDR ? " NDR" : " XDR") +
                         (form.variant == wkbVariantIso ? " ISO" : " OGC"));
            const std::vector<unsigned char> wkb = Wkb(wkt, form.order, form.variant);
            const std::vector<unsigned char> expected = FactoryFgf(wkb);
            const int length = WkbToFgf(wkb.data(), wkb.size(), fgf);
            // This has to stop the test on a mismatch, since the memcmp below reads
            // expected.size() bytes from both buffers.
            ASSERT_EQ(length, static_cast<int>(expected.size()));
            EXPECT_EQ(std::memcmp(fgf.data(), expected.data(), expected.size()), 0);
        }
    }
}

TEST(OgrGeometryTest, PointFgfBytes) {
    const std::vector<unsigned char> wkb = Wkb("POINT (1 2)", wkbXDR, wkbVariantOldOgc);
    std::vector<unsigned char> fgf;
    // 4 bytes of geometry type, 4 of dimensionality and two 8-byte ordinates make 24. The WKB is
    // big-endian here, so the ordinates must also have been swapped to read back as 1 and 2.
    ASSERT_EQ(WkbToFgf(wkb.data(), wkb.size(), fgf), 24);
    std::int32_t head[2];
    double xy[2];
    std::memcpy(head, fgf.data(), 8);
    std::memcpy(xy, fgf.data() + 8, 16);
    EXPECT_EQ(head[0], 1); // point
    EXPECT_EQ(head[1], 0); // XY
    EXPECT_EQ(xy[0], 1.0);
    EXPECT_EQ(xy[1], 2.0);
}

TEST(OgrGeometryTest, BadWkbIsRefusedAsTheFactoryRefusesIt) {
    std::vector<unsigned char> fgf;
    const std::vector<unsigned char> polygon =
        Wkb("MULTIPOLYGON (((0 0,1 0,1 1,0 0)),((5 5,6 5,6 6,5 5)))", wkbNDR, wkbVariantIso);
    // Every cut short of the whole geometry.
    for (size_t n = 1; n < polygon.size(); ++n) {
        SCOPED_TRACE(n);
        // The cut is a vector of exactly n bytes, so a read past its end leaves the allocation and
        // a memory checker can see it.
        const std::vector<unsigned char> cut(polygon.begin(),
                                             polygon.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_TRUE(FactoryRefuses(cut));
        EXPECT_EQ(WkbToFgf(cut.data(), cut.size(), fgf), -1);
    }
    // A byte order that is neither, a part of the wrong type, counts past the end.
    std::vector<unsigned char> order = polygon;
    // The first byte of WKB gives the byte order: 0 for big-endian, 1 for little-endian.
    order[0] = 2;
    std::vector<unsigned char> part = Wkb("MULTIPOINT ((1 2))", wkbNDR, wkbVariantIso);
    // The multipoint's header takes 9 bytes: order, type and count. Byte 9 is the point's own
    // order mark, and byte 10 the low byte of its type, which goes from 1 to 2.
    part[10] = 2; // the point's type: a line string
    std::vector<unsigned char> count = Wkb("LINESTRING (0 0,1 1)", wkbNDR, wkbVariantIso);
    // Bytes 5 to 8 hold the count, low byte first, so this turns 2 into 255 while the data still
    // ends after two positions.
    count[5] = 0xFF; // 255 positions
    std::vector<unsigned char> huge = count;
    // Byte 8 is the highest byte of the count, which becomes 0x800000FF. That is negative as a
    // signed 32-bit number and overflows 32 bits when multiplied by the 16 bytes of a position.
    huge[8] = 0x80; // more than any count
    for (const auto* bad : {&order, &part, &count, &huge}) {
        EXPECT_TRUE(FactoryRefuses(*bad));
        EXPECT_EQ(WkbToFgf(bad->data(), bad->size(), fgf), -1);
    }
    // A null pointer is refused even with a length beside it, and good data is refused when its
    // length is 0.
    EXPECT_EQ(WkbToFgf(nullptr, 5, fgf), -1);
    EXPECT_EQ(WkbToFgf(polygon.data(), 0, fgf), -1);
}

TEST(OgrGeometryTest, TheBufferIsReusedAndOnlyGrows) {
    std::vector<unsigned char> fgf;
    const std::vector<unsigned char> big =
        Wkb("LINESTRING (0 0,1 1,2 2,3 3,4 4,5 5,6 6,7 7)", wkbNDR, wkbVariantOldOgc);
    const std::vector<unsigned char> small = Wkb("POINT (9 8)", wkbNDR, wkbVariantOldOgc);
    // A line string's FGF has three 4-byte numbers in front, type, dimensionality and count, and
    // then 16 bytes for each of the 8 positions: 140 in all.
    ASSERT_EQ(WkbToFgf(big.data(), big.size(), fgf), 12 + 8 * 16);
    const size_t size = fgf.size();
    const unsigned char* data = fgf.data();
    ASSERT_EQ(WkbToFgf(small.data(), small.size(), fgf), 24);
    // The point needs 24 bytes, yet the vector keeps its size of at least 140 and its address: a
    // smaller result neither shrinks nor reallocates it.
    EXPECT_EQ(fgf.size(), size);
    EXPECT_EQ(fgf.data(), data);
    EXPECT_EQ(std::vector<unsigned char>(fgf.begin(), fgf.begin() + 24), FactoryFgf(small));
}

} // namespace ogr_geometry_test
