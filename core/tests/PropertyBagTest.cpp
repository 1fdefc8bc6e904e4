/*
 * Pins the text form of PropertyBag, a sorted map from string keys to string values. Typed values
 * are turned into text by SetValue and parsed again by GetValue, and Encode writes the bag as
 * "key=value" lines. Escaping replaces the newline inside a value, so an entry stays on one line
 * and an encoded bag or list can itself be stored as a value. The tests cover the escape rules,
 * malformed input, what failed reads do to their outputs, and nested and random round trips.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/PropertyBag.h"

namespace property_bag_test {

using namespace orv;

namespace {

// Collects the strings an enumeration delivers. Returning false ends it, and the item that reaches
// stopAfter is still stored: with stopAfter = 1 exactly one item arrives.
struct Items : IEnumerate<const wchar_t*> {
    std::vector<std::wstring> got;
    size_t stopAfter = 1000;
    bool Enumerate(const wchar_t* const& s) override {
        got.push_back(s);
        return got.size() < stopAfter;
    }
};

// Uses EXPECT because the gtest ASSERT macros work only in functions that return void. After a
// failure the caller simply gets the items collected so far.
std::vector<std::wstring> ReadList(const PropertyBag& bag, const wchar_t* key) {
    Items items;
    EXPECT_TRUE(bag.GetValue(key, items));
    return items.got;
}

} // namespace

TEST(PropertyBagEncoding, EscapeTable) {
    struct Case {
        std::wstring raw, escaped;
    };
    // A newline becomes "#>" and each marker is doubled, which is how a literal "#>" ("##>>")
    // stays distinct from an escaped newline. A carriage return is not escaped.
    const std::vector<Case> cases = {
        {L"", L""},
        {L"plain", L"plain"},
        {L"\n", L"#>"},
        {L"#", L"##"},
        {L">", L">>"},
        {L"#>", L"##>>"},
        {L"##", L"####"},
        {L">>", L">>>>"},
        {L"line1\nline2#>", L"line1#>line2##>>"},
        {L"a\r\nb", L"a\r#>b"},
        {L"\n\n#", L"#>#>##"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.escaped, PropertyBag::Escape(c.raw));
        EXPECT_EQ(c.raw, PropertyBag::Unescape(c.escaped));
    }
    // Lone markers are copied; the text stops at a NUL.
    EXPECT_EQ(L"a#b>c#", PropertyBag::Unescape(L"a#b>c#"));
    EXPECT_EQ(L">", PropertyBag::Unescape(L">"));
    // Scanned from the left: "#>" is taken as a newline first, and the remaining ">" is a lone
    // marker.
    EXPECT_EQ(L"\n>", PropertyBag::Unescape(L"#>>"));
    EXPECT_EQ(L"ab", PropertyBag::Escape(std::wstring(L"ab\0#", 4)));
    EXPECT_EQ(L"ab", PropertyBag::Unescape(std::wstring(L"ab\0##", 5)));
}

TEST(PropertyBagEncoding, BagTextForm) {
    PropertyBag bag;
    bag.SetValue(L"b", L"x");
    bag.SetValue(L"a", L"line1\nline2#>");
    const std::wstring text = PropertyBag::Encode(bag);
    // Entries come out in key order, not in the order they were set. Newlines only separate them,
    // so there is none at the end.
    EXPECT_EQ(L"a=line1#>line2##>>\nb=x", text);
    PropertyBag back;
    ASSERT_TRUE(PropertyBag::Decode(text, back));
    EXPECT_EQ(2u, back.Size());
    std::wstring v;
    EXPECT_TRUE(back.GetValue(L"a", v));
    EXPECT_EQ(L"line1\nline2#>", v);
    EXPECT_EQ(L"", PropertyBag::Encode(PropertyBag()));
}

TEST(PropertyBagEncoding, DecodeLines) {
    PropertyBag::Map map;
    // Blank lines are skipped, and a repeated key keeps its last value.
    ASSERT_TRUE(PropertyBag::Decode(L"k=v\n\nk=w", map));
    EXPECT_EQ((PropertyBag::Map{{L"k", L"w"}}), map);

    // The first equals sign splits the line, and further ones belong to the value.
    ASSERT_TRUE(PropertyBag::Decode(L"a=b=c", map));
    EXPECT_EQ((PropertyBag::Map{{L"a", L"b=c"}}), map);

    ASSERT_TRUE(PropertyBag::Decode(L"=v\n k = x \n", map));
    EXPECT_EQ((PropertyBag::Map{{L"", L"v"}, {L" k ", L" x "}}), map) << "no trimming";

    ASSERT_TRUE(PropertyBag::Decode(L"", map));
    EXPECT_TRUE(map.empty());

    // The junk line has no equals sign, so decoding fails. The output is emptied as a whole:
    // neither the old entry nor the good line before the junk remains.
    map = {{L"old", L"1"}};
    EXPECT_FALSE(PropertyBag::Decode(L"k=v\njunk", map));
    EXPECT_TRUE(map.empty());

    PropertyBag bag;
    bag.SetValue(L"keep", 1);
    EXPECT_FALSE(PropertyBag::Decode(L"junk\nk=v", bag));
    EXPECT_TRUE(bag.IsEmpty());

    // A key set with an equals sign comes back cut at it.
    PropertyBag odd;
    odd.SetValue(L"a=b", L"c");
    ASSERT_TRUE(PropertyBag::Decode(PropertyBag::Encode(odd), map));
    EXPECT_EQ((PropertyBag::Map{{L"a", L"b=c"}}), map);
}

TEST(PropertyBagEncoding, MalformedTextsNeverCrash) {
    const std::vector<std::wstring> texts = {
        L"\n",
        L"\n\n\n",
        L"=",
        L"#",
        L">",
        L"#\n=#",
        std::wstring(L"a=\0b", 4),
        L"\r\n",
        L"k=v\r\nx",
        L"==",
        std::wstring(1000, L'#') + L"=" + std::wstring(1001, L'>'),
    };
    for (const std::wstring& t : texts) {
        PropertyBag bag;
        const bool ok = PropertyBag::Decode(t, bag);
        // The input is not compared with the encoded bag, because blank lines or lone markers need
        // not come back as written. What must hold is that encoding, decoding and encoding again
        // gives the same text. A refused text must leave the bag empty.
        if (ok)
            EXPECT_EQ(PropertyBag::Encode(bag), [&] {
                PropertyBag again;
                PropertyBag::Decode(PropertyBag::Encode(bag), again);
                return PropertyBag::Encode(again);
            }());
        else
            EXPECT_TRUE(bag.IsEmpty());
        Items items;
        // Read as a list, a text has no lines to refuse, since an item needs no equals sign.
        EXPECT_TRUE(PropertyBag::Decode(t, items));
    }
}

TEST(PropertyBagValues, TypedRoundTrips) {
    PropertyBag bag;
    bag.SetValue(L"bool", true);
    bag.SetValue(L"int", -42);
    bag.SetValue(L"int64", static_cast<int64_t>(-9000000000LL));
    bag.SetValue(L"float", 1.5e10f);
    bag.SetValue(L"double", 1234567.891);
    bag.SetValue(L"small", 1e-5);
    bag.SetValue(L"text", std::wstring(L"x#y>z\n\x00E9\x4E2D"));
    bag.SetValue(L"v2", Vec2d(1.5, -2));
    bag.SetValue(L"v3", Vec3d(0.1, 2e20, -3));
    bag.SetValue(L"color", Color4B(255, 0, 16, 128));

    std::wstring raw;
    // These texts are the stored form, and changing them would affect bags already written out.
    // Exponents have at least three digits, as in 1.5e+010, and floating-point numbers keep six
    // significant digits. The colour is "x" plus two hex digits per channel: 255, 0, 16, 128 gives
    // FF 00 10 80.
    const struct {
        const wchar_t* key;
        const wchar_t* text;
    } stored[] = {
        {L"bool", L"true"},           {L"int", L"-42"},
        {L"int64", L"-9000000000"},   {L"float", L"1.5e+010"},
        {L"double", L"1.23457e+006"}, {L"small", L"1e-005"},
        {L"v2", L"(1.5, -2)"},        {L"v3", L"(0.1, 2e+020, -3)"},
        {L"color", L"xFF001080"},
    };
    for (const auto& s : stored) {
        ASSERT_TRUE(bag.GetValue(s.key, raw)) << s.key;
        EXPECT_EQ(s.text, raw) << s.key;
    }

    // The scalar outputs start with values other than the expected ones, so a read that reports
    // success without storing anything is noticed.
    bool b = false;
    int i = 0;
    int64_t i64 = 0;
    float f = 0;
    double d = 0;
    std::wstring t;
    Vec2d v2;
    Vec3d v3;
    Color4B c;
    EXPECT_TRUE(bag.GetValue(L"bool", b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(bag.GetValue(L"int", i));
    EXPECT_EQ(-42, i);
    EXPECT_TRUE(bag.GetValue(L"int64", i64));
    EXPECT_EQ(-9000000000LL, i64);
    EXPECT_TRUE(bag.GetValue(L"float", f));
    EXPECT_EQ(1.5e10f, f);
    EXPECT_TRUE(bag.GetValue(L"double", d));
    EXPECT_EQ(1234570.0, d) << "six significant digits";
    EXPECT_TRUE(bag.GetValue(L"text", t));
    EXPECT_EQ(L"x#y>z\n\x00E9\x4E2D", t);
    EXPECT_TRUE(bag.GetValue(L"v2", v2));
    EXPECT_EQ(Vec2d(1.5, -2), v2);
    EXPECT_TRUE(bag.GetValue(L"v3", v3));
    EXPECT_EQ(Vec3d(0.1, 2e20, -3), v3);
    EXPECT_TRUE(bag.GetValue(L"color", c));
    EXPECT_EQ(Color4B(255, 0, 16, 128), c);

    // The whole bag survives its own text form byte for byte.
    const std::wstring text = PropertyBag::Encode(bag);
    PropertyBag back;
    ASSERT_TRUE(PropertyBag::Decode(text, back));
    EXPECT_EQ(text, PropertyBag::Encode(back));
    EXPECT_EQ(bag.Size(), back.Size());
}

TEST(PropertyBagValues, FailedReadsKeepOutputs) {
    PropertyBag bag;
    // Booleans are matched case-sensitively: "true" is the stored form, and "True" is refused.
    bag.SetValue(L"True", L"True");
    bag.SetValue(L"junk", L"abc");
    bag.SetValue(L"half", L"(1.5, abc)");
    bool b = false;
    EXPECT_FALSE(bag.GetValue(L"True", b));
    EXPECT_FALSE(bag.GetValue(L"missing", b));
    int i = 7;
    EXPECT_FALSE(bag.GetValue(L"junk", i));
    EXPECT_EQ(7, i);
    double d = 2;
    EXPECT_FALSE(bag.GetValue(L"junk", d));
    EXPECT_EQ(2.0, d);
    std::wstring s = L"kept";
    EXPECT_FALSE(bag.GetValue(L"missing", s));
    EXPECT_EQ(L"kept", s);
    EXPECT_FALSE(bag.GetValue(nullptr, s));

    // Unlike a scalar or colour read, a failed vector read may leave the output partly changed, so
    // callers that need the old value must keep a copy.
    Vec2d v(9, 9);
    EXPECT_FALSE(bag.GetValue(L"half", v));
    EXPECT_EQ(1.5, v.x()) << "the scan stored the first component";
    EXPECT_EQ(9.0, v.y());
    Vec3d v3(9, 9, 9);
    EXPECT_FALSE(bag.GetValue(L"missing", v3));
    EXPECT_EQ(Vec3d(9, 9, 9), v3);

    Color4B c(1, 2, 3, 4);
    EXPECT_FALSE(bag.GetValue(L"junk", c));
    // The text starts like a colour with fractions but does not parse fully, and the colour stays
    // unchanged as a whole.
    EXPECT_FALSE(bag.GetValue(L"half", c));
    EXPECT_EQ(Color4B(1, 2, 3, 4), c);

    // A map output is emptied when the text cannot be decoded, so the old entry does not survive
    // here.
    PropertyBag::Map map = {{L"x", L"y"}};
    EXPECT_FALSE(bag.GetValue(L"junk", map));
    EXPECT_TRUE(map.empty());
}

TEST(PropertyBagValues, ColourForms) {
    struct Case {
        const wchar_t* text;
        Color4B color;
    };
    // Hex colours may start with "#" and use either letter case, and six digits imply an alpha of
    // 255. Fractions are multiplied by 255, truncated and cut to the low byte: 0.5 gives 127.5 and
    // so 127, while 2 gives 510, which is 0x1FE and leaves 254.
    const Case cases[] = {
        {L"#1A2B3C4D", Color4B(26, 43, 60, 77)},        {L"#1a2b3c", Color4B(26, 43, 60, 255)},
        {L"(1, 0.5, 0, 1)", Color4B(255, 127, 0, 255)}, {L"(2, 0, 0, 1)", Color4B(254, 0, 0, 255)},
        {L"(-0.004, 0, 0, 0)", Color4B(255, 0, 0, 0)}, // -1.02 truncates to -1: low byte 255
    };
    for (const Case& c : cases) {
        PropertyBag bag;
        bag.SetValue(L"c", c.text);
        Color4B out;
        EXPECT_TRUE(bag.GetValue(L"c", out)) << c.text;
        EXPECT_EQ(c.color, out) << c.text;
    }
    PropertyBag bag;
    // Only the success of the read is checked, not which colour such values produce.
    bag.SetValue(L"c", L"(1e30, nan, 0, 1)");
    Color4B out;
    EXPECT_TRUE(bag.GetValue(L"c", out)) << "out-of-range fractions do not crash";
}

TEST(PropertyBagValues, Lists) {
    PropertyBag bag;
    const std::vector<std::wstring> list = {L"a#b", L"", L"c>d", L"multi\nline", L"#>"};
    bag.SetValue(L"list", list);
    EXPECT_EQ(list, ReadList(bag, L"list"));

    const std::vector<std::wstring> none;
    // Items are joined by newlines, so no items and one empty item both give an empty text and
    // cannot be told apart on reading.
    bag.SetValue(L"empty", none);
    EXPECT_EQ((std::vector<std::wstring>{L""}), ReadList(bag, L"empty"))
        << "the empty list reads back as one empty item";

    // Encodes just the first three items. The empty one shows up as an empty line, so blank lines
    // count in a list although a bag skips them.
    EXPECT_EQ(L"a##b\n\nc>>d", PropertyBag::Encode(IDataArray<const std::wstring>(list.data(), 3)));

    Items two;
    two.stopAfter = 2;
    // Ending the enumeration early is not a failure, so Decode still returns true.
    EXPECT_TRUE(PropertyBag::Decode(L"x\ny\nz", two));
    EXPECT_EQ(2u, two.got.size());

    Items trailing;
    // The newline separates items rather than ending them, so "x" followed by a newline holds two
    // items.
    PropertyBag::Decode(L"x\n", trailing);
    EXPECT_EQ((std::vector<std::wstring>{L"x", L""}), trailing.got);

    Items missing;
    EXPECT_FALSE(bag.GetValue(L"nope", missing));
    EXPECT_TRUE(missing.got.empty());
}

// Each level escapes the text of the level below once more: a newline becomes "#>", then "##>>",
// then "####>>>>". Decoding takes off one layer at a time, so the levels must be unpacked from the
// outside in.
TEST(PropertyBagValues, NestedEscapingSurvivesAnyDepth) {
    const std::wstring nasty = L"#>\n##>>#\n>";
    PropertyBag::Map inner = {{L"k", nasty}, {L"j", L"plain"}};
    PropertyBag middle;
    middle.SetValue(L"inner", inner);
    // The second item is an encoded bag, so its line breaks must survive list escaping as well as
    // the escaping of the bags around it.
    middle.SetValue(L"list", std::vector<std::wstring>{nasty, PropertyBag::Encode(inner)});
    PropertyBag outer;
    outer.SetValue(L"middle", PropertyBag::Encode(middle));

    const std::wstring text = PropertyBag::Encode(outer);
    EXPECT_EQ(std::wstring::npos, text.find(L'\n')) << "one entry, one line";

    PropertyBag outerBack;
    ASSERT_TRUE(PropertyBag::Decode(text, outerBack));
    std::wstring middleText;
    ASSERT_TRUE(outerBack.GetValue(L"middle", middleText));
    PropertyBag middleBack;
    ASSERT_TRUE(PropertyBag::Decode(middleText, middleBack));
    PropertyBag::Map innerBack;
    ASSERT_TRUE(middleBack.GetValue(L"inner", innerBack));
    EXPECT_EQ(inner, innerBack);
    const std::vector<std::wstring> listBack = ReadList(middleBack, L"list");
    ASSERT_EQ(2u, listBack.size());
    EXPECT_EQ(nasty, listBack[0]);
    PropertyBag::Map fromList;
    ASSERT_TRUE(PropertyBag::Decode(listBack[1], fromList));
    EXPECT_EQ(inner, fromList);
}

TEST(PropertyBagValues, RandomBagsRoundTripByteForByte) {
    std::mt19937 rng(12345);
    // Holds the markers, the newline, the equals sign and characters beyond ASCII. A NUL is left
    // out because escaping stops there and the value would be cut.
    const std::wstring alphabet = L"ab#>\n\r =\x00E9\x20AC";
    for (int round = 0; round < 200; ++round) {
        PropertyBag bag;
        const int keys = rng() % 6;
        for (int k = 0; k < keys; ++k) {
            std::wstring value;
            for (int n = rng() % 12; n > 0; --n)
                value += alphabet[rng() % alphabet.size()];
            // Keys come from ten names, so one may be drawn twice and replace its earlier value.
            // That is why the sizes of the two bags are compared below, rather than the size with
            // the number of draws.
            bag.SetValue((L"key" + std::to_wstring(rng() % 10)).c_str(), value);
        }
        const std::wstring text = PropertyBag::Encode(bag);
        PropertyBag back;
        ASSERT_TRUE(PropertyBag::Decode(text, back));
        ASSERT_EQ(text, PropertyBag::Encode(back));
        ASSERT_EQ(bag.Size(), back.Size());
    }
}

TEST(PropertyBag, KeysAndCopies) {
    PropertyBag bag;
    EXPECT_TRUE(bag.IsEmpty());
    bag.SetValue(L"b", 1);
    bag.SetValue(L"a", 2);
    bag.SetValue(L"B", 3);
    // Replaces the value set before, so four calls leave three entries. "b" and "B" are different
    // keys.
    bag.SetValue(L"a", 4);
    EXPECT_EQ(3u, bag.Size());
    EXPECT_TRUE(bag.Contains(L"B"));
    EXPECT_FALSE(bag.Contains(L"c"));
    EXPECT_FALSE(bag.Contains(nullptr));

    Items first;
    first.stopAfter = 1;
    bag.GetKeys(first);
    EXPECT_EQ((std::vector<std::wstring>{L"B"}), first.got) << "only the smallest key";
    Items all;
    bag.GetKeys(all);
    // Keys are ordered by character code, which puts the capital "B" before "a".
    EXPECT_EQ((std::vector<std::wstring>{L"B", L"a", L"b"}), all.got);

    PropertyBag copy(bag);
    // The copy is independent: its new key does not appear in bag until the assignment below.
    copy.SetValue(L"c", 5);
    EXPECT_EQ(3u, bag.Size());
    bag = copy;
    EXPECT_EQ(4u, bag.Size());
    int v = 0;
    EXPECT_TRUE(bag.GetValue(L"a", v));
    EXPECT_EQ(4, v);
}

} // namespace property_bag_test
