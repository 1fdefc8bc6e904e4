/*
 * Compares the enumerations that the Enums class registers with Qt's meta-object system against
 * fixed tables. Sample values are read through scripts; the number, order and key counts come from
 * the meta object; the IsValidEnum overloads are called directly. A change to an enumeration
 * therefore has to be followed here, in the key counts and, when its first or last value moves, in
 * the range table.
 */
#include <cstdint>

#include <QMetaEnum>

#include <gtest/gtest.h>

#include "ScriptTestApp.h"
#include "svscript/Enums.h"

namespace enums_test {

using scripttest::RecordedEngine;
using velm::js::Enums;

// Several samples share a number on purpose: UndefinedLengthUnit, Undefined and UnitsEnd are each
// 12, and LengthUnitsEnd equals KilometersPerHour at 10.
TEST(Enums, KeysAndValuesReachScripts) {
    struct Case {
        const char* key;
        double value;
    } cases[] = {
        {"Set", 0},
        {"Intersect", 3},
        {"Intersects", 4},
        {"EnvelopeIntersects", 10},
        {"Geometry_MultiGeometry", 7},
        {"Geometry_CurveString", 10},
        {"Geometry_MultiCurvePolygon", 13},
        {"USSurveyFeet", 9},
        {"UndefinedLengthUnit", 12},
        {"KilometersPerHour", 10},
        {"Undefined", 12},
        {"UnitsEnd", 12},
        {"LengthUnitsEnd", 10},
        {"SpeedUnitsEnd", 12},
        {"None", 0},
        {"Phys", 3},
        {"ReplaceZ", 2},
        {"LowerLeftFront", 3},
        {"Struct", 4},
        {"Texture", 2},
        {"UserPalette", 3},
        {"Jenks", 5},
        {"UndefinedCatalogType", -1},
        {"MaterialGroupStyle", 12},
        {"Ok", 1024},
        {"Yes", 16384},
        {"RestoreDefaults", 134217728},
        {"DiscreteColor", 5},
        {"RgbaColorMode", 4},
        {"OverwriteExisting", 64},
        {"UnknownNetworkError", 99},
        {"UnknownProxyError", 199},
        {"ProtocolFailure", 399},
    };
    RecordedEngine r;
    // A key that scripts cannot see reads as undefined, whose number is NaN. NaN equals nothing,
    // so such a key fails even where 0 is expected.
    for (const Case& c : cases)
        EXPECT_EQ(r.Run(QString("velm.Enums.") + c.key).toNumber(), c.value) << c.key;
}

// Scripts reach the keys through one flat object, velm.Enums, where a name used by two
// enumerations could stand for only one value. Keys must therefore be unique across enumerations,
// not just within one.
TEST(Enums, SeventeenEnumerationsWithUniqueKeys) {
    const QMetaObject& meta = Enums::staticMetaObject;
    const char* names[] = {"OperationType",
                           "FdoSpatialOperation",
                           "GeometryType",
                           "Unit",
                           "SkyType",
                           "ZHandling",
                           "AnchorType",
                           "LandXMLType",
                           "RasterType",
                           "ColorPaletteType",
                           "ThemeDistributionType",
                           "CatalogType",
                           "MessageBoxButton",
                           "ImageClassification",
                           "ColorMode",
                           "FileOptions",
                           "NetworkError"};
    // ASSERT, because the loop below indexes by this count. The offset skips enumerators inherited
    // from base classes.
    ASSERT_EQ(meta.enumeratorCount() - meta.enumeratorOffset(), 17);
    QStringList keys;
    int total = 0;
    for (int i = 0; i < 17; ++i) {
        const QMetaEnum e = meta.enumerator(meta.enumeratorOffset() + i);
        EXPECT_STREQ(e.name(), names[i]);
        for (int k = 0; k < e.keyCount(); ++k)
            keys << e.key(k);
        total += e.keyCount();
    }
    // A repeated key shortens the list, which then no longer matches the total.
    keys.removeDuplicates();
    EXPECT_EQ(keys.size(), total);
    // One summand per enumeration, in the order of names, 150 together. Adding a key means raising
    // the matching summand.
    EXPECT_EQ(total, 4 + 11 + 12 + 19 + 4 + 3 + 4 + 5 + 3 + 4 + 6 + 14 + 19 + 6 + 5 + 7 + 24);
}

TEST(Enums, RangeChecksCompareAsUnsigned) {
    struct Case {
        // Lambdas without captures convert to plain function pointers, and the cast inside each
        // one picks the IsValidEnum overload under test.
        bool (*check)(int);
        int first;
        int last;
        const char* name;
    } cases[] = {
        {[](int v) { return Enums::IsValidEnum(static_cast<Enums::OperationType>(v)); }, 0, 3,
         "OperationType"},
        {[](int v) { return Enums::IsValidEnum(static_cast<Enums::FdoSpatialOperation>(v)); }, 0,
         10, "FdoSpatialOperation"},
        {[](int v) { return Enums::IsValidEnum(static_cast<Enums::GeometryType>(v)); }, 0, 13,
         "GeometryType"},
        {[](int v) { return Enums::IsValidEnum(static_cast<Enums::Unit>(v)); }, 0, 11, "Unit"},
        {[](int v) { return Enums::IsValidEnum(static_cast<Enums::SkyType>(v)); }, 0, 3, "SkyType"},
        {[](int v) { return Enums::IsValidEnum(static_cast<Enums::ZHandling>(v)); }, 0, 2,
         "ZHandling"},
        {[](int v) { return Enums::IsValidEnum(static_cast<Enums::AnchorType>(v)); }, 0, 3,
         "AnchorType"},
        {[](int v) { return Enums::IsValidEnum(static_cast<Enums::LandXMLType>(v)); }, 0, 4,
         "LandXMLType"},
        {[](int v) { return Enums::IsValidEnum(static_cast<Enums::RasterType>(v)); }, 0, 2,
         "RasterType"},
        {[](int v) { return Enums::IsValidEnum(static_cast<Enums::ColorPaletteType>(v)); }, 0, 3,
         "ColorPaletteType"},
        {[](int v) { return Enums::IsValidEnum(static_cast<Enums::ThemeDistributionType>(v)); }, 0,
         5, "ThemeDistributionType"},
        {[](int v) { return Enums::IsValidEnum(static_cast<Enums::CatalogType>(v)); }, -1, 12,
         "CatalogType"},
        {[](int v) { return Enums::IsValidEnum(static_cast<Enums::MessageBoxButton>(v)); }, 0,
         134217728, "MessageBoxButton"},
        {[](int v) { return Enums::IsValidEnum(static_cast<Enums::ImageClassification>(v)); }, 0, 5,
         "ImageClassification"},
        {[](int v) { return Enums::IsValidEnum(static_cast<Enums::ColorMode>(v)); }, 0, 4,
         "ColorMode"},
        {[](int v) { return Enums::IsValidEnum(static_cast<Enums::FileOptions>(v)); }, 1, 64,
         "FileOptions"},
        {[](int v) { return Enums::IsValidEnum(static_cast<Enums::NetworkError>(v)); }, 0, 399,
         "NetworkError"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.check(c.first)) << c.name;
        EXPECT_TRUE(c.check(c.last)) << c.name;
        // The midpoint need not be a key of its own: for NetworkError it is 199, for
        // MessageBoxButton 67108864.
        EXPECT_TRUE(c.check((c.first + c.last) / 2)) << c.name;
        EXPECT_FALSE(c.check(c.last + 1)) << c.name;
        // For a range starting at 0 this is -1, which read as unsigned is 4294967295 and so lies
        // above the last value. CatalogType starts at -1, so there it is -2.
        EXPECT_FALSE(c.check(c.first - 1)) << c.name;
        EXPECT_FALSE(c.check(INT32_MIN)) << c.name;
    }
    // Only the bounds are checked. Twelve GeometryType keys cannot fill the fourteen numbers from
    // 0 to 13, and a number in a gap passes; FileOptions 3 passes as the combination of 1 and 2.
    EXPECT_TRUE(Enums::IsValidEnum(static_cast<Enums::GeometryType>(8)));
    EXPECT_TRUE(Enums::IsValidEnum(static_cast<Enums::FileOptions>(3)));
    // UnitsEnd is 12, one past the last accepted unit.
    EXPECT_FALSE(Enums::IsValidEnum(Enums::UnitsEnd));
    EXPECT_EQ(Enums::UndefinedValue(), -1);
}

} // namespace enums_test
