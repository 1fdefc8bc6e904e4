/*
 * Checks the typed value class fdo::Value through its public calls: which type a value reports,
 * what each conversion returns for it, how values compare, and what arithmetic leaves in its
 * result. Conversion, ordering and arithmetic run from tables of rows, with separate checks for
 * what a row can't express, such as pointer identity, reuse of a result and results that are also
 * operands. Ownership is tested by changing the caller's buffer afterwards and seeing which values
 * notice. Values are built fresh inside each test, so the tests share no state and may run in any
 * order.
 */
#include "featuredb/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace value_test {

using fdo::Value;

namespace {

// Copies the text out, so it can be called on a temporary and its result compared by content, not
// by address. The marker stands in for a null pointer, from which a std::wstring must not be
// built.
std::wstring Str(const Value& v) {
    const wchar_t* s = v.AsString();
    return s ? s : L"<null>";
}

// The vector dies when this returns, so it relies on the constructor copying the bytes. Pass at
// least one byte: an empty vector may have a null data(), and a null pointer gives a null value
// instead of a blob.
Value Blob(std::vector<unsigned char> bytes) {
    return Value(bytes.data(), static_cast<int>(bytes.size()));
}

} // namespace

TEST(ValueTest, DefaultIsNullAndInvalidateIsUndefined) {
    Value v;
    EXPECT_EQ(v.Type(), Value::kNull);
    EXPECT_TRUE(v.IsNull());
    EXPECT_TRUE(v.IsValid());
    // Null and undefined are separate states: null is valid, while an undefined value is neither
    // valid nor null.
    v.Invalidate();
    EXPECT_EQ(v.Type(), Value::kUndefined);
    EXPECT_FALSE(v.IsValid());
    EXPECT_FALSE(v.IsNull());
    // Pins the object to three pointers, 24 bytes on a 64-bit build, so a new field that enlarges
    // it fails here.
    EXPECT_EQ(sizeof(Value), 3 * sizeof(void*));
}

TEST(ValueTest, NullPointersGiveNull) {
    EXPECT_TRUE(Value(static_cast<const wchar_t*>(nullptr)).IsNull());
    EXPECT_TRUE(Value(static_cast<const void*>(nullptr), 4).IsNull());
    // Starting from an integer shows that Reset itself produced the null, since a default value is
    // null already.
    Value v(5);
    v.Reset(static_cast<const wchar_t*>(nullptr), false);
    EXPECT_TRUE(v.IsNull());
    v.Reset(5);
    v.Reset(static_cast<const void*>(nullptr), 3, true);
    EXPECT_TRUE(v.IsNull());
}

// One input and the results expected from the four conversions.
struct ConversionCase {
    const char* name;
    Value value;
    bool asBool;
    std::int64_t asInt;
    double asReal;
    const wchar_t* asString; // null: null pointer
};

TEST(ValueTest, ConversionTable) {
    Value undef;
    undef.Invalidate();
    // Text is read as far as it parses: for "  -12.5e1xyz" the integer stops at the dot and gives
    // -12, while the real takes the exponent too, -12.5 * 10 = -125. A double too large for 64
    // bits, such as 1e20, is clamped to the maximum.
    const std::vector<ConversionCase> cases = {
        {"undefined", undef, false, 0, 0, nullptr},
        {"null", Value(), false, 0, 0, nullptr},
        {"true", Value(true), true, 1, 1, L"true"},
        {"false", Value(false), false, 0, 0, L"false"},
        {"int -5", Value(-5), true, -5, -5, L"-5"},
        {"int 0", Value(0), false, 0, 0, L"0"},
        {"int64 max", Value(std::numeric_limits<std::int64_t>::max()), true,
         std::numeric_limits<std::int64_t>::max(), 9223372036854775807.0, L"9223372036854775807"},
        {"double 1.0 never true", Value(1.0), false, 1, 1.0, L"1"},
        {"double 0.1", Value(0.1), false, 0, 0.1, L"0.1"},
        {"double 1/3", Value(1.0 / 3), false, 0, 1.0 / 3, L"0.3333333333333333"},
        {"double -2.7 truncates", Value(-2.7), false, -2, -2.7, L"-2.7"},
        {"double 1e20", Value(1e20), false, std::numeric_limits<std::int64_t>::max(), 1e20,
         L"1e+20"},
        {"text TRUE", Value(L"TRUE"), true, 0, 0, L"TRUE"},
        {"text yes", Value(L"yes"), false, 0, 0, L"yes"},
        {"text number", Value(L"  -12.5e1xyz"), false, -12, -125, L"  -12.5e1xyz"},
        {"text plus", Value(L"+7"), false, 7, 7, L"+7"},
        {"text dot", Value(L".5"), false, 0, 0.5, L".5"},
        {"text no exponent digits", Value(L"3e"), false, 3, 3, L"3e"},
        {"text empty", Value(L""), false, 0, 0, L""},
        {"blob", Blob({1, 2}), false, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.AsBool(), c.asBool);
        EXPECT_EQ(c.value.AsInt(), c.asInt);
        EXPECT_DOUBLE_EQ(c.value.AsReal(), c.asReal);
        // A null expectation needs a check on the pointer itself, because Str would turn it into
        // the marker text.
        if (c.asString)
            EXPECT_EQ(Str(c.value), c.asString);
        else
            EXPECT_EQ(c.value.AsString(), nullptr);
        EXPECT_EQ(c.value.AsBlob() != nullptr, c.value.Type() == Value::kBlob);
    }
}

TEST(ValueTest, ConversionOperatorsAreTheFourConversions) {
    // The integer of this text is 0, so going through AsInt would give false.
    const bool b = Value(L"TRUE"); // AsBool, not the integer of the text
    EXPECT_TRUE(b);
    const std::int64_t i = Value(L"42x");
    EXPECT_EQ(i, 42);
    const double d = Value(true);
    EXPECT_EQ(d, 1.0);
    // The temporary is gone after this statement, so the pointer is only compared with null and
    // not read through.
    const wchar_t* s = Value(L"t");
    EXPECT_NE(s, nullptr);
    if (Value(1.0))
        ADD_FAILURE() << "a double never reads as true";
}

TEST(ValueTest, NanAsIntIsZero) {
    EXPECT_EQ(Value(std::nan("")).AsInt(), 0);
    // Casting an out-of-range double to an integer is undefined in C++, so the range has to be
    // tested before the cast. Here the result is clamped to the minimum.
    EXPECT_EQ(Value(-1e300).AsInt(), std::numeric_limits<std::int64_t>::min());
}

TEST(ValueTest, CachedTextIsAlignedAndDiscardedOnEveryChange) {
    Value v(5);
    const wchar_t* first = v.AsString();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 16, 0u);
    // Asking for text must not turn the integer into a text value; the string is kept beside the
    // number.
    EXPECT_EQ(v.Type(), Value::kInt);
    EXPECT_EQ(v.AsString(), first); // kept until the value changes
    // From here each change follows a read of the text, so a cached string exists that would show
    // up if the change failed to discard it.
    Value::Neg(v);
    EXPECT_EQ(Str(v), L"-5");
    Value::Add(v, v, Value(10));
    EXPECT_EQ(Str(v), L"5");
    v.Reset(2.5);
    EXPECT_EQ(Str(v), L"2.5");
    Value::Neg(v);
    EXPECT_EQ(Str(v), L"-2.5");
    v.Reset(true);
    EXPECT_EQ(Str(v), L"true");
    v.CopyFrom(Value(7));
    EXPECT_EQ(Str(v), L"7");
    v = Value(false);
    EXPECT_EQ(Str(v), L"false");
    v.Reset(static_cast<std::int64_t>(42));
    EXPECT_EQ(Str(v), L"42");
    // 1.5 is exact in a float, so widening it adds no stray digits to the text.
    v.Reset(1.5f);
    EXPECT_EQ(Str(v), L"1.5");
    v.Reset();
    EXPECT_EQ(v.AsString(), nullptr);
    v.Reset(3);
    EXPECT_EQ(Str(v), L"3");
    v.Invalidate();
    EXPECT_EQ(v.AsString(), nullptr);
    EXPECT_EQ(v.Type(), Value::kUndefined);
}

TEST(ValueTest, OwnedAndBorrowedText) {
    wchar_t buffer[] = L"abc";
    Value borrowed;
    borrowed.Reset(buffer, false);
    EXPECT_EQ(borrowed.Type(), Value::kBorrowedText);
    EXPECT_EQ(borrowed.AsString(), buffer);

    Value owned;
    owned.CopyFrom(borrowed);
    EXPECT_EQ(owned.Type(), Value::kText);
    EXPECT_NE(owned.AsString(), buffer);
    // Writing to the buffer after the copy tells the two apart: the owned value keeps "abc", the
    // borrowed one reads "xbc".
    buffer[0] = L'x';
    EXPECT_EQ(Str(owned), L"abc");
    EXPECT_EQ(Str(borrowed), L"xbc");

    // Copy construction and assignment both turn borrowed text into owned text, so a copy doesn't
    // depend on the caller's buffer.
    Value copied(borrowed);
    EXPECT_EQ(copied.Type(), Value::kText);
    Value assigned;
    assigned = borrowed;
    EXPECT_EQ(assigned.Type(), Value::kText);
    EXPECT_NE(assigned.AsString(), buffer);

    Value fromOwn(L"own");
    // The source lies in storage that Reset is about to replace, so it must be copied before that
    // storage is released.
    fromOwn.Reset(fromOwn.AsString(), true); // replacing with its own text
    EXPECT_EQ(Str(fromOwn), L"own");
    fromOwn.Reset(fromOwn.AsString(), false); // borrowing its own text keeps a copy
    EXPECT_EQ(Str(fromOwn), L"own");
}

TEST(ValueTest, OwnedAndBorrowedBlob) {
    unsigned char bytes[] = {1, 2, 3};
    Value borrowed;
    borrowed.Reset(bytes, 3, false);
    EXPECT_EQ(borrowed.Type(), Value::kBorrowedBlob);
    EXPECT_EQ(borrowed.AsBlob(), bytes);
    EXPECT_EQ(borrowed.BlobLen(), 3);
    Value owned(borrowed);
    EXPECT_EQ(owned.Type(), Value::kBlob);
    EXPECT_EQ(owned.BlobLen(), 3);
    EXPECT_NE(owned.AsBlob(), bytes);
    bytes[0] = 9;
    EXPECT_EQ(owned.AsBlob()[0], 1);
    Value copy;
    copy.Reset(bytes, 3, true);
    EXPECT_EQ(copy.Type(), Value::kBlob);
    EXPECT_EQ(copy.AsBlob()[0], 9);
    // Length 0 with a real pointer is an empty blob, unlike a null pointer, which gives null.
    Value empty(bytes, 0);
    EXPECT_EQ(empty.Type(), Value::kBlob);
    EXPECT_EQ(empty.BlobLen(), 0);
}

// Two operands and whether the first sorts before the second.
struct OrderCase {
    const char* name;
    Value a;
    Value b;
    bool less;
};

TEST(ValueTest, OrderingTable) {
    Value undef;
    undef.Invalidate();
    wchar_t ab[] = L"ab";
    Value borrowedAb;
    borrowedAb.Reset(ab, false);
    // Null sorts before the other types, and numbers come before text, text before blobs. Blobs
    // compare by length first, so {255, 255} precedes {0, 0, 0}; at equal length bytes count as
    // unsigned, putting 2 before 200.
    const std::vector<OrderCase> cases = {
        {"abc < abd", Value(L"abc"), Value(L"abd"), true},
        {"b !< ab", Value(L"b"), Value(L"ab"), false},
        {"prefix first", Value(L"ab"), Value(L"abc"), true},
        {"owned vs borrowed text", Value(L"aa"), borrowedAb, true},
        {"case sensitive", Value(L"Z"), Value(L"a"), true},
        {"code points unsigned", Value(L"z"), Value(L"\U0001F600"), true},
        {"int 10 < text 9", Value(10), Value(L"9"), true},
        {"text 9 !< int 10", Value(L"9"), Value(10), false},
        {"int 2 < double 2.5", Value(2), Value(2.5), true},
        {"double 2.5 !< int 2", Value(2.5), Value(2), false},
        {"false < true", Value(false), Value(true), true},
        {"true < int 2", Value(true), Value(2), true},
        {"int 1 !< true", Value(1), Value(true), false},
        {"NaN !< 1", Value(std::nan("")), Value(1.0), false},
        {"1 !< NaN", Value(1.0), Value(std::nan("")), false},
        {"null < blob", Value(), Blob({1}), true},
        {"null < int", Value(), Value(1), true},
        {"null < undefined", Value(), undef, true},
        {"int !< null", Value(1), Value(), false},
        {"blob !< null", Blob({1}), Value(), false},
        {"undefined !< null", undef, Value(), false},
        {"null !< null", Value(), Value(), false},
        {"int < blob", Value(1), Blob({1}), true},
        {"text < blob", Value(L"x"), Blob({0}), true},
        {"blob !< text", Blob({1}), Value(L"x"), false},
        {"blob of 2 < blob of 3", Blob({255, 255}), Blob({0, 0, 0}), true},
        {"blob bytes unsigned", Blob({1, 2}), Blob({1, 200}), true},
        {"equal blobs", Blob({1, 2}), Blob({1, 2}), false},
        {"undefined !< int", undef, Value(1), false},
        {"int !< undefined", Value(1), undef, false},
        {"int64 compare", Value(std::numeric_limits<std::int64_t>::min()), Value(0), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a < c.b, c.less);
        EXPECT_EQ(c.b > c.a, c.less);
        // Expects >= to be the exact opposite of <, even for NaN: NaN >= 1 is true here, though
        // false for plain doubles.
        EXPECT_EQ(c.a >= c.b, !c.less);
    }
    EXPECT_TRUE(Value() == Value());
    EXPECT_TRUE(Value(L"ab") == borrowedAb);
    EXPECT_TRUE(Value(2) == Value(2.0));
    EXPECT_TRUE(Value(2) != Value(3));
    EXPECT_TRUE(Value(2) <= Value(2));
}

// The operators take the result first, then both operands.
struct ArithCase {
    const char* name;
    void (*op)(Value&, const Value&, const Value&);
    Value a;
    Value b;
    int type;
    // Read through AsReal, so a null result is expected as 0.
    double expected; // as real
};

TEST(ValueTest, ArithmeticTable) {
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    const std::int64_t small = std::numeric_limits<std::int64_t>::min();
    const std::vector<ArithCase> cases = {
        {"int + double", Value::Add, Value(1), Value(2.5), Value::kReal, 3.5},
        {"int + text", Value::Add, Value(1), Value(L"2"), Value::kReal, 3},
        {"int - int", Value::Sub, Value(1), Value(5), Value::kInt, -4},
        {"int * int", Value::Mul, Value(6), Value(7), Value::kInt, 42},
        {"int / int truncates", Value::Div, Value(-7), Value(2), Value::kInt, -3},
        {"int / 0 is null", Value::Div, Value(7), Value(0), Value::kNull, 0},
        {"min / -1 is null", Value::Div, Value(small), Value(-1), Value::kNull, 0},
        {"double / 0", Value::Div, Value(1.0), Value(0.0), Value::kReal,
         std::numeric_limits<double>::infinity()},
        {"int / double 0", Value::Div, Value(1), Value(0.0), Value::kReal,
         std::numeric_limits<double>::infinity()},
        {"double * double", Value::Mul, Value(1.5), Value(2.0), Value::kReal, 3},
        {"bool + int", Value::Add, Value(true), Value(1), Value::kReal, 2},
        {"null + int", Value::Add, Value(), Value(1), Value::kReal, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Old text in the result exposes an operator that returns without writing, since the type
        // would still be text.
        Value r(L"previous");
        c.op(r, c.a, c.b);
        EXPECT_EQ(r.Type(), c.type);
        EXPECT_DOUBLE_EQ(r.AsReal(), c.expected);
    }
    // Wrap-around, not undefined behaviour.
    Value r;
    Value::Add(r, Value(big), Value(1));
    EXPECT_EQ(r.AsInt(), small);
    // Twice the maximum is 2^64 - 2, which wraps to -2.
    Value::Mul(r, Value(big), Value(2));
    EXPECT_EQ(r.AsInt(), -2);
    Value::Sub(r, Value(small), Value(1));
    EXPECT_EQ(r.AsInt(), big);
    // Same non-numeric types leave the result unchanged.
    r.Reset(9);
    Value::Add(r, Value(L"1"), Value(L"2"));
    EXPECT_EQ(r.AsInt(), 9);
    Value::Mul(r, Value(true), Value(true));
    EXPECT_EQ(r.AsInt(), 9);
    // Two nulls change nothing, whereas null + int in the table counts the null as 0 and gives a
    // real.
    Value::Add(r, Value(), Value());
    EXPECT_EQ(r.AsInt(), 9);
    // Owned and borrowed texts differ in type: the result is a double.
    Value borrowed;
    borrowed.Reset(L"2", false);
    Value::Add(r, Value(L"1"), borrowed);
    EXPECT_EQ(r.Type(), Value::kReal);
    EXPECT_EQ(r.AsReal(), 3);
    // The result may be an operand.
    Value a(L"10");
    // Both operands must be read before the result is written, or the "10" would be lost.
    Value::Add(a, a, Value(1));
    EXPECT_EQ(a.AsReal(), 11);
}

TEST(ValueTest, Negation) {
    Value v(5);
    Value::Neg(v);
    EXPECT_EQ(v.Type(), Value::kInt);
    EXPECT_EQ(v.AsInt(), -5);
    v.Reset(std::numeric_limits<std::int64_t>::min());
    // The minimum has no positive counterpart in 64 bits, so negating it wraps back to itself.
    Value::Neg(v);
    EXPECT_EQ(v.AsInt(), std::numeric_limits<std::int64_t>::min());
    v.Reset(L"2.5", true);
    Value::Neg(v);
    EXPECT_EQ(v.Type(), Value::kReal);
    EXPECT_EQ(v.AsReal(), -2.5);
    v.Reset(true);
    // True reads as 1, hence -1.
    Value::Neg(v);
    EXPECT_EQ(v.AsReal(), -1);
}

TEST(ValueTest, CopyFromKeepsTypeAndUndefined) {
    Value undef;
    undef.Invalidate();
    Value v(L"x");
    v.CopyFrom(undef);
    EXPECT_FALSE(v.IsValid());
    v.CopyFrom(Value(2.5));
    EXPECT_EQ(v.Type(), Value::kReal);
    // An assignment that cleared the target first would lose the 2.5.
    v = v; // self-assignment keeps it
    EXPECT_EQ(v.AsReal(), 2.5);
}

} // namespace value_test
