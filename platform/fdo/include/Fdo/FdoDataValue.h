/*
 * Declares the literal values that expressions and conditions are built from, one concrete class
 * per data type, plus typed collections of them. Nullness is kept in a flag shared through
 * FdoDataValue, apart from the stored value: an object starts null, a typed setter clears the
 * flag, and scalar getters check it before they return. Scalar classes are stamped out by one
 * macro, while strings and large objects are written by hand because their storage needs its own
 * handling when set or nulled. Code holding a general value narrows it by expression type, then
 * literal type, then data type.
 */
#pragma once
#include "Fdo/FdoByteArray.h"
#include "Fdo/FdoDateTime.h"
#include "Fdo/FdoExpression.h"

// Geometry has no entry here; it is told apart one level up, by FdoLiteralValueType.
enum FdoDataType {
    FdoDataType_Boolean = 0,
    FdoDataType_Byte = 1,
    FdoDataType_DateTime = 2,
    FdoDataType_Decimal = 3,
    FdoDataType_Double = 4,
    FdoDataType_Int16 = 5,
    FdoDataType_Int32 = 6,
    FdoDataType_Int64 = 7,
    FdoDataType_Single = 8,
    FdoDataType_String = 9,
    FdoDataType_BLOB = 10,
    FdoDataType_CLOB = 11
};

enum FdoLiteralValueType { FdoLiteralValueType_Data = 0, FdoLiteralValueType_Geometry = 1 };

/// A value or a parameter: what an In condition lists.
class FDOAPI_EXPORT FdoValueExpression : public FdoExpression {
protected:
    FdoValueExpression() = default;
    ~FdoValueExpression() override = default;
};

// Elements are typed as FdoValueExpression rather than FdoDataValue, so one list can mix literals
// with other value expressions.
class FDOAPI_EXPORT FdoValueExpressionCollection
    : public FdoCollection<FdoValueExpression, FdoExpressionException> {
public:
    static FdoValueExpressionCollection* Create() { return new FdoValueExpressionCollection(); }

protected:
    FdoValueExpressionCollection() = default;
    ~FdoValueExpressionCollection() override = default;
};

class FDOAPI_EXPORT FdoLiteralValue : public FdoValueExpression {
public:
    virtual FdoLiteralValueType GetLiteralValueType() = 0;

protected:
    FdoLiteralValue() = default;
    ~FdoLiteralValue() override = default;
};

/// Literal of one of the data types; any of them may be null.
class FDOAPI_EXPORT FdoDataValue : public FdoLiteralValue {
public:
    /// A null value of the type.
    static FdoDataValue* Create(FdoDataType type);
    // The overload is picked by the argument's static type. A narrow literal such as "abc" would
    // convert to bool and land here, so text has to be passed as a wide FdoString*, and an integer
    // should have the exact width wanted.
    static FdoDataValue* Create(bool value);
    static FdoDataValue* Create(FdoByte value);
    static FdoDataValue* Create(FdoDateTime value);
    // Double and Decimal literals both hold a C++ double, so the value alone cannot tell which is
    // meant; `type` does, with Double as the default.
    static FdoDataValue* Create(double value, FdoDataType type = FdoDataType_Double);
    static FdoDataValue* Create(FdoInt16 value);
    static FdoDataValue* Create(FdoInt32 value);
    static FdoDataValue* Create(FdoInt64 value);
    static FdoDataValue* Create(float value);
    static FdoDataValue* Create(FdoString* value);
    // BLOB and CLOB share the same byte array storage, so here too the type has to be named when
    // it is not the default.
    static FdoDataValue* Create(FdoByteArray* value, FdoDataType type = FdoDataType_BLOB);

    virtual FdoDataType GetDataType() = 0;
    bool IsNull() const { return m_isNull; }
    // Only raises the flag. A scalar class keeps its old number in m_value, but its getter throws
    // while the flag is set: an Int32 literal of 7 set to null no longer yields 7, and SetInt32(8)
    // makes it readable again. Classes with storage of their own override this.
    virtual void SetNull() { m_isNull = true; }

    // Answered once for all data types; a caller that gets Data here goes on to GetDataType to
    // learn the concrete class.
    FdoLiteralValueType GetLiteralValueType() override { return FdoLiteralValueType_Data; }
    FdoExpressionItemType GetExpressionType() override { return FdoExpressionItemType_DataValue; }

protected:
    FdoDataValue() = default;
    ~FdoDataValue() override = default;
    /// Throws when the value is null; getters of the concrete types use it.
    void CheckNotNull() const;

    // Starts true, so an object is null until a setter runs. Any new setter in a derived class
    // must clear it, or CheckNotNull will keep rejecting the value.
    bool m_isNull = true;
};

// Narrower than FdoValueExpressionCollection: it takes literals of the data types only, not
// parameters or geometry.
class FDOAPI_EXPORT FdoDataValueCollection
    : public FdoCollection<FdoDataValue, FdoExpressionException> {
public:
    static FdoDataValueCollection* Create() { return new FdoDataValueCollection(); }

protected:
    FdoDataValueCollection() = default;
    ~FdoDataValueCollection() override = default;
};

// One concrete literal class per data type. Create() gives a null value.
#define FDO_DECLARE_SCALAR_VALUE(Class, CType, Name, TypeCode)                                     \
    class FDOAPI_EXPORT Class : public FdoDataValue {                                              \
    public:                                                                                        \
        static Class* Create() { return new Class(); }                                             \
        static Class* Create(CType value) {                                                        \
            Class* v = new Class();                                                                \
            v->Set##Name(value);                                                                   \
            return v;                                                                              \
        }                                                                                          \
        CType Get##Name() const {                                                                  \
            CheckNotNull();                                                                        \
            return m_value;                                                                        \
        }                                                                                          \
        void Set##Name(CType value) {                                                              \
            m_value = value;                                                                       \
            m_isNull = false;                                                                      \
        }                                                                                          \
        FdoDataType GetDataType() override { return TypeCode; }                                    \
        void Process(FdoIExpressionProcessor* processor) override;                                 \
                                                                                                   \
    protected:                                                                                     \
        Class() = default;                                                                         \
        ~Class() override = default;                                                               \
                                                                                                   \
    private:                                                                                       \
        CType m_value{};                                                                           \
    };

// The third argument is pasted into the accessor names, so this line yields GetBoolean and
// SetBoolean. For FdoInt32Value, Create(5) builds a null object and then calls SetInt32(5), which
// stores 5 and clears the flag; Create() leaves m_value at 0 but still null, so GetInt32 throws
// instead of returning 0. Process is only declared by the macro, so a type added here also needs
// its own definition of it.
FDO_DECLARE_SCALAR_VALUE(FdoBooleanValue, bool, Boolean, FdoDataType_Boolean)
FDO_DECLARE_SCALAR_VALUE(FdoByteValue, FdoByte, Byte, FdoDataType_Byte)
FDO_DECLARE_SCALAR_VALUE(FdoDateTimeValue, FdoDateTime, DateTime, FdoDataType_DateTime)
FDO_DECLARE_SCALAR_VALUE(FdoDecimalValue, double, Decimal, FdoDataType_Decimal)
FDO_DECLARE_SCALAR_VALUE(FdoDoubleValue, double, Double, FdoDataType_Double)
FDO_DECLARE_SCALAR_VALUE(FdoInt16Value, FdoInt16, Int16, FdoDataType_Int16)
FDO_DECLARE_SCALAR_VALUE(FdoInt32Value, FdoInt32, Int32, FdoDataType_Int32)
FDO_DECLARE_SCALAR_VALUE(FdoInt64Value, FdoInt64, Int64, FdoDataType_Int64)
FDO_DECLARE_SCALAR_VALUE(FdoSingleValue, float, Single, FdoDataType_Single)

#undef FDO_DECLARE_SCALAR_VALUE

class FDOAPI_EXPORT FdoStringValue : public FdoDataValue {
public:
    static FdoStringValue* Create() { return new FdoStringValue(); }
    /// A null pointer gives a null value.
    static FdoStringValue* Create(FdoString* value);
    // Hands out a bare pointer with no reference count, so there is nothing for the caller to
    // release.
    FdoString* GetString() const;
    void SetString(FdoString* value);
    void SetNull() override;
    FdoDataType GetDataType() override { return FdoDataType_String; }
    void Process(FdoIExpressionProcessor* processor) override;

protected:
    FdoStringValue() = default;
    ~FdoStringValue() override = default;

private:
    // A std::wstring cannot express null, so an empty text and a null value differ only in
    // m_isNull.
    std::wstring m_value;
};

/// Large object: bytes held in a byte array.
class FDOAPI_EXPORT FdoLOBValue : public FdoDataValue {
public:
    /// The bytes with a reference, or null for a null value.
    FdoByteArray* GetData() const { return FdoSafeAddRef(m_value); }
    /// Takes a reference to `value`; null makes the value null.
    void SetData(FdoByteArray* value);
    // A large object shows null in two places, the inherited flag and the pointer. Overriding here
    // lets both change together; the base version would leave GetData returning the old bytes, as
    // that getter looks at the pointer and never at the flag.
    void SetNull() override;

protected:
    FdoLOBValue() = default;
    ~FdoLOBValue() override;

private:
    // Counted reference shared with whoever else holds the array, so changes made to the array
    // through another holder show up in this value.
    FdoByteArray* m_value = nullptr;
};

class FDOAPI_EXPORT FdoBLOBValue : public FdoLOBValue {
public:
    static FdoBLOBValue* Create() { return new FdoBLOBValue(); }
    static FdoBLOBValue* Create(FdoByteArray* value);
    FdoDataType GetDataType() override { return FdoDataType_BLOB; }
    void Process(FdoIExpressionProcessor* processor) override;

protected:
    FdoBLOBValue() = default;
    ~FdoBLOBValue() override = default;
};

// Character data is still handed over as raw bytes through the inherited GetData; the class
// differs from FdoBLOBValue only in its type code and its Process.
class FDOAPI_EXPORT FdoCLOBValue : public FdoLOBValue {
public:
    static FdoCLOBValue* Create() { return new FdoCLOBValue(); }
    static FdoCLOBValue* Create(FdoByteArray* value);
    FdoDataType GetDataType() override { return FdoDataType_CLOB; }
    void Process(FdoIExpressionProcessor* processor) override;

protected:
    FdoCLOBValue() = default;
    ~FdoCLOBValue() override = default;
};
