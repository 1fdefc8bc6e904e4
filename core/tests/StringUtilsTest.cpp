/*
 * Checks the StringUtils text helpers, mostly with tables of inputs and expected results that one
 * loop runs through. The parsers share a contract seen throughout: malformed text gives a default
 * or a false result and does not throw. Outputs are therefore preset to recognisable values, which
 * shows whether a failed call wrote to them. The code page tests depend on the process locale,
 * which is taken to be the C locale except where a LocaleGuard surrounds a change. Characters
 * above U+FFFF are written as one wchar_t, so a 32-bit wchar_t is assumed.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/text/LocaleGuard.h"
#include "svcore/text/StringUtils.h"
#include "svtest/Utf8Cases.h"

namespace string_utils_test {

using namespace orv;
using SU = StringUtils;

namespace {

// Stores each piece as its own wstring, so the list does not depend on how long the passed pointer
// stays valid. The answer field is what the sink returns, which lets a test ask for a stop.
struct Collect : IEnumerate<const wchar_t*> {
    std::vector<std::wstring> items;
    bool answer = true;
    bool Enumerate(const wchar_t* const& s) override {
        items.push_back(s);
        return answer;
    }
};

} // namespace

TEST(StringUtilsCodePages, Utf8AndCp1252) {
    // The literal is split because a hex escape takes every hex digit after it: unsplit, the "e"
    // would become part of \x00DF. The narrow literals below are split for the same reason.
    const std::wstring text = L"Stra\x00DF"
                              L"e \x20AC";
    EXPECT_EQ("Stra\xC3\x9F"
              "e \xE2\x82\xAC",
              SU::WString2Utf8String(text));
    EXPECT_EQ(text, SU::Utf8String2WString(SU::WString2Utf8String(text)));
    EXPECT_EQ("Stra\xDF"
              "e \x80",
              SU::WString2AnsiString(text));
    EXPECT_EQ(text, SU::AnsiString2WString("Stra\xDF"
                                           "e \x80"));
    // Missing in 1252: the default replacement.
    EXPECT_EQ("a?b", SU::WString2AnsiString(L"a\x4E2D"
                                            L"b"));
    EXPECT_EQ("\xF0\x9F\x98\x80", SU::WString2Utf8String(std::wstring(1, wchar_t(0x1F600))));
    EXPECT_EQ(std::wstring(1, wchar_t(0x1F600)), SU::Utf8String2WString("\xF0\x9F\x98\x80"));
}

TEST(StringUtilsCodePages, ProjectTableOfUtf8Cases) {
    for (const auto& c : svtest::Utf8DecodeCases()) {
        EXPECT_EQ(c.wide, SU::Utf8String2WString(c.bytes)) << c.what;
        std::wstring out = L"kept";
        // This overload leaves its output alone when the input is empty, so "kept" is expected
        // there and the decoded text otherwise.
        SU::Utf8String2WString(out, c.bytes.c_str());
        EXPECT_EQ(c.bytes.empty() ? std::wstring(L"kept") : c.wide, out) << c.what;
    }
    for (const auto& c : svtest::Utf8EncodeCases())
        EXPECT_EQ(c.bytes, SU::WString2Utf8String(c.wide)) << c.what;
}

TEST(StringUtilsCodePages, AcpInAUtf8LocaleRunsTheUtf8Table) {
    // Must be constructed before setlocale so that the earlier locale can be put back;
    // AcpFollowsTheLocale counts on the C locale.
    LocaleGuard restore;
    ASSERT_NE(nullptr, std::setlocale(LC_CTYPE, "C.UTF-8"));
    for (const auto& c : svtest::Utf8DecodeCases())
        EXPECT_EQ(c.wide, SU::AcpString2WString(c.bytes)) << c.what;
    for (const auto& c : svtest::Utf8EncodeCases())
        EXPECT_EQ(c.bytes, SU::WString2AcpString(c.wide)) << c.what;
}

TEST(StringUtilsCodePages, EveryCp1252ByteRoundTrips) {
    std::string all;
    // Starts at 1 because these conversions end at a zero byte. The bytes that code page 1252
    // leaves undefined, such as 0x81, have to survive the round trip too.
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    const std::wstring w = SU::AnsiString2WString(all);
    EXPECT_EQ(255u, w.size());
    EXPECT_EQ(all, SU::WString2AnsiString(w));
}

TEST(StringUtilsCodePages, MalformedUtf8AndEdges) {
    const std::wstring R(1, wchar_t(0xFFFD));
    EXPECT_EQ(L"a" + R + L"b", SU::Utf8String2WString("a\xFF"
                                                      "b"));
    // A three-byte sequence cut off after two bytes gives one replacement character, not one per
    // byte.
    EXPECT_EQ(L"a" + R, SU::Utf8String2WString("a\xE2\x82"));
    // A lone surrogate has no UTF-8 form and is written as U+FFFD, the bytes EF BF BD.
    EXPECT_EQ("\xEF\xBF\xBD", SU::WString2Utf8String(std::wstring(1, wchar_t(0xD800))));
    EXPECT_EQ("", SU::WString2Utf8String(L""));
    // The string holds five characters, but conversion stops at the embedded zero.
    EXPECT_EQ("ab", SU::WString2Utf8String(std::wstring(L"ab\0cd", 5)));

    std::wstring out = L"kept";
    SU::Utf8String2WString(out, "");
    EXPECT_EQ(L"kept", out);
    // A null pointer is treated like empty text: the output stays as it was.
    SU::Utf8String2WString(out, nullptr);
    EXPECT_EQ(L"kept", out);
    SU::Utf8String2WString(out, "\xC3\xA9");
    EXPECT_EQ(L"\x00E9", out);
}

TEST(StringUtilsCodePages, AcpFollowsTheLocale) {
    // The tests run in the C locale: plain ASCII.
    EXPECT_TRUE(SU::SupportedInAcp(L"plain"));
    EXPECT_FALSE(SU::SupportedInAcp(L"\x4E2D"));
    EXPECT_EQ("plain", SU::WString2AcpString(L"plain"));
    EXPECT_EQ(L"plain", SU::AcpString2WString("plain"));
}

TEST(StringUtilsNumbers, Int2String) {
    struct Case {
        int64_t v;
        unsigned width;
        wchar_t fill;
        const wchar_t* text;
    };
    // The width is a minimum, so 123456 is not cut to 2. Fill characters go in front of the whole
    // number, sign included, which makes -5 in width 4 "00-5".
    const Case cases[] = {
        {7, 3, L'0', L"007"},
        {-5, 4, L'0', L"00-5"},
        {7, 0, L'0', L"7"},
        {42, 5, L' ', L"   42"},
        {INT64_MIN, 0, L' ', L"-9223372036854775808"},
        {123456, 2, L'0', L"123456"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, SU::Int2String(c.v, c.width, c.fill));
}

TEST(StringUtilsNumbers, ParsingNeverThrowsAndKeepsDefaults) {
    EXPECT_EQ(17, SU::String2Int(L"", 17));
    // Leading blanks are skipped and reading stops at the first character that doesn't fit, so 42
    // is taken. Text without a leading number, or one too large for 64 bits, gives the default.
    EXPECT_EQ(42, SU::String2Int(L"  42abc", 17));
    EXPECT_EQ(17, SU::String2Int(L"abc", 17));
    EXPECT_EQ(17, SU::String2Int(L"99999999999999999999999", 17));
    EXPECT_EQ(-9000000000LL, SU::String2Int(L"-9000000000", 0));

    int64_t i64 = 5;
    // The variants ending in C report success instead of taking a default, so callers can tell a
    // real value from a failure.
    EXPECT_TRUE(SU::String2IntC(L"-9000000000", i64));
    EXPECT_EQ(-9000000000LL, i64);
    EXPECT_FALSE(SU::String2IntC(L"x1", i64));
    int i = 3;
    EXPECT_TRUE(SU::String2IntC(L" 12 ", i));
    EXPECT_EQ(12, i);
    EXPECT_FALSE(SU::String2IntC(L"", i));

    // Reading stops at the "x", leaving 2.5e0. An exponent without digits before it, as in "e5",
    // is no number.
    EXPECT_DOUBLE_EQ(2.5, SU::String2Double(L"2.5e0x", 1.0));
    EXPECT_DOUBLE_EQ(1.0, SU::String2Double(L"e5", 1.0));
    double d = 0;
    // An exponent with a plus sign and a leading zero must be accepted.
    EXPECT_TRUE(SU::String2DoubleC(L"1.5e+010", d));
    EXPECT_DOUBLE_EQ(1.5e10, d);
    float f = 0;
    EXPECT_TRUE(SU::String2FloatC(L"0.25", f));
    EXPECT_FLOAT_EQ(0.25f, f);
    EXPECT_FALSE(SU::String2FloatC(L"--", f));
}

TEST(StringUtilsNumbers, ArrayConversionReportsFirstFailure) {
    // Answers false once it holds stopAfter values, which asks the conversion to stop.
    struct Doubles : IEnumerate<double> {
        std::vector<double> got;
        size_t stopAfter = 100;
        bool Enumerate(const double& v) override {
            got.push_back(v);
            return got.size() < stopAfter;
        }
    };
    const std::vector<std::wstring> texts = {L"1", L"2.5", L"x", L"4"};
    Doubles sink;
    // 99 is no valid index here, so it shows whether the call wrote a failure position.
    unsigned failed = 99;
    EXPECT_FALSE(SU::String2DoubleC(texts, sink, failed));
    EXPECT_EQ(2u, failed);
    // Values before the failing index have already reached the sink; a failure does not take them
    // back.
    EXPECT_EQ((std::vector<double>{1, 2.5}), sink.got);

    Doubles early;
    early.stopAfter = 1;
    failed = 99;
    // The sink stops after "1", so the unreadable third text is never reached: the call succeeds
    // and failed keeps its 99.
    EXPECT_TRUE(SU::String2DoubleC(texts, early, failed));
    EXPECT_EQ(99u, failed);
    EXPECT_EQ(1u, early.got.size());

    struct Floats : IEnumerate<float> {
        int n = 0;
        bool Enumerate(const float&) override { return ++n, true; }
    } fs;
    const std::vector<std::wstring> good = {L"1", L"2"};
    EXPECT_TRUE(SU::String2FloatC(good, fs, failed));
    EXPECT_EQ(2, fs.n);
}

TEST(StringUtilsNumbers, Double2String) {
    EXPECT_EQ(L"0.100", SU::Double2String(0.1, 3));
    // Not-a-number is written as 0 with either kind of precision.
    EXPECT_EQ(L"0", SU::Double2String(std::nan(""), -1));
    EXPECT_EQ(L"0", SU::Double2String(std::nan(""), 2));
    EXPECT_EQ(L"0.1", SU::Double2String(0.1, -1));
    // A precision of -1 means up to 15 significant digits without trailing zeros, so 0.1 stays
    // "0.1" and pi ends after 14 decimals.
    EXPECT_EQ(L"3.14159265358979", SU::Double2String(3.14159265358979323846, -1));
    EXPECT_EQ(L"-2", SU::Double2String(-2.0, 0));
}

TEST(StringUtilsNumbers, Booleans) {
    EXPECT_EQ(L"1", SU::Bool2String(true, true));
    EXPECT_EQ(L"false", SU::Bool2String(false, false));
    struct Case {
        const wchar_t* text;
        bool def;
        bool result;
    };
    // Words match in any case, and one leading "!" inverts a recognised word. Anything else gives
    // the default as it is: " yes" because blanks are not trimmed, "!" because no word follows,
    // and "!!yes" because only one mark is taken off.
    const Case cases[] = {
        {L"!No", false, true},  {L"!No", true, true},    {L" yes", false, false},
        {L" yes", true, true},  {L"", true, true},       {L"", false, false},
        {L"TRUE", false, true}, {L"y", false, true},     {L"1", false, true},
        {L"0", true, false},    {L"N", true, false},     {L"!yes", true, false},
        {L"!", true, true},     {L"!", false, false},    {L"!!yes", false, false},
        {L"maybe", true, true}, {L"false", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, SU::String2Bool(c.text, c.def)) << c.text << " default " << c.def;
}

TEST(StringUtilsColours, TextForms) {
    // Two upper-case hex digits each for red, green, blue and alpha: 255, 0, 16, 128 give FF, 00,
    // 10, 80.
    EXPECT_EQ(L"xFF001080", SU::Color2String(Color4B(255, 0, 16, 128)));
    EXPECT_EQ(L"x00000000", SU::Color2String(Color4B()));

    struct Case {
        const wchar_t* text;
        bool ok;
        Color4B color;
    };
    const Color4B sentinel(1, 2, 3, 4);
    // Six digits imply alpha 255, eight include it. The failing rows hold wrong lengths or
    // prefixes, a sign and a blank that a lenient number parser might accept, and digits outside
    // ASCII. They expect the sentinel, since a failure must not touch the output.
    const Case cases[] = {
        {L"#ff0010", true, Color4B(255, 0, 16, 255)},
        {L"xFF001080", true, Color4B(255, 0, 16, 128)},
        {L"#1A2b3C4d", true, Color4B(26, 43, 60, 77)},
        {L"xFF00", false, sentinel},
        {L"yFF001080", false, sentinel},
        {L"xFF0010800", false, sentinel},
        {L"#GG0000", false, sentinel},
        {L"#12345 ", false, sentinel},
        {L"x-10000", false, sentinel},
        {L"", false, sentinel},
        {L"#\x0660\x0661"
         L"0000",
         false, sentinel},
    };
    for (const Case& c : cases) {
        Color4B out = sentinel;
        EXPECT_EQ(c.ok, SU::String2Color(out, c.text)) << c.text;
        EXPECT_EQ(c.color, out) << c.text;
        EXPECT_EQ(c.ok, SU::IsColor(c.text)) << c.text;
    }
}

TEST(StringUtilsVectors, String2VectorKeepsMissingComponents) {
    const Vec3d def(7, 8, 9);
    EXPECT_EQ(Vec3d(1, 2, 3), SU::String2Vector(L"1, 2, 3", def));
    EXPECT_EQ(Vec3d(10, 20.5, 9), SU::String2Vector(L"10, 20.5", def));
    EXPECT_EQ(def, SU::String2Vector(L"", def));
    EXPECT_EQ(def, SU::String2Vector(L"abc", def));
    // Only commas separate components, so reading ends after the 1 and y and z come from the
    // default.
    EXPECT_EQ(Vec3d(1, 8, 9), SU::String2Vector(L"1; 2; 3", def));
}

TEST(StringUtilsMatrices, TextsAndMalformedInput) {
    Mat2d m;
    m(0, 0) = 1;
    m(0, 1) = 2;
    m(1, 0) = 3;
    m(1, 1) = 4;
    EXPECT_EQ(m, SU::String2Mat2d(L"1,2;3,4", L',', L';'));
    // With the same separator for columns and rows, only the total of four values can decide where
    // a row ends.
    EXPECT_EQ(m, SU::String2Mat2d(L"1,2,3,4", L',', L','));
    EXPECT_EQ(L"1,2;3,4", SU::Mat2d2String(m, L',', L';'));
    EXPECT_EQ(L"1 2|3 4", SU::Mat2d2String(m, L' ', L'|'));

    const Mat2d identity;
    // Each text has the wrong number of rows or of values in a row; the result is then a
    // default-constructed matrix, not a partly filled one.
    const wchar_t* bad[] = {L"1,2;3", L"1,2;3,4;5,6", L"1,2,3;4,5", L"", L";", L"1,2,3"};
    for (const wchar_t* t : bad)
        EXPECT_EQ(identity, SU::String2Mat2d(t, L',', L';')) << t;
    EXPECT_EQ(identity, SU::String2Mat2d(L"1,2,3", L',', L','));

    Mat2d withZero;
    // The counts are right in this text, so unreadable or missing pieces become 0 rather than
    // rejecting the whole matrix.
    withZero(0, 0) = 1;
    withZero(0, 1) = 0;
    withZero(1, 0) = 0;
    withZero(1, 1) = 4;
    EXPECT_EQ(withZero, SU::String2Mat2d(L"1,x;,4", L',', L';')) << "unreadable pieces are 0";

    Mat4d t;
    // Only the last row is changed; the expected text shows that the rest starts as the identity.
    t(3, 0) = 1e20;
    t(3, 1) = -0.125;
    t(3, 2) = 1.0 / 3.0;
    const std::wstring text = SU::Mat4d2String(t, L',', L';');
    EXPECT_EQ(L"1,0,0,0;0,1,0,0;0,0,1,0;1e+20,-0.125,0.333333333333333,1", text);
    const Mat4d back = SU::String2Mat4d(text, L',', L';');
    EXPECT_DOUBLE_EQ(t(3, 0), back(3, 0));
    // Numbers are written with 15 significant digits, so 1/3 returns slightly off and needs a
    // tolerance.
    EXPECT_NEAR(t(3, 2), back(3, 2), 1e-15);

    // Nine different values make a swapped row and column show up in the round trip.
    Mat3d m3;
    for (int i = 0; i < 9; ++i)
        m3.data()[i] = i + 1;
    EXPECT_EQ(m3, SU::String2Mat3d(SU::Mat3d2String(m3, L'\t', L'\n'), L'\t', L'\n'));
}

TEST(StringUtilsText, Trim) {
    EXPECT_EQ(L"a b", SU::Trim(L" \t\na b\r\n "));
    EXPECT_EQ(L"a b \n", SU::TrimLeft(L" \ta b \n"));
    EXPECT_EQ(L" \ta b", SU::TrimRight(L" \ta b \n"));
    EXPECT_EQ(L"", SU::Trim(L" \t\r\n"));
    EXPECT_EQ(L"", SU::Trim(L""));
}

TEST(StringUtilsText, EllipsesShorten) {
    // The blanks at both ends are trimmed before measuring, which leaves ten characters.
    const std::wstring t = L"  abcdefghij  ";
    // The three dots count towards the limit, so 7 leaves four letters, two on each side.
    EXPECT_EQ(L"ab...ij", SU::EllipsesShorten(t, 7, SU::EllipsesMiddle));
    EXPECT_EQ(L"...ghij", SU::EllipsesShorten(t, 7, SU::EllipsesStart));
    EXPECT_EQ(L"abcd...", SU::EllipsesShorten(t, 7, SU::EllipsesEnd));
    // A limit of 3 leaves no room for a letter beside the dots, so the text comes back trimmed but
    // whole. The same holds for a limit of 0 and for an unknown position.
    EXPECT_EQ(L"abcdefghij", SU::EllipsesShorten(t, 3, SU::EllipsesEnd));
    EXPECT_EQ(L"abcdefghij", SU::EllipsesShorten(t, 10, SU::EllipsesEnd));
    EXPECT_EQ(L"abcdefghij", SU::EllipsesShorten(t, 0, SU::EllipsesMiddle));
    EXPECT_EQ(L"...j", SU::EllipsesShorten(t, 4, SU::EllipsesStart));
    EXPECT_EQ(L"...j", SU::EllipsesShorten(t, 4, SU::EllipsesMiddle));
    // Three letters remain here, and the odd one goes to the end: one in front, two behind. With a
    // limit of 4 the single letter goes to the end as well.
    EXPECT_EQ(L"a...ij", SU::EllipsesShorten(t, 6, SU::EllipsesMiddle));
    EXPECT_EQ(L"abcdefghij", SU::EllipsesShorten(t, 7, static_cast<SU::EllipsesPos>(9)));
    for (unsigned max = 4; max < 10; ++max)
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(max, SU::EllipsesShorten(t, max, static_cast<SU::EllipsesPos>(p)).size());
}

TEST(StringUtilsText, Split) {
    struct Case {
        const wchar_t* text;
        const wchar_t* sep;
        bool result;
        std::vector<std::wstring> pieces;
    };
    // Empty text gives no pieces and an empty separator gives the text as one piece; both return
    // false. A separator at the end adds an empty last piece. Matching runs from the left, so
    // ":::" is split as "::" with the third colon left on the next piece.
    const std::vector<Case> cases = {
        {L"abc", L"", false, {L"abc"}},
        {L"", L",", false, {}},
        {L"", L"", false, {}},
        {L"a,,b,", L",", true, {L"a", L"", L"b", L""}},
        {L"abc", L",", true, {L"abc"}},
        {L",", L",", true, {L"", L""}},
        {L"a::b:::c", L"::", true, {L"a", L"b", L":c"}},
    };
    for (const Case& c : cases) {
        Collect sink;
        EXPECT_EQ(c.result, SU::Split(c.text, c.sep, sink)) << c.text;
        EXPECT_EQ(c.pieces, sink.items) << c.text;
    }
    Collect stop;
    stop.answer = false;
    SU::Split(L"a,b,c", L",", stop);
    EXPECT_EQ(3u, stop.items.size()) << "the sink's answer is not consulted";
}

TEST(StringUtilsText, ReplaceNeverRescansInsertedText) {
    // If the inserted "aa" were searched again, the replacement would never end.
    EXPECT_EQ(L"xaax", SU::Replace(L"xax", L"a", L"aa"));
    EXPECT_EQ(L"", SU::Replace(L"aaaa", L"aa", L""));
    // An empty search text matches nothing, so the input comes back unchanged.
    EXPECT_EQ(L"abc", SU::Replace(L"abc", L"", L"x"));
    EXPECT_EQ(L"abc", SU::Replace(L"abc", L"", L""));
    EXPECT_EQ(L"1-2-3", SU::Replace(L"1, 2, 3", L", ", L"-"));
}

TEST(StringUtilsText, CaseAndAffixes) {
    EXPECT_EQ(L"abc", SU::ToLowerCase(L"AbC"));
    EXPECT_EQ(L"ABC", SU::ToUpperCase(L"AbC"));

    EXPECT_TRUE(SU::StartsWith(L"Hello", L"He"));
    EXPECT_FALSE(SU::StartsWith(L"Hello", L"he"));
    EXPECT_TRUE(SU::StartsWith(L"Hello", L"he", false));
    // Text shorter than the prefix must be refused without reading past its end.
    EXPECT_FALSE(SU::StartsWith(L"He", L"Hello", false));
    EXPECT_TRUE(SU::StartsWith(L"x", L""));
    EXPECT_TRUE(SU::EndsWith(L"file.SHP", L".shp", false));
    EXPECT_FALSE(SU::EndsWith(L"file.SHP", L".shp"));
    EXPECT_FALSE(SU::EndsWith(L"p", L".shp", false));
    // Only units below U+0100 fold without case sensitivity.
    EXPECT_FALSE(SU::StartsWith(L"\x0391x", L"\x03B1", false));

    EXPECT_TRUE(SU::Contains(L"Hello World", L"o W"));
    EXPECT_FALSE(SU::Contains(L"Hello World", L"o w"));
    EXPECT_TRUE(SU::Contains(L"Hello World", L"O w", false));
    EXPECT_FALSE(SU::Contains(L"ab", L"abc", false));
    EXPECT_TRUE(SU::Contains(L"ab", L""));
}

TEST(StringUtilsText, IsNameUnique) {
    struct Case {
        std::vector<std::wstring> names;
        std::wstring name;
        bool unique;
        std::wstring result;
    };
    // A taken name gets the next free number: a suffix like " (3)" continues at 4, and a name
    // without one starts at 2. The suffix counts only with white space before it, so "(1)" becomes
    // "(1) (2)", and a tab there turns into a blank. Numbers wrap at 32 bits, so 4294967295 is
    // followed by 0.
    const std::vector<Case> cases = {
        {{L"A", L"A (2)"}, L"A", false, L"A (3)"},
        {{L"Report (3)"}, L"Report (3)", false, L"Report (4)"},
        {{L"A", L"B"}, L"C", true, L"C"},
        {{}, L"C", true, L"C"},
        {{L"X (0)"}, L"X (0)", false, L"X (1)"},
        {{L"(1)"}, L"(1)", false, L"(1) (2)"},
        {{L" (1)"}, L" (1)", false, L" (2)"},
        {{L"A\t(5)"}, L"A\t(5)", false, L"A (6)"},
        {{L"A (x)"}, L"A (x)", false, L"A (x) (2)"},
        {{L"A (4294967295)"}, L"A (4294967295)", false, L"A (0)"},
        {{L"A (99999999999999999999)"}, L"A (99999999999999999999)", false, L"A (1)"},
        {{L"N", L"N (2)", L"N (3)", L"N (4)"}, L"N", false, L"N (5)"},
    };
    for (const Case& c : cases) {
        // A copy is needed because the call rewrites its argument when the name is taken.
        std::wstring name = c.name;
        EXPECT_EQ(c.unique, SU::IsNameUnique(c.names, name)) << c.name;
        EXPECT_EQ(c.result, name) << c.name;
    }
}

TEST(StringUtilsText, XmlAndUrlEncoding) {
    EXPECT_EQ(L"&lt;a href=&quot;x&quot;&gt;Tom&apos;s &amp; co&lt;/a&gt;",
              SU::xmlEncode(L"<a href=\"x\">Tom's & co</a>"));
    EXPECT_EQ(L"plain \x00E9", SU::xmlEncode(L"plain \x00E9"));

    struct Case {
        const wchar_t* text;
        bool keep;
        const char* url;
    };
    // The keep flag leaves reserved characters such as "/" and "?" as they are, while blanks, "%"
    // and "#" are encoded either way. Other characters become UTF-8 first and each byte is then
    // escaped, so the euro sign gives three escapes.
    const Case cases[] = {
        {L"a b/c", false, "a%20b%2Fc"},
        {L"a b/c", true, "a%20b/c"},
        {L"!'()*-._~", false, "!'()*-._~"},
        {L"$&+,/:;=?@", false, "%24%26%2B%2C%2F%3A%3B%3D%3F%40"},
        {L"$&+,/:;=?@", true, "$&+,/:;=?@"},
        {L"%#\n", true, "%25%23%0A"},
        {L"", false, ""},
        {L"\x20AC", false, "%E2%82%AC"},
        {L"\x1F600", false, "%F0%9F%98%80"},
        // Text that went through UTF-16 unit by unit: the pair is one character.
        {L"\xD83D\xDE00", false, "%F0%9F%98%80"},
        {L"\xD83Dx", false, "%EF%BF%BDx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.url, SU::urlEncode(c.text, c.keep)) << c.url;
    EXPECT_EQ("ab", SU::urlEncode(std::wstring(L"ab\0cd", 5), false));
}

TEST(StringUtilsText, CreateGUID) {
    std::set<std::wstring> seen;
    for (int i = 0; i < 50; ++i) {
        const std::wstring g = SU::CreateGUID();
        // 32 hex digits and four hyphens, without braces. Asserted first because the loop and its
        // fixed positions rely on this length.
        ASSERT_EQ(36u, g.size());
        for (size_t k = 0; k < g.size(); ++k) {
            if (k == 8 || k == 13 || k == 18 || k == 23)
                EXPECT_EQ(L'-', g[k]);
            else
                EXPECT_TRUE((g[k] >= L'0' && g[k] <= L'9') || (g[k] >= L'A' && g[k] <= L'F')) << g;
        }
        seen.insert(g);
    }
    EXPECT_EQ(50u, seen.size());
}

TEST(StringUtilsParsers, RandomTextsGiveFailureResults) {
    std::mt19937 rng(99);
    // Mostly characters that the parsers give meaning to, so many texts are nearly valid and reach
    // further into the parsing than pure noise would.
    const std::wstring alphabet = L"0123456789abcdefxX#,;.-+eE ()\t\n%\x00E9\x20AC";
    for (int round = 0; round < 1000; ++round) {
        std::wstring t;
        // Lengths run from 0 to 19, so empty texts are tried too.
        for (int n = rng() % 20; n > 0; --n)
            t += alphabet[rng() % alphabet.size()];
        Color4B c(1, 2, 3, 4);
        // A random text may happen to be a valid colour, so the output is checked only after a
        // failure.
        if (!SU::String2Color(c, t)) {
            ASSERT_EQ(Color4B(1, 2, 3, 4), c) << "unchanged on failure";
        }
        // The results are ignored from here on; these calls need only return without throwing.
        SU::String2Int(t, 0);
        SU::String2Double(t, 0);
        SU::String2Bool(t, false);
        SU::String2Vector(t);
        SU::String2Mat2d(t, L',', L';');
        SU::String2Mat3d(t, L',', L',');
        SU::String2Mat4d(t, L' ', L'\n');
        std::wstring name = t;
        // Both the name and its likely first replacement are taken, so the call must report a
        // clash and change the name.
        const std::vector<std::wstring> names = {t, t + L" (2)"};
        EXPECT_FALSE(SU::IsNameUnique(names, name));
        EXPECT_NE(t, name);
        SU::urlEncode(t, rng() % 2 == 0);
    }
}

} // namespace string_utils_test
