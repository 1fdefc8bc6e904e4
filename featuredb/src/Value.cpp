/*
 * Implements a variant that holds undefined, null, bool, integer, real, text or blob, with text
 * and blobs either owned or borrowed. One word, m_type, carries the type code in its low bits and,
 * once a number has been read as text, the address of that cached text in the rest. The Set
 * methods overwrite the fields without releasing anything, so the Reset methods and CopyFrom call
 * FreeMem before new content goes in. Comparison and arithmetic at the end build on the As
 * conversions, which coerce between types.
 */
#include "featuredb/Value.h"

#include "NumberText.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <limits>

namespace fdo {

namespace {

wchar_t* DupText(const wchar_t* text) {
    const size_t n = std::wcslen(text) + 1;
    auto* copy = new wchar_t[n];
    std::wmemcpy(copy, text, n);
    return copy;
}

unsigned char* DupBlob(const void* data, int length) {
    // At least one byte is allocated, so an empty blob still has a pointer of its own and stays
    // distinct from null.
    auto* copy = new unsigned char[length > 0 ? length : 1];
    if (length > 0)
        std::memcpy(copy, data, static_cast<size_t>(length));
    return copy;
}

bool IsNumeric(int code) {
    return code == Value::kBool || code == Value::kInt || code == Value::kReal;
}
bool IsText(int code) {
    // Masking with 7 drops the borrowed flag, so owned and borrowed text both match; IsBlob does
    // the same for blobs.
    return (code & 7) == Value::kText;
}
bool IsBlob(int code) {
    return (code & 7) == Value::kBlob;
}

bool EqualsIgnoreCase(const wchar_t* a, const wchar_t* b) {
    for (; *a && *b; ++a, ++b)
        if (std::towlower(*a) != std::towlower(*b))
            return false;
    // The loop stops at the end of the shorter string, so this is true only if both ended: "tru"
    // against "true" compares the terminator with e.
    return *a == *b;
}

// Reinterprets the bits as signed. Callers compute in unsigned arithmetic, where overflow wraps,
// since signed overflow is undefined: the largest value plus 1 becomes the smallest.
std::int64_t Wrap(std::uint64_t v) {
    std::int64_t r;
    std::memcpy(&r, &v, sizeof(r));
    return r;
}

// Drops the fraction, so 2.9 gives 2 and -2.9 gives -2. Out-of-range values are clamped and NaN
// becomes 0, because casting them directly would be undefined.
std::int64_t TruncateToInt(double d) {
    if (std::isnan(d))
        return 0;
    // As a double this constant rounds up to 2 to the 63rd, the first value that no longer fits,
    // hence the >= test.
    if (d >= 9223372036854775807.0)
        return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

} // namespace

Value::Value() : m_type(kNull), m_blobLen(0) {
    m_data.i = 0;
}
Value::Value(std::int64_t v) : m_type(kInt), m_blobLen(0) {
    m_data.i = v;
}
Value::Value(int v) : m_type(kInt), m_blobLen(0) {
    m_data.i = v;
}
Value::Value(bool v) : m_type(kBool), m_blobLen(0) {
    // Clears the full width of the union first, because the bool covers only part of it.
    m_data.i = 0;
    m_data.b = v;
}
Value::Value(double v) : m_type(kReal), m_blobLen(0) {
    m_data.d = v;
}
Value::Value(const wchar_t* text) : m_type(kNull), m_blobLen(0) {
    m_data.i = 0;
    if (text)
        SetString(text, true);
}
Value::Value(const void* data, int length) : m_type(kNull), m_blobLen(0) {
    m_data.i = 0;
    if (data)
        SetBlob(data, length, true);
}
// The type must be set before CopyFrom runs, since that releases the old content according to
// m_type; undefined owns nothing.
Value::Value(const Value& other) : m_type(kUndefined), m_blobLen(0) {
    m_data.i = 0;
    CopyFrom(other);
}

Value& Value::operator=(const Value& other) {
    if (this != &other)
        CopyFrom(other);
    return *this;
}

Value::~Value() {
    FreeMem();
}

// Releases the cached text and any owned buffer; borrowed codes differ from kText and kBlob, so
// their pointers are left alone. Type and data still describe the old content afterwards, so
// callers must store new ones before FreeMem can run again.
void Value::FreeMem() {
    DropCache();
    const int code = Type();
    if (code == kText)
        delete[] m_data.s;
    else if (code == kBlob)
        delete[] m_data.p;
}

// Const because the cache is not part of the logical value. It comes from aligned_alloc and so
// needs free, whereas owned text and blobs use delete[].
void Value::DropCache() const {
    auto* cached = reinterpret_cast<wchar_t*>(m_type & ~kTypeMask);
    if (cached) {
        std::free(cached);
        m_type &= kTypeMask;
    }
}

// Like the other Set methods, this forgets the old content without freeing it. Call it only on a
// value that owns nothing, or after FreeMem.
void Value::SetUndef() {
    m_type = kUndefined;
    m_blobLen = 0;
    m_data.i = 0;
}
void Value::SetNull() {
    m_type = kNull;
    m_blobLen = 0;
    m_data.i = 0;
}
void Value::SetBool(bool v) {
    m_type = kBool;
    m_blobLen = 0;
    m_data.i = 0;
    m_data.b = v;
}
void Value::SetInt(std::int64_t v) {
    m_type = kInt;
    m_blobLen = 0;
    m_data.i = v;
}
void Value::SetDouble(double v) {
    m_type = kReal;
    m_blobLen = 0;
    m_data.d = v;
}
// Without copy only the pointer is kept, so the caller's text must outlive this value. Null text
// makes a null value.
void Value::SetString(const wchar_t* text, bool copy) {
    if (!text) {
        SetNull();
        return;
    }
    m_type = copy ? kText : kBorrowedText;
    m_blobLen = 0;
    m_data.s = copy ? DupText(text) : text;
}
void Value::SetBlob(const void* data, int length, bool copy) {
    if (!data) {
        SetNull();
        return;
    }
    if (length < 0)
        length = 0;
    m_type = copy ? kBlob : kBorrowedBlob;
    m_blobLen = length;
    m_data.p = copy ? DupBlob(data, length) : static_cast<const unsigned char*>(data);
}

// Shares the other value's text or blob instead of duplicating it. The result is marked borrowed,
// so it never frees the buffer and is valid only while the owner keeps it. The cached number text
// is not shared, as only the type code is taken over.
void Value::ShallowCopy(const Value& other) {
    if (this == &other)
        return;
    FreeMem();
    int code = other.Type();
    if (code == kText || code == kBlob)
        code |= kBorrowed;
    m_type = static_cast<std::uintptr_t>(code);
    m_blobLen = other.m_blobLen;
    m_data = other.m_data;
}

void Value::MoveFrom(Value& other) {
    if (this == &other)
        return;
    FreeMem();
    // Takes the whole word, so a cached text moves along with the ownership of the data.
    m_type = other.m_type;
    m_blobLen = other.m_blobLen;
    m_data = other.m_data;
    // Overwrites without freeing, because the buffers now belong to this value.
    other.SetNull();
}

void Value::Reset(std::int64_t v) {
    FreeMem();
    SetInt(v);
}
void Value::Reset(int v) {
    FreeMem();
    SetInt(v);
}
void Value::Reset(bool v) {
    FreeMem();
    SetBool(v);
}
void Value::Reset(double v) {
    FreeMem();
    SetDouble(v);
}
void Value::Reset(float v) {
    FreeMem();
    SetDouble(v);
}
void Value::Reset(const wchar_t* text, bool copy) {
    if (Type() == kText && text == m_data.s && !copy)
        copy = true; // borrowing our own text would leave it dangling
    const wchar_t* keep = text;
    // Duplicate before FreeMem: text may point into this value's own buffer or its cached number
    // text, as in v.Reset(v.AsString(), true).
    wchar_t* dup = (text && copy) ? DupText(text) : nullptr;
    FreeMem();
    if (!keep) {
        SetNull();
        return;
    }
    if (dup) {
        m_type = kText;
        m_blobLen = 0;
        m_data.s = dup;
    } else {
        SetString(keep, false);
    }
}
void Value::Reset(const void* data, int length, bool copy) {
    // Borrowing the blob this value already owns would lose it in FreeMem, so it is copied
    // instead.
    if (Type() == kBlob && data == m_data.p && !copy)
        copy = true;
    unsigned char* dup = (data && copy) ? DupBlob(data, length < 0 ? 0 : length) : nullptr;
    FreeMem();
    if (!data) {
        SetNull();
        return;
    }
    if (dup) {
        m_type = kBlob;
        m_blobLen = length < 0 ? 0 : length;
        m_data.p = dup;
    } else {
        SetBlob(data, length, false);
    }
}
void Value::Reset() {
    FreeMem();
    SetNull();
}
void Value::Invalidate() {
    FreeMem();
    SetUndef();
}

// Makes a deep copy: text and blobs end up owned here even if the source only borrowed them. The
// source's cached text is not taken over; it is rebuilt on demand.
void Value::CopyFrom(const Value& other) {
    if (this == &other) {
        // Turning a borrowed text or blob into an owned one still is a copy.
        if (Type() == kBorrowedText)
            Reset(m_data.s, true);
        else if (Type() == kBorrowedBlob)
            Reset(m_data.p, m_blobLen, true);
        else
            DropCache();
        return;
    }
    const int code = other.Type();
    if (IsText(code)) {
        Reset(other.m_data.s, true);
    } else if (IsBlob(code)) {
        Reset(other.m_data.p, other.m_blobLen, true);
    } else {
        FreeMem();
        m_type = static_cast<std::uintptr_t>(code);
        m_blobLen = 0;
        m_data = other.m_data;
    }
}

bool Value::AsBool() const {
    switch (Type()) {
    case kBool:
        return m_data.b;
    case kInt:
        return m_data.i != 0;
    case kText:
    case kBorrowedText:
        // Text counts as true only when it spells the word in any letter case, so "1" gives false.
        return EqualsIgnoreCase(m_data.s, L"true");
    default:
        return false;
    }
}

// Reals are truncated and clamped by TruncateToInt. Null, undefined and blobs read as 0.
std::int64_t Value::AsInt() const {
    switch (Type()) {
    case kBool:
        return m_data.b ? 1 : 0;
    case kInt:
        return m_data.i;
    case kReal:
        return TruncateToInt(m_data.d);
    case kText:
    case kBorrowedText:
        return detail::ParseLeadingInt(m_data.s);
    default:
        return 0;
    }
}

double Value::AsReal() const {
    switch (Type()) {
    case kBool:
        return m_data.b ? 1.0 : 0.0;
    case kInt:
        return static_cast<double>(m_data.i);
    case kReal:
        return m_data.d;
    case kText:
    case kBorrowedText:
        return detail::ParseLeadingReal(m_data.s);
    default:
        return 0;
    }
}

// Text is returned directly and numbers through the cache, so the pointer belongs to this value
// and lasts only until it is changed or destroyed. Other types give null.
const wchar_t* Value::AsString() const {
    const int code = Type();
    if (IsText(code))
        return m_data.s;
    if (IsNumeric(code))
        return CachedStringPtr();
    return nullptr;
}

const unsigned char* Value::AsBlob() const {
    return IsBlob(Type()) ? m_data.p : nullptr;
}

int Value::BlobLen() const {
    return IsBlob(Type()) ? m_blobLen : 0;
}

// Formats a number on first use and keeps the result. This writes m_type even on a const value, so
// threads sharing one need their own locking. Code that changes a number in place must call
// DropCache, or the old text would be returned.
const wchar_t* Value::CachedStringPtr() const {
    if (auto* cached = reinterpret_cast<const wchar_t*>(m_type & ~kTypeMask))
        return cached;
    std::wstring text;
    switch (Type()) {
    case kBool:
        text = m_data.b ? L"true" : L"false";
        break;
    case kInt:
        text = detail::FormatInt(m_data.i);
        break;
    case kReal:
        text = detail::FormatReal(m_data.d);
        break;
    default:
        return nullptr;
    }
    // 16-byte alignment leaves the low four bits of the address for the type.
    const size_t bytes = ((text.size() + 1) * sizeof(wchar_t) + 15) / 16 * 16;
    // The size is rounded up because aligned_alloc expects a multiple of the alignment: "true"
    // with 4-byte characters needs 20 bytes and gets 32.
    auto* cached = static_cast<wchar_t*>(std::aligned_alloc(16, bytes));
    if (!cached)
        return nullptr;
    std::wmemcpy(cached, text.c_str(), text.size() + 1);
    m_type = (m_type & kTypeMask) | reinterpret_cast<std::uintptr_t>(cached);
    return cached;
}

bool Value::operator<(const Value& other) const {
    const int a = Type();
    const int b = other.Type();
    // The borrowed flag is ignored here, so owned and borrowed text compare as the same type.
    if ((a & 7) != (b & 7))
        return DuckTypeLess(other);
    switch (a & 7) {
    case kBool:
        return !m_data.b && other.m_data.b;
    case kInt:
        return m_data.i < other.m_data.i;
    case kReal:
        return m_data.d < other.m_data.d;
    case kText:
        return detail::CompareText(m_data.s, other.m_data.s) < 0;
    case kBlob:
        // Length decides before content, so the single byte 9 sorts ahead of the two bytes 1, 1.
        if (m_blobLen != other.m_blobLen)
            return m_blobLen < other.m_blobLen;
        return m_blobLen > 0 &&
               std::memcmp(m_data.p, other.m_data.p, static_cast<size_t>(m_blobLen)) < 0;
    default:
        return false;
    }
}

// Orders values of different types: null first, then numbers and text, then blobs. Undefined is
// never less than another value, and only null is less than it.
bool Value::DuckTypeLess(const Value& other) const {
    const int a = Type();
    const int b = other.Type();
    if (a == kNull)
        return b != kNull;
    if (a == kUndefined || IsBlob(a))
        return false;
    // a is a number or a text.
    if (b == kNull || b == kUndefined)
        return false;
    if (IsBlob(b))
        return true;
    if (IsNumeric(a) && IsNumeric(b)) {
        // One real operand makes the comparison real, so 2 < 2.5 holds. Bool against integer
        // compares as integers, with true as 1.
        if (a == kReal || b == kReal)
            return AsReal() < other.AsReal();
        return AsInt() < other.AsInt();
    }
    // A number meets a text here, so the number's formatted text is compared, which fills its
    // cache. It is null if that allocation fails.
    const wchar_t* ta = AsString();
    const wchar_t* tb = other.AsString();
    if (!ta || !tb)
        return false;
    return detail::CompareText(ta, tb) < 0;
}

namespace {

enum class Op { Add, Sub, Mul, Div };

// Operands of different types are both converted to real: integer 7 divided by real 2.0 gives 3.5,
// while two integers give 3. Null counts as 0.0 beside a number.
void Arith(Value& result, const Value& a, const Value& b, Op op) {
    const int ta = a.Type();
    const int tb = b.Type();
    if (ta != tb) {
        // Both operands are read into locals before result is reset, so result may be the same
        // object as a or b.
        const double x = a.AsReal();
        const double y = b.AsReal();
        switch (op) {
        case Op::Add:
            result.Reset(x + y);
            break;
        case Op::Sub:
            result.Reset(x - y);
            break;
        case Op::Mul:
            result.Reset(x * y);
            break;
        case Op::Div:
            result.Reset(x / y);
            break;
        }
        return;
    }
    if (ta == Value::kInt) {
        const std::int64_t x = a.AsInt();
        const std::int64_t y = b.AsInt();
        const auto ux = static_cast<std::uint64_t>(x);
        const auto uy = static_cast<std::uint64_t>(y);
        switch (op) {
        case Op::Add:
            result.Reset(Wrap(ux + uy));
            break;
        case Op::Sub:
            result.Reset(Wrap(ux - uy));
            break;
        case Op::Mul:
            result.Reset(Wrap(ux * uy));
            break;
        case Op::Div:
            // Neither case has an integer quotient: the smallest value divided by -1 exceeds the
            // largest by one. The result becomes null, whereas real division follows
            // floating-point rules.
            if (y == 0 || (y == -1 && x == std::numeric_limits<std::int64_t>::min()))
                result.Reset();
            else
                result.Reset(static_cast<std::int64_t>(x / y));
            break;
        }
        return;
    }
    if (ta == Value::kReal) {
        const double x = a.AsReal();
        const double y = b.AsReal();
        switch (op) {
        case Op::Add:
            result.Reset(x + y);
            break;
        case Op::Sub:
            result.Reset(x - y);
            break;
        case Op::Mul:
            result.Reset(x * y);
            break;
        case Op::Div:
            result.Reset(x / y);
            break;
        }
    }
}

} // namespace

void Value::Add(Value& result, const Value& a, const Value& b) {
    Arith(result, a, b, Op::Add);
}
void Value::Sub(Value& result, const Value& a, const Value& b) {
    Arith(result, a, b, Op::Sub);
}
void Value::Mul(Value& result, const Value& a, const Value& b) {
    Arith(result, a, b, Op::Mul);
}
void Value::Div(Value& result, const Value& a, const Value& b) {
    Arith(result, a, b, Op::Div);
}

void Value::Neg(Value& v) {
    // The number is changed in place below, so text cached for the old value must go first.
    v.DropCache();
    switch (v.Type()) {
    case kInt:
        // Unsigned subtraction avoids signed overflow: 5 becomes -5, and the smallest integer
        // stays as it is.
        v.m_data.i = Wrap(0u - static_cast<std::uint64_t>(v.m_data.i));
        break;
    case kReal:
        v.m_data.d = -v.m_data.d;
        break;
    default:
        // Other types turn into a real, so true becomes -1.0. AsReal is evaluated before Reset
        // frees any text it reads.
        v.Reset(-v.AsReal());
        break;
    }
}

} // namespace fdo
