/*
 * Checks how C++ values become script values and come back: 64-bit integers, enum values, dates,
 * sequences and wide strings, then the text of argument errors and the sinks through which a C++
 * producer feeds a script. The tests make their own RecordedEngine, push values through
 * toScriptValue, qscriptvalue_cast or a conversion function, and compare what arrives. Lossy Int64
 * conversions still give a value and report the loss in the log, so those tests hold a LogCapture
 * around the conversion and count warnings by their opening words.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTime>
#include <QVector>

#include <gtest/gtest.h>

#include "ScriptTestApp.h"
#include "svscript/EnumerateCallback.h"
#include "svscript/Enums.h"
#include "svscript/Int64.h"
#include "svscript/ScriptConversions.h"
#include "svscript/Vec2d.h"
#include "svtest/LogCapture.h"

namespace conversions_test {

using scripttest::RecordedEngine;
using velm::js::Int64;

// Counts the captured warnings whose text opens with start. Giving rfind position 0 lets it match
// only at the very beginning, so whatever value follows the fixed words does not matter.
int Warnings(svtest::LogCapture& log, const std::string& start) {
    int n = 0;
    for (const svtest::LogEntry& e : log.entries())
        if (e.level == log4cplus::WARN_LOG_LEVEL && e.message.rfind(start, 0) == 0)
            ++n;
    return n;
}

TEST(Int64Conversion, ToScriptWarnsWhereADoubleLosesTheValue) {
    struct Case {
        std::int64_t value;
        // A double holds 53 significant bits, so 2^53 + 1 arrives as 2^53 and warns. The smallest
        // int64 is exactly -2^63 and survives, while the largest, 2^63 - 1, rounds up to 2^63 and
        // counts as lost.
        double number;
        bool warns;
    } cases[] = {
        {0, 0.0, false},
        {-1, -1.0, false},
        {9007199254740992LL, 9007199254740992.0, false}, // 2^53
        {9007199254740993LL, 9007199254740992.0, true},  // 2^53 + 1
        {-9007199254740993LL, -9007199254740992.0, true},
        {std::numeric_limits<std::int64_t>::max(), 9223372036854775808.0, true},
        {std::numeric_limits<std::int64_t>::min(), -9223372036854775808.0, false},
    };
    RecordedEngine r;
    for (const Case& c : cases) {
        // A new capture for each case keeps the warnings of earlier conversions out of this count.
        svtest::LogCapture log;
        const QScriptValue v = r.engine->toScriptValue(Int64(c.value));
        EXPECT_TRUE(v.isNumber());
        EXPECT_EQ(v.toNumber(), c.number) << c.value;
        EXPECT_EQ(Warnings(log, "cannot convert the int64 value for proper use in JavaScript: "),
                  c.warns ? 1 : 0)
            << c.value;
    }
}

// Expected values follow ECMAScript's ToNumber, as node evaluates Number(x), then truncation.
TEST(Int64Conversion, FromScriptTruncatesAndWarnsOnLoss) {
    // The result for values that have no int64 at all, such as NaN, 'abc' or 1e19. The last case
    // yields the same number legitimately and without a warning, so the result alone does not tell
    // failure from success.
    const std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* script;
        std::int64_t value;
        bool warns;
    } cases[] = {
        {"42", 42, false},
        {"'42'", 42, false},
        {"' 12 '", 12, false},
        {"'0x10'", 16, false},
        {"''", 0, false},
        {"null", 0, false},
        {"true", 1, false},
        {"1.5", 1, true},
        {"-1.5", -1, true},
        {"NaN", kMin, true},
        {"undefined", kMin, true},
        {"'abc'", kMin, true},
        {"1e19", kMin, true},
        {"-1e19", kMin, true},
        {"Infinity", kMin, true},
        {"9007199254740992", 9007199254740992LL, false},
        {"-9223372036854775808", kMin, false},
    };
    RecordedEngine r;
    for (const Case& c : cases) {
        svtest::LogCapture log;
        // The cast does the conversion, so it has to run while the capture above is alive.
        const Int64 value = qscriptvalue_cast<Int64>(r.engine->evaluate(c.script));
        EXPECT_EQ(value.value(), c.value) << c.script;
        EXPECT_EQ(Warnings(log, "cannot convert the JavaScript value to int64: "), c.warns ? 1 : 0)
            << c.script;
    }
}

TEST(EnumConversion, NumbersAsUnsigned32AndAnythingElseUndefined) {
    RecordedEngine r;
    using velm::js::Enums;
    // Enum values go out as unsigned 32-bit numbers: -1 has all 32 bits set, which reads as 2^32 -
    // 1 = 4294967295.
    EXPECT_EQ(r.engine->toScriptValue(Enums::UndefinedCatalogType).toNumber(), 4294967295.0);
    EXPECT_EQ(r.engine->toScriptValue(Enums::Intersect).toNumber(), 3.0);
    struct Case {
        const char* script;
        // 4294967295 comes back as -1, the reverse of the step above. A fraction is cut, 3.7 to 3,
        // and -2 passes through unchanged, so the cast does not prove that a number names an enum
        // value. Strings and null give -1 without being parsed, even '1'.
        int value;
    } cases[] = {{"1", 1},           {"'Add'", -1}, {"'1'", -1}, {"null", -1},
                 {"4294967295", -1}, {"3.7", 3},    {"-2", -2}};
    for (const Case& c : cases)
        EXPECT_EQ(
            static_cast<int>(qscriptvalue_cast<Enums::OperationType>(r.engine->evaluate(c.script))),
            c.value)
            << c.script;
    // A string rejected as -1 fails every check but the catalogue type's.
    const auto fromText = qscriptvalue_cast<Enums::CatalogType>(r.engine->evaluate("'1'"));
    EXPECT_TRUE(Enums::IsValidEnum(fromText));
    EXPECT_FALSE(
        Enums::IsValidEnum(qscriptvalue_cast<Enums::OperationType>(r.engine->evaluate("'1'"))));
}

TEST(DateConversion, DateOnlyBothWays) {
    RecordedEngine r;
    // The time of 14:30 is there to be dropped: the script date is midnight, local time, of the
    // same day.
    const FdoDateTime date(2011, 3, 4, 14, 30, 0.0f);
    const QScriptValue v = r.engine->toScriptValue(date);
    ASSERT_TRUE(v.isDate());
    EXPECT_EQ(v.toDateTime(), QDateTime(QDate(2011, 3, 4), QTime(0, 0), Qt::LocalTime));

    FdoDateTime back;
    velm::js::ScriptConversions::DateFromScript(QScriptValue("2011-03-04"), back);
    EXPECT_EQ(back.year, 2011);
    EXPECT_EQ(back.month, 3);
    EXPECT_EQ(back.day, 4);

    // A Date object's text is not a date-only text: the target stays as it was.
    FdoDateTime untouched(static_cast<FdoInt16>(1999), static_cast<FdoInt8>(12),
                          static_cast<FdoInt8>(31));
    velm::js::ScriptConversions::DateFromScript(v, untouched);
    EXPECT_EQ(untouched.year, 1999);
    EXPECT_EQ(untouched.month, 12);
    EXPECT_EQ(untouched.day, 31);
    // Month and day need two digits: 2011-3-4 is refused, and the target keeps the year 1999.
    velm::js::ScriptConversions::DateFromScript(QScriptValue("2011-3-4"), untouched);
    EXPECT_EQ(untouched.year, 1999);
}

TEST(SequenceConversion, ArraysAndObjectsWithoutLength) {
    RecordedEngine r;
    EXPECT_EQ(qscriptvalue_cast<QVector<int>>(r.engine->evaluate("[1, 2, 3]")),
              (QVector<int>{1, 2, 3}));
    // An object without a length has nothing to walk through and gives an empty vector instead of
    // an error.
    EXPECT_TRUE(qscriptvalue_cast<QVector<int>>(r.engine->evaluate("({a: 1})")).isEmpty());
    // Elements go through the conversion of their own type, so the string '6' becomes the integer
    // 6.
    const QVector<Int64> ids = qscriptvalue_cast<QVector<Int64>>(r.engine->evaluate("[5, '6']"));
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(ids[1].value(), 6);
    const QScriptValue list = r.engine->toScriptValue(QStringList{"a", "b"});
    EXPECT_TRUE(list.isArray());
    EXPECT_EQ(list.property("length").toInt32(), 2);
    EXPECT_EQ(list.property(1).toString(), "b");
    const QScriptValue wide = r.engine->toScriptValue(static_cast<const wchar_t*>(L"w\u00e9"));
    EXPECT_EQ(wide.toString(), QString::fromUtf8("w\xC3\xA9"));
    EXPECT_EQ(r.engine->toScriptValue(static_cast<const wchar_t*>(nullptr)).toString(), "");
}

// A native function that does nothing but fail. The message builder puts the method name before
// each parameter list, so (Model) becomes the line Pick(Model).
QScriptValue ThrowTwoCandidates(QScriptContext* context, QScriptEngine*) {
    return velm::js::Vec2d::ThrowTypeError(context, "Pick", {"(Model)", "(int, Vec2d)"});
}

TEST(TypeError, TwoCandidatesGiveThreeLines) {
    RecordedEngine r;
    r.engine->globalObject().setProperty("pick", r.engine->newFunction(&ThrowTwoCandidates));
    // The script catches the error itself and returns an array: index 0 tells whether it is an
    // Error, index 1 holds its message.
    const QScriptValue v =
        r.Run("var m; try { pick(); } catch (e) { m = [e instanceof Error, e.message]; } m");
    EXPECT_TRUE(v.property(0).toBool());
    EXPECT_EQ(v.property(1).toString(), "TypeError: wrong argument type in call to Pick; "
                                        "candidates are\nPick(Model)\nPick(int, Vec2d)\n");
}

TEST(TypeError, ConstructorsWithScriptOwnershipAndTheEnumKeys) {
    RecordedEngine r;
    EXPECT_EQ(r.Run("velm.Enums.Add").toInt32(), 1);
    EXPECT_EQ(r.Run("new velm.Enums() instanceof Object").toBool(), true);
    EXPECT_EQ(r.Run("var v = new velm.Vec2d(1, 2); v.X").toNumber(), 1.0);
}

// A producer of 1, 2, 3 that stops where the sink says so.
int Produce(orv::IEnumerate<int>& sink) {
    // Counts the items offered, including one the sink refuses: stopping at the first gives 1,
    // taking everything gives 3.
    int fed = 0;
    for (int i = 1; i <= 3; ++i) {
        ++fed;
        if (!sink.Enumerate(i))
            break;
    }
    return fed;
}

// Among these callbacks only the boolean false stops the run by its return value; returning
// nothing, true or 0 lets all three items through. An exception stops it too and leaves its text
// in error. A target that is an array instead of a function has the items appended to it.
TEST(EnumerateCallback, SinksStopRunOnAndReport) {
    struct Case {
        const char* target;
        int fed;
        const char* seen;
        const char* error;
    } cases[] = {
        {"(function (i) { seen.push(i); return false; })", 1, "1", ""},
        {"(function (i) { seen.push(i); })", 3, "1,2,3", ""},
        {"(function (i) { seen.push(i); return true; })", 3, "1,2,3", ""},
        {"(function (i) { seen.push(i); return 0; })", 3, "1,2,3", ""},
        {"(function (i) { seen.push(i); throw new Error('boom'); })", 1, "1",
         "Failed to call callback function: Error: boom"},
        {"seen", 3, "1,2,3", ""},
    };
    for (const Case& c : cases) {
        RecordedEngine r;
        r.Run("var seen = [];");
        QString error;
        velm::js::EnumerateCallback<int> sink(r.engine.get(), r.engine->evaluate(c.target), &error);
        EXPECT_EQ(Produce(sink), c.fed) << c.target;
        // The throwing callback can leave an exception pending in the engine; clearing it keeps
        // the read of seen below independent of it.
        r.engine->clearExceptions();
        EXPECT_EQ(r.engine->evaluate("seen.join(',')").toString(), c.seen) << c.target;
        EXPECT_EQ(error, c.error) << c.target;
    }
}

} // namespace conversions_test
