#pragma once

#include "featuredb/FeatureDbExport.h"

#include <cstdint>
#include <string>

namespace fdo {

class ExprEval;
class Row;
class Table;

// One cell of feature data. Three machine words: the type word (type code in
// the low four bits, the address of the cached text form of a number in the
// others), the blob length and the payload. Texts and blobs are either owned
// or borrowed from the data source (bit 3 of the type code).
class FEATUREDB_EXPORT Value {
public:
    enum TypeCode {
        kUndefined = 0,
        kNull = 1,
        kBool = 2,
        kInt = 3,
        kReal = 4,
        kText = 5,
        kBlob = 6,
        kBorrowed = 8,
        kBorrowedText = kText | kBorrowed,
        kBorrowedBlob = kBlob | kBorrowed,
    };

    Value();
    Value(std::int64_t v);
    Value(int v);
    Value(bool v);
    Value(double v);
    Value(const wchar_t* text);
    Value(const void* data, int length);
    Value(const Value& other);
    Value& operator=(const Value& other);
    ~Value();

    int Type() const { return static_cast<int>(m_type & kTypeMask); }
    bool IsNull() const { return Type() == kNull; }
    bool IsValid() const { return Type() != kUndefined; }

    bool AsBool() const;
    std::int64_t AsInt() const;
    double AsReal() const;
    const wchar_t* AsString() const;
    const unsigned char* AsBlob() const;
    int BlobLen() const;

    operator bool() const { return AsBool(); }
    operator std::int64_t() const { return AsInt(); }
    operator double() const { return AsReal(); }
    operator const wchar_t*() const { return AsString(); }

    void Reset(std::int64_t v);
    void Reset(int v);
    void Reset(bool v);
    void Reset(double v);
    void Reset(float v);
    void Reset(const wchar_t* text, bool copy);
    void Reset(const void* data, int length, bool copy);
    void Reset();
    void Invalidate();
    void CopyFrom(const Value& other);

    bool operator<(const Value& other) const;
    bool operator>(const Value& other) const { return other < *this; }
    bool operator<=(const Value& other) const { return !(other < *this); }
    bool operator>=(const Value& other) const { return !(*this < other); }
    bool operator==(const Value& other) const { return !(*this < other) && !(other < *this); }
    bool operator!=(const Value& other) const { return !(*this == other); }
    // Ordering of values whose types differ: null first, blobs last, numbers
    // and texts mixed through their text forms.
    bool DuckTypeLess(const Value& other) const;

    // Integer division (and remainder) by zero, or of the smallest integer by
    // -1, has no integer result: the result is null.
    static void Add(Value& result, const Value& a, const Value& b);
    static void Sub(Value& result, const Value& a, const Value& b);
    static void Mul(Value& result, const Value& a, const Value& b);
    static void Div(Value& result, const Value& a, const Value& b);
    static void Neg(Value& v);

private:
    friend class ExprEval;
    friend class Row;
    friend class Table;

    static constexpr std::uintptr_t kTypeMask = 0xF;

    // Store without freeing the previous contents.
    void SetUndef();
    void SetNull();
    void SetBool(bool v);
    void SetInt(std::int64_t v);
    void SetDouble(double v);
    void SetString(const wchar_t* text, bool copy);
    void SetBlob(const void* data, int length, bool copy);
    // Takes the other value's payload in borrowed form, never its cached text.
    void ShallowCopy(const Value& other);
    // Frees its own contents and takes over the other's (cached text too),
    // leaving the other null.
    void MoveFrom(Value& other);
    const wchar_t* CachedStringPtr() const;
    void FreeMem();
    void DropCache() const;

    mutable std::uintptr_t m_type;
    std::int32_t m_blobLen;
    union {
        bool b;
        std::int64_t i;
        double d;
        const wchar_t* s;
        const unsigned char* p;
    } m_data;
};

} // namespace fdo
