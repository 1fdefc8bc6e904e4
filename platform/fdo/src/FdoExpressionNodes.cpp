// Expression node classes: construction, children and visitor dispatch.
#include "Fdo/FdoBinaryExpression.h"
#include "Fdo/FdoFunction.h"
#include "Fdo/FdoGeometryValue.h"
#include "Fdo/FdoIExpressionProcessor.h"
#include "Fdo/FdoIdentifier.h"
#include "Fdo/FdoParameter.h"
#include "Fdo/FdoPtr.h"
#include "Fdo/FdoUnaryExpression.h"

namespace {
template <class T> void Replace(T*& slot, T* value) {
    if (slot == value)
        return;
    T* old = slot;
    slot = FdoSafeAddRef(value);
    if (old)
        old->Release();
}
} // namespace

// ---------------------------------------------------------------------------

FdoIdentifier* FdoIdentifier::Create() {
    return new FdoIdentifier();
}

FdoIdentifier* FdoIdentifier::Create(FdoString* text) {
    return new FdoIdentifier(text);
}

void FdoIdentifier::SetText(FdoString* text) {
    m_text = text ? text : L"";
    m_schema.clear();
    m_scope.clear();
    m_scopePtrs.clear();
    std::wstring rest = m_text;
    size_t colon = rest.find(L':');
    if (colon != std::wstring::npos) {
        m_schema = rest.substr(0, colon);
        rest = rest.substr(colon + 1);
    }
    size_t start = 0;
    for (;;) {
        size_t dot = rest.find(L'.', start);
        if (dot == std::wstring::npos)
            break;
        m_scope.push_back(rest.substr(start, dot - start));
        start = dot + 1;
    }
    m_name = rest.substr(start);
    for (const std::wstring& s : m_scope)
        m_scopePtrs.push_back(s.c_str());
}

FdoString** FdoIdentifier::GetScope(FdoInt32& length) {
    length = static_cast<FdoInt32>(m_scopePtrs.size());
    return m_scopePtrs.empty() ? nullptr : m_scopePtrs.data();
}

void FdoIdentifier::Process(FdoIExpressionProcessor* processor) {
    if (processor)
        processor->ProcessIdentifier(*this);
}

FdoIdentifier* FdoIdentifierCollection::FindItem(FdoString* text) const {
    if (!text)
        return nullptr;
    for (FdoIdentifier* id : m_items)
        if (id && std::wstring(id->GetText()) == text)
            return FdoSafeAddRef(id);
    return nullptr;
}

FdoComputedIdentifier* FdoComputedIdentifier::Create() {
    return new FdoComputedIdentifier();
}

FdoComputedIdentifier* FdoComputedIdentifier::Create(FdoString* name, FdoExpression* expression) {
    return new FdoComputedIdentifier(name, expression);
}

FdoComputedIdentifier::FdoComputedIdentifier(FdoString* name, FdoExpression* expression)
    : FdoIdentifier(name), m_expression(FdoSafeAddRef(expression)) {}

FdoComputedIdentifier::~FdoComputedIdentifier() {
    FDO_SAFE_RELEASE(m_expression);
}

void FdoComputedIdentifier::SetExpression(FdoExpression* expression) {
    Replace(m_expression, expression);
}

void FdoComputedIdentifier::Process(FdoIExpressionProcessor* processor) {
    if (processor)
        processor->ProcessComputedIdentifier(*this);
}

// ---------------------------------------------------------------------------

FdoFunction* FdoFunction::Create(FdoString* name, FdoExpressionCollection* arguments) {
    return new FdoFunction(name, arguments);
}

FdoFunction* FdoFunction::Create(FdoString* name, FdoExpression** arguments, FdoInt32 count) {
    FdoPtr<FdoExpressionCollection> args = FdoExpressionCollection::Create();
    for (FdoInt32 i = 0; arguments && i < count; ++i)
        args->Add(arguments[i]);
    return new FdoFunction(name, args);
}

FdoFunction::FdoFunction(FdoString* name, FdoExpressionCollection* arguments)
    : m_name(name ? name : L""),
      m_arguments(arguments ? FdoSafeAddRef(arguments) : FdoExpressionCollection::Create()) {}

FdoFunction::~FdoFunction() {
    FDO_SAFE_RELEASE(m_arguments);
}

void FdoFunction::Process(FdoIExpressionProcessor* processor) {
    if (processor)
        processor->ProcessFunction(*this);
}

// ---------------------------------------------------------------------------

FdoParameter* FdoParameter::Create() {
    return new FdoParameter(L"");
}

FdoParameter* FdoParameter::Create(FdoString* name) {
    return new FdoParameter(name);
}

void FdoParameter::Process(FdoIExpressionProcessor* processor) {
    if (processor)
        processor->ProcessParameter(*this);
}

// ---------------------------------------------------------------------------

FdoBinaryExpression* FdoBinaryExpression::Create() {
    return new FdoBinaryExpression(nullptr, FdoBinaryOperations_Add, nullptr);
}

FdoBinaryExpression* FdoBinaryExpression::Create(FdoExpression* left, FdoBinaryOperations operation,
                                                 FdoExpression* right) {
    return new FdoBinaryExpression(left, operation, right);
}

FdoBinaryExpression::FdoBinaryExpression(FdoExpression* left, FdoBinaryOperations operation,
                                         FdoExpression* right)
    : m_left(FdoSafeAddRef(left)), m_operation(operation), m_right(FdoSafeAddRef(right)) {}

FdoBinaryExpression::~FdoBinaryExpression() {
    FDO_SAFE_RELEASE(m_left);
    FDO_SAFE_RELEASE(m_right);
}

void FdoBinaryExpression::SetLeftExpression(FdoExpression* value) {
    Replace(m_left, value);
}

void FdoBinaryExpression::SetRightExpression(FdoExpression* value) {
    Replace(m_right, value);
}

void FdoBinaryExpression::Process(FdoIExpressionProcessor* processor) {
    if (processor)
        processor->ProcessBinaryExpression(*this);
}

FdoUnaryExpression* FdoUnaryExpression::Create() {
    return new FdoUnaryExpression(FdoUnaryOperations_Negate, nullptr);
}

FdoUnaryExpression* FdoUnaryExpression::Create(FdoUnaryOperations operation,
                                               FdoExpression* expression) {
    return new FdoUnaryExpression(operation, expression);
}

FdoUnaryExpression::FdoUnaryExpression(FdoUnaryOperations operation, FdoExpression* expression)
    : m_operation(operation), m_expression(FdoSafeAddRef(expression)) {}

FdoUnaryExpression::~FdoUnaryExpression() {
    FDO_SAFE_RELEASE(m_expression);
}

void FdoUnaryExpression::SetExpression(FdoExpression* value) {
    Replace(m_expression, value);
}

void FdoUnaryExpression::Process(FdoIExpressionProcessor* processor) {
    if (processor)
        processor->ProcessUnaryExpression(*this);
}

// ---------------------------------------------------------------------------

void FdoDataValue::CheckNotNull() const {
    if (m_isNull)
        throw FdoExpressionException::Create(L"The data value is null.");
}

FdoDataValue* FdoDataValue::Create(FdoDataType type) {
    switch (type) {
    case FdoDataType_Boolean:
        return FdoBooleanValue::Create();
    case FdoDataType_Byte:
        return FdoByteValue::Create();
    case FdoDataType_DateTime:
        return FdoDateTimeValue::Create();
    case FdoDataType_Decimal:
        return FdoDecimalValue::Create();
    case FdoDataType_Double:
        return FdoDoubleValue::Create();
    case FdoDataType_Int16:
        return FdoInt16Value::Create();
    case FdoDataType_Int32:
        return FdoInt32Value::Create();
    case FdoDataType_Int64:
        return FdoInt64Value::Create();
    case FdoDataType_Single:
        return FdoSingleValue::Create();
    case FdoDataType_String:
        return FdoStringValue::Create();
    case FdoDataType_BLOB:
        return FdoBLOBValue::Create();
    case FdoDataType_CLOB:
        return FdoCLOBValue::Create();
    }
    throw FdoExpressionException::Create(L"Unknown data type.");
}

FdoDataValue* FdoDataValue::Create(bool value) {
    return FdoBooleanValue::Create(value);
}

FdoDataValue* FdoDataValue::Create(FdoByte value) {
    return FdoByteValue::Create(value);
}

FdoDataValue* FdoDataValue::Create(FdoDateTime value) {
    return FdoDateTimeValue::Create(value);
}

FdoDataValue* FdoDataValue::Create(double value, FdoDataType type) {
    switch (type) {
    case FdoDataType_Decimal:
        return FdoDecimalValue::Create(value);
    case FdoDataType_Single:
        return FdoSingleValue::Create(static_cast<float>(value));
    default:
        return FdoDoubleValue::Create(value);
    }
}

FdoDataValue* FdoDataValue::Create(FdoInt16 value) {
    return FdoInt16Value::Create(value);
}

FdoDataValue* FdoDataValue::Create(FdoInt32 value) {
    return FdoInt32Value::Create(value);
}

FdoDataValue* FdoDataValue::Create(FdoInt64 value) {
    return FdoInt64Value::Create(value);
}

FdoDataValue* FdoDataValue::Create(float value) {
    return FdoSingleValue::Create(value);
}

FdoDataValue* FdoDataValue::Create(FdoString* value) {
    return FdoStringValue::Create(value);
}

FdoDataValue* FdoDataValue::Create(FdoByteArray* value, FdoDataType type) {
    if (type == FdoDataType_CLOB)
        return FdoCLOBValue::Create(value);
    return FdoBLOBValue::Create(value);
}

#define FDO_SCALAR_PROCESS(Class, Name)                                                            \
    void Class::Process(FdoIExpressionProcessor* processor) {                                      \
        if (processor)                                                                             \
            processor->Process##Name(*this);                                                       \
    }
FDO_SCALAR_PROCESS(FdoBooleanValue, BooleanValue)
FDO_SCALAR_PROCESS(FdoByteValue, ByteValue)
FDO_SCALAR_PROCESS(FdoDateTimeValue, DateTimeValue)
FDO_SCALAR_PROCESS(FdoDecimalValue, DecimalValue)
FDO_SCALAR_PROCESS(FdoDoubleValue, DoubleValue)
FDO_SCALAR_PROCESS(FdoInt16Value, Int16Value)
FDO_SCALAR_PROCESS(FdoInt32Value, Int32Value)
FDO_SCALAR_PROCESS(FdoInt64Value, Int64Value)
FDO_SCALAR_PROCESS(FdoSingleValue, SingleValue)
FDO_SCALAR_PROCESS(FdoStringValue, StringValue)
FDO_SCALAR_PROCESS(FdoBLOBValue, BLOBValue)
FDO_SCALAR_PROCESS(FdoCLOBValue, CLOBValue)
FDO_SCALAR_PROCESS(FdoGeometryValue, GeometryValue)
#undef FDO_SCALAR_PROCESS

FdoStringValue* FdoStringValue::Create(FdoString* value) {
    FdoStringValue* v = new FdoStringValue();
    v->SetString(value);
    return v;
}

FdoString* FdoStringValue::GetString() const {
    CheckNotNull();
    return m_value.c_str();
}

void FdoStringValue::SetString(FdoString* value) {
    if (!value) {
        SetNull();
        return;
    }
    m_value = value;
    m_isNull = false;
}

void FdoStringValue::SetNull() {
    m_value.clear();
    m_isNull = true;
}

FdoLOBValue::~FdoLOBValue() {
    FDO_SAFE_RELEASE(m_value);
}

void FdoLOBValue::SetData(FdoByteArray* value) {
    Replace(m_value, value);
    m_isNull = (m_value == nullptr);
}

void FdoLOBValue::SetNull() {
    FDO_SAFE_RELEASE(m_value);
    m_isNull = true;
}

FdoBLOBValue* FdoBLOBValue::Create(FdoByteArray* value) {
    FdoBLOBValue* v = new FdoBLOBValue();
    v->SetData(value);
    return v;
}

FdoCLOBValue* FdoCLOBValue::Create(FdoByteArray* value) {
    FdoCLOBValue* v = new FdoCLOBValue();
    v->SetData(value);
    return v;
}

FdoGeometryValue* FdoGeometryValue::Create() {
    return new FdoGeometryValue();
}

FdoGeometryValue* FdoGeometryValue::Create(FdoByteArray* fgf) {
    FdoGeometryValue* v = new FdoGeometryValue();
    v->SetGeometry(fgf);
    return v;
}

FdoGeometryValue::~FdoGeometryValue() {
    FDO_SAFE_RELEASE(m_fgf);
}

void FdoGeometryValue::SetGeometry(FdoByteArray* fgf) {
    Replace(m_fgf, fgf);
}

void FdoGeometryValue::SetNullValue() {
    FDO_SAFE_RELEASE(m_fgf);
}
