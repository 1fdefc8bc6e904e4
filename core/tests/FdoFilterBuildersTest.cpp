/*
 * Checks the functions that build FDO filters from id ranges, id lists, boxes and geometries, and
 * those that order and intersect table columns. Filters are compared through the text FDO makes of
 * them and through the FGF bytes inside a spatial condition. The helpers answer a wrong kind of
 * filter with a marker text or an empty vector, so it shows up as a mismatch in the calling test.
 * Column results are mostly compared by address, because they point to columns of the tables
 * passed in.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Fdo/FdoByteArray.h"
#include "Fdo/FdoCondition.h"
#include "Fdo/FdoGeometricCondition.h"
#include "Fdo/FdoGeometryValue.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/ColumnDef.h"
#include "featuredb/TableDef.h"
#include "svcore/fdo/FdoFilterBuilders.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/EnumerateAdapters.h"

namespace fdo_filter_builders_test {

using orv::BBox;
using orv::Vec;

namespace {

std::wstring Text(FdoFilter* f) {
    return f ? std::wstring(f->ToString()) : std::wstring(L"<null>");
}

// The FGF bytes of a spatial filter's geometry.
std::vector<unsigned char> GeometryBytes(FdoFilter* f) {
    auto* sc = dynamic_cast<FdoSpatialCondition*>(f);
    if (!sc)
        return {};
    // The getter returns an added reference, which the FdoPtr takes over and releases; the
    // pointers from dynamic_cast own nothing.
    FdoPtr<FdoExpression> e = sc->GetGeometry();
    auto* gv = dynamic_cast<FdoGeometryValue*>(e.Get());
    if (!gv)
        return {};
    FdoPtr<FdoByteArray> b = gv->GetGeometry();
    return std::vector<unsigned char>(b->GetData(), b->GetData() + b->GetCount());
}

fdo::ColumnDef Column(const wchar_t* name, fdo::ColumnDef::DataType type) {
    fdo::ColumnDef c;
    c.Initialize(name, type, 0, fdo::Value(), nullptr);
    return c;
}

} // namespace

TEST(FdoFilterBuilders, IdRangeIsHalfOpen) {
    // With the upper bound left out, adjoining ranges such as 10 to 20 and 20 to 30 share no id.
    FdoPtr<FdoFilter> f = orv::CreateFdoIdRangeFilter(L"FeatId", 10, 20);
    EXPECT_EQ(Text(f), L"FeatId >= 10 AND FeatId < 20");
    // The extreme ids must survive being written as text and parsed again. INT64_MIN is the hard
    // one: its digits without the sign exceed INT64_MAX.
    FdoPtr<FdoFilter> big = orv::CreateFdoIdRangeFilter(L"id", INT64_MIN, INT64_MAX);
    FdoPtr<FdoFilter> again = FdoFilter::Parse(big->ToString());
    EXPECT_EQ(Text(again), Text(big));
}

TEST(FdoFilterBuilders, IdInKeepsOrderAndDuplicatesAndIsNullWhenEmpty) {
    std::vector<int64_t> ids = {5, 3, 5, 9000000000LL};
    orv::FeedFromContainer<int64_t, std::vector<int64_t>> feed(&ids);
    FdoPtr<FdoFilter> f = orv::CreateFdoIdInFilter(L"FeatId", feed);
    EXPECT_EQ(Text(f), L"FeatId IN (5, 3, 5, 9000000000)");
    auto* in = dynamic_cast<FdoInCondition*>(f.Get());
    ASSERT_NE(in, nullptr);
    FdoPtr<FdoValueExpressionCollection> values = in->GetValues();
    EXPECT_EQ(values->GetCount(), 4);
    FdoPtr<FdoValueExpression> v0 = values->GetItem(0);
    // Even the small 5 is an Int64 value, so the type does not depend on the size of the number;
    // 9000000000 would not fit in 32 bits.
    EXPECT_EQ(dynamic_cast<FdoDataValue*>(v0.Get())->GetDataType(), FdoDataType_Int64);

    std::vector<int64_t> none;
    orv::FeedFromContainer<int64_t, std::vector<int64_t>> empty(&none);
    // No ids give no filter object, so a caller has to test for null before using the result.
    EXPECT_EQ(orv::CreateFdoIdInFilter(L"FeatId", empty), nullptr);
}

TEST(FdoFilterBuilders, BoxFilterHoldsTheCounterClockwiseRing) {
    BBox<2, double> box(Vec<2, double>(0.0, 0.0), Vec<2, double>(2.0, 1.0));
    FdoPtr<FdoFilter> f =
        orv::CreateFdoSpatialExtentFilter(L"Geometry", box, FdoSpatialOperations_Intersects);
    const std::vector<unsigned char> bytes = GeometryBytes(f);
    // Four 32-bit integers take 16 bytes and five points of two doubles take 5 * 16 = 80, together
    // 96.
    ASSERT_EQ(bytes.size(), 96u);
    int32_t head[4];
    std::memcpy(head, bytes.data(), 16);
    // The head holds geometry type 3 (polygon), dimensionality 0 (plain XY), one ring and five
    // points. The fifth point repeats the first to close the ring.
    EXPECT_EQ(head[0], 3);
    EXPECT_EQ(head[1], 0);
    EXPECT_EQ(head[2], 1);
    EXPECT_EQ(head[3], 5);
    double ring[10];
    std::memcpy(ring, bytes.data() + 16, 80);
    const double want[10] = {0, 0, 2, 0, 2, 1, 0, 1, 0, 0};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ring[i], want[i]) << i;
    EXPECT_EQ(Text(f), L"Geometry INTERSECTS GeomFromText('POLYGON ((0 0, 2 0, 2 1, 0 1, 0 0))')");
    // The ring winds counter-clockwise: positive area.
    orv::GeometryBuffer g;
    ASSERT_TRUE(g.LoadFromAgf(bytes.data(), static_cast<unsigned>(bytes.size())));
    EXPECT_GT(g.PolygonSignedArea(0), 0.0);

    // The empty box is not checked: its corners are infinite.
    FdoPtr<FdoFilter> e =
        orv::CreateFdoSpatialExtentFilter(L"G", BBox<2, double>(), FdoSpatialOperations_Within);
    const std::vector<unsigned char> eb = GeometryBytes(e);
    ASSERT_EQ(eb.size(), 96u);
    // The first coordinate follows the 16-byte head; it is the lower x of the box, which is plus
    // infinity while the box holds no point.
    double first;
    std::memcpy(&first, eb.data() + 16, 8);
    EXPECT_EQ(first, std::numeric_limits<double>::infinity());
}

TEST(FdoFilterBuilders, GeometryFilterCarriesTheBufferFgf) {
    orv::GeometryBuffer g(BBox<2, double>(Vec<2, double>(1.0, 2.0), Vec<2, double>(3.0, 4.0)));
    FdoPtr<FdoFilter> f =
        orv::CreateFdoSpatialGeometryFilter(L"Geom", g, FdoSpatialOperations_Within);
    // The expected bytes come from the buffer's own ToAgf, so this checks that they are passed on
    // unchanged; the layout itself is checked in the box test.
    RS_BufferOutputStream os(32);
    g.ToAgf(os);
    EXPECT_EQ(GeometryBytes(f), std::vector<unsigned char>(os.data(), os.data() + os.length()));
    EXPECT_EQ(Text(f), L"Geom WITHIN GeomFromText('POLYGON ((1 2, 3 2, 3 4, 1 4, 1 2))')");
    // Large enough to need the stream to grow several times.
    orv::GeometryBuffer line;
    line.SetGeometryType(FdoGeometryType_LineString);
    for (int i = 0; i < 1000; ++i)
        line.AddPoint(i == 0, static_cast<double>(i), 1.0, 2.0);
    FdoPtr<FdoFilter> big =
        orv::CreateFdoSpatialGeometryFilter(L"Geom", line, FdoSpatialOperations_Intersects);
    // A line string has a head of three 32-bit integers, 12 bytes, and then three doubles, 24
    // bytes, for each point: 24012 bytes in all.
    EXPECT_EQ(GeometryBytes(big).size(), 12u + 1000u * 24u);
}

TEST(FdoFilterBuilders, ColumnOrderIsTypeThenName) {
    fdo::ColumnDef geom = Column(L"Z", fdo::ColumnDef::Geometry);
    fdo::ColumnDef a = Column(L"NAME", fdo::ColumnDef::Int32);
    fdo::ColumnDef b = Column(L"NAMES", fdo::ColumnDef::Int32);
    fdo::ColumnDef c = Column(L"name", fdo::ColumnDef::Int32);
    fdo::ColumnDef s = Column(L"A", fdo::ColumnDef::String);
    // These two tell code point order from UTF-16 order. U+1F600 would start with the surrogate
    // D83D and sort before FFFD in UTF-16, but by code point it comes after.
    fdo::ColumnDef astral = Column(L"\U0001F600", fdo::ColumnDef::Int32);
    fdo::ColumnDef bmp = Column(L"\uFFFD", fdo::ColumnDef::Int32);
    orv::ColumnDefLess less;
    EXPECT_TRUE(less(&geom, &a));     // geometry (-1) first
    EXPECT_TRUE(less(&a, &b));        // a prefix first
    EXPECT_TRUE(less(&a, &c));        // case-sensitive: upper case first
    EXPECT_TRUE(less(&c, &s));        // Int32 before String whatever the names
    EXPECT_TRUE(less(&bmp, &astral)); // by code point
    // A column is not less than itself, as the strict weak ordering of the standard sort and
    // ordered containers demands.
    EXPECT_FALSE(less(&a, &a));
}

TEST(FdoFilterBuilders, IntersectionKeepsTheFirstTablesColumns) {
    // The tables list their columns in different orders, so a match cannot rest on position. NAME
    // is the one column whose type differs.
    fdo::ColumnDef t1[] = {
        Column(L"ID", fdo::ColumnDef::Int64), Column(L"NAME", fdo::ColumnDef::String),
        Column(L"HEIGHT", fdo::ColumnDef::Double), Column(L"Geometry", fdo::ColumnDef::Geometry)};
    fdo::ColumnDef t2[] = {
        Column(L"Geometry", fdo::ColumnDef::Geometry), Column(L"NAME", fdo::ColumnDef::Int32),
        Column(L"ID", fdo::ColumnDef::Int64), Column(L"HEIGHT", fdo::ColumnDef::Double)};
    fdo::TableDef a, b;
    // After the count of 4 come the positions of ID and Geometry, 0 and 3 here and 2 and 0 for the
    // other table; they must follow any reordering of the arrays.
    a.Initialize(L"S", L"A", t1, 4, 0, 3, 0);
    b.Initialize(L"S", L"B", t2, 4, 2, 0, 0);
    std::vector<const fdo::ColumnDef*> out;
    orv::FdoPropertyIntersection(out, {&a, &b});
    ASSERT_EQ(out.size(), 3u);    // NAME differs in type
    EXPECT_EQ(out[0], &a[3]);     // Geometry (-1)
    EXPECT_EQ(out[1], &a[1 + 1]); // HEIGHT: Double (4)
    EXPECT_EQ(out[2], &a[0]);     // ID: Int64 (7)
    orv::FdoPropertyIntersection(out, {&a, &b});
    EXPECT_EQ(out.size(), 6u); // appended, not cleared

    std::vector<const fdo::ColumnDef*> one;
    orv::FdoPropertyIntersection(one, {&b});
    // A single table rules nothing out, so its four columns come back, sorted by type and not in
    // table order.
    ASSERT_EQ(one.size(), 4u);
    EXPECT_EQ(one[0], &b[0]);
    EXPECT_EQ(std::wstring(one[1]->Name()), L"HEIGHT"); // Double (4)
    EXPECT_EQ(std::wstring(one[2]->Name()), L"NAME");   // Int32 (6) before Int64 (7)
    std::vector<const fdo::ColumnDef*> none;
    orv::FdoPropertyIntersection(none, {});
    EXPECT_TRUE(none.empty());
}

} // namespace fdo_filter_builders_test
