#include "featuredb/TableFdo.h"

#include "Diagnostics.h"
#include "featuredb/DateTimeText.h"

#include "Fdo/Fdo.h"
#include "Fdo/FdoCaught.h"
#include "Fdo/FdoIConnection.h"
#include "Fdo/FdoIDirectInsert.h"
#include "Fdo/FdoIDirectRead.h"
#include "Fdo/FdoIDirectUpdate.h"

#include "svutf8/Utf8Engine.h"

#include <cfloat>
#include <cstring>
#include <cwchar>
#include <string>

namespace fdo {

namespace {

// The caller's FdoCaught releases the exception.
void Report(FdoException* e) {
    detail::ReportError(e->GetExceptionMessage());
}

// An aggregate call on a column (none: no argument), built as objects so that a column
// named like a keyword or holding quotes reaches the provider as the identifier it is.
FdoExpression* Call(const wchar_t* function, const wchar_t* column) {
    FdoPtr<FdoIdentifier> argument = column ? FdoIdentifier::Create(column) : nullptr;
    FdoExpression* arguments[] = {argument.Get()};
    return FdoFunction::Create(function, arguments, column ? 1 : 0);
}

// An empty FDO value of the column's type; null for a type this table does not write.
FdoValueExpression* EmptyValue(int type) {
    switch (type) {
    case ColumnDef::Boolean:
        return FdoBooleanValue::Create();
    case ColumnDef::Byte:
        return FdoByteValue::Create();
    case ColumnDef::DateTime:
        return FdoDateTimeValue::Create();
    case ColumnDef::Decimal:
        return FdoDecimalValue::Create();
    case ColumnDef::Double:
        return FdoDoubleValue::Create();
    case ColumnDef::Int16:
        return FdoInt16Value::Create();
    case ColumnDef::Int32:
        return FdoInt32Value::Create();
    case ColumnDef::Int64:
        return FdoInt64Value::Create();
    case ColumnDef::Single:
        return FdoSingleValue::Create();
    case ColumnDef::String:
        return FdoStringValue::Create();
    case ColumnDef::BLOB:
        return FdoBLOBValue::Create();
    case ColumnDef::CLOB:
        return FdoCLOBValue::Create();
    case ColumnDef::Geometry:
        return FdoGeometryValue::Create();
    default:
        return nullptr;
    }
}

// Null again for a value this table made for a column of `type` (see EmptyValue).
void SetNullValue(FdoValueExpression* value, int type) {
    if (type == ColumnDef::Geometry)
        static_cast<FdoGeometryValue*>(value)->SetNullValue();
    else
        static_cast<FdoDataValue*>(value)->SetNull();
}

bool IsBlob(const Value& value) {
    return value.Type() == Value::kBlob || value.Type() == Value::kBorrowedBlob;
}

void SetValue(FdoValueExpression* target, int type, const Value& value) {
    switch (type) {
    case ColumnDef::Boolean:
        static_cast<FdoBooleanValue*>(target)->SetBoolean(value.AsBool());
        break;
    case ColumnDef::Byte:
        static_cast<FdoByteValue*>(target)->SetByte(static_cast<FdoByte>(value.AsInt() & 0xFF));
        break;
    case ColumnDef::DateTime: {
        FdoDateTime dateTime;
        auto* v = static_cast<FdoDateTimeValue*>(target);
        if (TextToDateTime(value.AsString(), dateTime))
            v->SetDateTime(dateTime);
        else
            v->SetNull();
        break;
    }
    case ColumnDef::Decimal:
        static_cast<FdoDecimalValue*>(target)->SetDecimal(value.AsReal());
        break;
    case ColumnDef::Double:
        static_cast<FdoDoubleValue*>(target)->SetDouble(value.AsReal());
        break;
    case ColumnDef::Int16:
        static_cast<FdoInt16Value*>(target)->SetInt16(static_cast<FdoInt16>(value.AsInt()));
        break;
    case ColumnDef::Int32:
        static_cast<FdoInt32Value*>(target)->SetInt32(static_cast<FdoInt32>(value.AsInt()));
        break;
    case ColumnDef::Int64:
        static_cast<FdoInt64Value*>(target)->SetInt64(value.AsInt());
        break;
    case ColumnDef::Single:
        static_cast<FdoSingleValue*>(target)->SetSingle(static_cast<float>(value.AsReal()));
        break;
    case ColumnDef::String:
        static_cast<FdoStringValue*>(target)->SetString(value.AsString());
        break;
    case ColumnDef::BLOB:
    case ColumnDef::CLOB:
        if (IsBlob(value)) {
            FdoPtr<FdoByteArray> bytes = FdoByteArray::Create(value.AsBlob(), value.BlobLen());
            static_cast<FdoLOBValue*>(target)->SetData(bytes);
        }
        break;
    case ColumnDef::Geometry:
        if (IsBlob(value)) {
            FdoPtr<FdoByteArray> bytes = FdoByteArray::Create(value.AsBlob(), value.BlobLen());
            static_cast<FdoGeometryValue*>(target)->SetGeometry(bytes);
        }
        break;
    default:
        break;
    }
}

// Stored text as the conversion to wide text and back gives it (decoded by the engine's rules,
// cut at the first NUL, encoded again): the text itself, up to a NUL, when it is valid UTF-8,
// as stored text nearly always is; else its new encoding in `out`. `length` receives the
// bytes of the result, which is terminated after them.
const char* RoundTripUtf8(const char* text, std::size_t size, std::string& out, int& length) {
    const char* const end = text + size;
    const char* p = text;
    while (p < end) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte == 0)
            break;
        if (byte < 0x80) {
            ++p;
            continue;
        }
        const char* next = p;
        const char32_t c = svutf8::NextUtf8(next, end);
        // The engine answers U+FFFD for malformed bytes as well as for the character itself.
        if (c == svutf8::kReplacement && (next - p != 3 || std::memcmp(p, "\xEF\xBF\xBD", 3) != 0))
            break;
        p = next;
    }
    if (p == end || *p == 0) {
        length = static_cast<int>(p - text);
        return text;
    }
    out.assign(text, p);
    char bytes[4];
    while (p < end) {
        const char32_t c = svutf8::NextUtf8(p, end);
        if (c == 0)
            break;
        out.append(bytes, static_cast<std::size_t>(svutf8::Encode(c, bytes)));
    }
    length = static_cast<int>(out.size());
    return out.c_str();
}

void PutDouble(FdoByte* out, double v) {
    std::memcpy(out, &v, sizeof v);
}

void PutInt(FdoByte* out, FdoInt32 v) {
    std::memcpy(out, &v, sizeof v);
}

// Closed polygon of the box as FGF (little-endian, XY).
FdoByteArray* BoxPolygon(const double* box) {
    FdoByte bytes[96];
    PutInt(bytes, 3);
    PutInt(bytes + 4, 0);
    PutInt(bytes + 8, 1);
    PutInt(bytes + 12, 5);
    const double points[10] = {box[0], box[1], box[2], box[1], box[2],
                               box[3], box[0], box[3], box[0], box[1]};
    for (int i = 0; i < 10; ++i)
        PutDouble(bytes + 16 + 8 * i, points[i]);
    return FdoByteArray::Create(bytes, 96);
}

FdoFilter* IdCompare(const wchar_t* column, FdoComparisonOperations operation, std::int64_t id) {
    FdoPtr<FdoIdentifier> left = FdoIdentifier::Create(column);
    FdoPtr<FdoInt64Value> right = FdoInt64Value::Create(static_cast<FdoInt64>(id));
    return FdoComparisonCondition::Create(left, operation, right);
}

// A row's value handed by position to a provider's insert or update, as the value objects of a
// column of `type` would hold it; false for a value they cannot take (a date text that is
// none, non-bytes for a large object or a geometry), which they hold as null.
template <class Direct>
bool SetDirectValue(Direct& direct, FdoInt32 position, int type, const Value& value) {
    switch (type) {
    case ColumnDef::Boolean:
        direct.SetInteger(position, value.AsBool() ? 1 : 0);
        return true;
    case ColumnDef::Byte:
        direct.SetInteger(position, static_cast<FdoByte>(value.AsInt() & 0xFF));
        return true;
    case ColumnDef::DateTime: {
        FdoDateTime dateTime;
        if (!TextToDateTime(value.AsString(), dateTime))
            return false;
        direct.SetDateTime(position, dateTime);
        return true;
    }
    case ColumnDef::Decimal:
    case ColumnDef::Double:
        direct.SetDouble(position, value.AsReal());
        return true;
    case ColumnDef::Int16:
        direct.SetInteger(position, static_cast<FdoInt16>(value.AsInt()));
        return true;
    case ColumnDef::Int32:
        direct.SetInteger(position, static_cast<FdoInt32>(value.AsInt()));
        return true;
    case ColumnDef::Int64:
        direct.SetInteger(position, value.AsInt());
        return true;
    case ColumnDef::Single:
        direct.SetDouble(position, static_cast<float>(value.AsReal()));
        return true;
    case ColumnDef::String:
        direct.SetString(position, value.AsString());
        return true;
    case ColumnDef::BLOB:
    case ColumnDef::CLOB:
        if (!IsBlob(value))
            return false;
        direct.SetLob(position, value.AsBlob(), value.BlobLen(), type == ColumnDef::CLOB);
        return true;
    case ColumnDef::Geometry:
        if (!IsBlob(value))
            return false;
        direct.SetGeometry(position, value.AsBlob(), value.BlobLen());
        return true;
    default:
        return true;
    }
}

} // namespace

TableFdo::TableFdo(FdoIConnection* connection, const TableDef* def, bool byName)
    : Table(def), m_row(static_cast<const Table*>(this)), m_byName(byName),
      m_connection(FdoSafeAddRef(connection)) {}

TableFdo::~TableFdo() {
    EndQuery();
    ReleaseInsert();
    ReleaseUpdate();
    FDO_SAFE_RELEASE(m_delete);
    FDO_SAFE_RELEASE(m_select);
    FDO_SAFE_RELEASE(m_idFilter);
    FDO_SAFE_RELEASE(m_connection);
}

std::wstring TableFdo::QualifiedName() const {
    const std::wstring schema = m_def->SchemaName();
    return schema.empty() ? std::wstring(m_def->Name()) : schema + L":" + m_def->Name();
}

void TableFdo::PrepareInsert() {
    m_insert = FdoCreateCommandAs<FdoIInsert>(m_connection, FdoCommandType_Insert);
    m_insert->SetFeatureClassName(m_def->Name());
    m_values = m_insert->GetPropertyValues();
    m_columnValues.assign(static_cast<size_t>(m_def->ColumnCount()), nullptr);
    m_columnTargets.assign(static_cast<size_t>(m_def->ColumnCount()), nullptr);
    for (int i = 0; i < m_def->ColumnCount(); ++i) {
        const ColumnDef& column = (*m_def)[i];
        FdoPtr<FdoValueExpression> empty = EmptyValue(column.Type());
        if (!empty)
            continue;
        FdoPtr<FdoPropertyValue> value = FdoPropertyValue::Create(column.Name(), empty);
        m_values->Add(value);
        m_columnValues[static_cast<size_t>(i)] = value;
        // Held by the property value as long as the insert command lives.
        m_columnTargets[static_cast<size_t>(i)] = empty;
    }
    // Rows then skip the value objects: the provider binds what they would have held.
    auto* direct = dynamic_cast<FdoIDirectInsert*>(m_insert);
    if (!direct)
        return;
    std::vector<FdoString*> names;
    m_directPositions.assign(static_cast<size_t>(m_def->ColumnCount()), -1);
    for (int i = 0; i < m_def->ColumnCount(); ++i)
        if (m_columnTargets[static_cast<size_t>(i)]) {
            m_directPositions[static_cast<size_t>(i)] = static_cast<int>(names.size());
            names.push_back((*m_def)[i].Name());
        }
    try {
        direct->SetPropertyNames(names.data(), static_cast<FdoInt32>(names.size()));
        m_direct = direct;
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        // A column the provider's class lacks: the value objects report it where they did,
        // and an update of the other columns still works.
        m_directPositions.clear();
    }
}

void TableFdo::ReleaseInsert() {
    m_direct = nullptr;
    m_directPositions.clear();
    m_columnValues.clear();
    m_columnTargets.clear();
    FDO_SAFE_RELEASE(m_values);
    FDO_SAFE_RELEASE(m_insert);
}

void TableFdo::FillValues(const Row& row, bool autoId) {
    for (int i = 0; i < m_def->ColumnCount(); ++i) {
        FdoValueExpression* target = m_columnTargets[static_cast<size_t>(i)];
        if (!target)
            continue;
        const Value& value = row[i];
        if (!value.IsValid())
            continue;
        const int type = (*m_def)[i].Type();
        if (value.IsNull() || (autoId && i == m_def->IndexOfID()))
            SetNullValue(target, type);
        else
            SetValue(target, type, value);
    }
}

void TableFdo::FillDirect(const Row& row, bool autoId) {
    for (int i = 0; i < m_def->ColumnCount(); ++i) {
        const int position = m_directPositions[static_cast<size_t>(i)];
        if (position < 0)
            continue;
        const Value& value = row[i];
        // Unset and null values stay null: every position starts each row null.
        if (!value.IsValid() || value.IsNull() || (autoId && i == m_def->IndexOfID()))
            continue;
        SetDirectValue(*m_direct, position, (*m_def)[i].Type(), value);
    }
}

void TableFdo::ClearValues() {
    for (size_t i = 0; i < m_columnTargets.size(); ++i)
        if (FdoValueExpression* target = m_columnTargets[i])
            SetNullValue(target, (*m_def)[static_cast<int>(i)].Type());
}

bool TableFdo::Insert(const Row& row, std::int64_t* newId, bool autoId) {
    bool ok = true;
    if (newId)
        *newId = 0;
    try {
        if (!m_insert)
            PrepareInsert();
        FdoPtr<FdoIFeatureReader> reader;
        if (m_direct) {
            FillDirect(row, autoId);
            reader = m_direct->ExecuteRow();
        } else {
            FillValues(row, autoId);
            reader = m_insert->Execute();
        }
        if (newId && reader && m_def->HasID() && reader->ReadNext()) {
            const wchar_t* id = m_def->ID().Name();
            switch (m_def->ID().Type()) {
            case ColumnDef::Int16:
                *newId = reader->GetInt16(id);
                break;
            case ColumnDef::Int32:
                *newId = reader->GetInt32(id);
                break;
            case ColumnDef::Int64:
                *newId = reader->GetInt64(id);
                break;
            default:
                break;
            }
        }
        if (reader)
            reader->Close();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        Report(e);
        ok = false;
    }
    // A direct row leaves the value objects as they were, and the command clears its own.
    if (!m_direct)
        ClearValues();
    if (!m_batch)
        ReleaseInsert();
    return ok;
}

void TableFdo::PrepareUpdate() {
    m_directUpdate = nullptr;
    m_updatePositions.clear();
    m_update = FdoCreateCommandAs<FdoIUpdate>(m_connection, FdoCommandType_Update);
    m_update->SetFeatureClassName(m_def->Name());
    // Rows then skip the value objects and the identity filter: the provider binds what they
    // would have held.
    auto* direct = dynamic_cast<FdoIDirectUpdate*>(m_update);
    if (!direct || m_columnTargets.size() != static_cast<size_t>(m_def->ColumnCount()))
        return;
    std::vector<FdoString*> names;
    m_updatePositions.assign(static_cast<size_t>(m_def->ColumnCount()), -1);
    for (int i = 0; i < m_def->ColumnCount(); ++i)
        if (m_columnTargets[static_cast<size_t>(i)] && i != m_def->IndexOfID()) {
            m_updatePositions[static_cast<size_t>(i)] = static_cast<int>(names.size());
            names.push_back((*m_def)[i].Name());
        }
    try {
        direct->SetPropertyNames(names.data(), static_cast<FdoInt32>(names.size()));
        m_directUpdate = direct;
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        // A column the provider's class lacks, or features it names otherwise than by one
        // integer identity: the value objects and the filter report it or do the work.
        m_updatePositions.clear();
    }
}

void TableFdo::ReleaseUpdate() {
    m_directUpdate = nullptr;
    m_updatePositions.clear();
    FDO_SAFE_RELEASE(m_update);
}

std::int64_t TableFdo::Update(const Row& row, FdoFilter* filter) {
    std::int64_t changed = -1;
    try {
        if (!m_insert)
            PrepareInsert();
        if (!m_update)
            PrepareUpdate();
        m_update->SetFilter(filter);
        FillValues(row, true);
        FdoPtr<FdoPropertyValueCollection> values = m_update->GetPropertyValues();
        values->Clear();
        for (int i = 0; i < m_def->ColumnCount(); ++i) {
            FdoPropertyValue* property = m_columnValues[static_cast<size_t>(i)];
            if (property && i != m_def->IndexOfID() && row[i].IsValid())
                values->Add(property);
        }
        changed = m_update->Execute();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        Report(e);
        changed = -1;
    }
    if (m_update) {
        FdoPtr<FdoPropertyValueCollection> values = m_update->GetPropertyValues();
        values->Clear();
    }
    // The property values are shared with the insert command: a later insert
    // must not send this row's values for columns its own row leaves out.
    ClearValues();
    if (!m_batch)
        ReleaseUpdate();
    return changed;
}

std::int64_t TableFdo::UpdateDirect(const Row& row, std::int64_t id) {
    std::int64_t changed = -1;
    try {
        for (int i = 0; i < m_def->ColumnCount(); ++i) {
            const int position = m_updatePositions[static_cast<size_t>(i)];
            const Value& value = row[i];
            if (position < 0 || !value.IsValid())
                continue;
            if (value.IsNull()) {
                m_directUpdate->SetNull(position);
                continue;
            }
            // What the value objects would hold: a value they cannot take writes null.
            if (!SetDirectValue(*m_directUpdate, position, (*m_def)[i].Type(), value))
                m_directUpdate->SetNull(position);
        }
        changed = m_directUpdate->ExecuteRow(static_cast<FdoInt64>(id));
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        Report(e);
        changed = -1;
    }
    if (!m_batch)
        ReleaseUpdate();
    return changed;
}

bool TableFdo::Update(const Row& row, std::int64_t id) {
    const int type = m_def->HasID() ? m_def->ID().Type() : -1;
    if (type == ColumnDef::Int16 || type == ColumnDef::Int32 || type == ColumnDef::Int64) {
        try {
            if (!m_insert)
                PrepareInsert();
            if (!m_update)
                PrepareUpdate();
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            Report(e);
            return false;
        }
        if (m_directUpdate) {
            // The identity the filter would name, in the identity column's own type.
            const std::int64_t named = type == ColumnDef::Int16   ? static_cast<FdoInt16>(id)
                                       : type == ColumnDef::Int32 ? static_cast<FdoInt32>(id)
                                                                  : id;
            return UpdateDirect(row, named) == 1;
        }
    }
    FdoFilter* filter = GetIdFilter(id);
    return filter && Update(row, filter) == 1;
}

std::int64_t TableFdo::Delete(FdoFilter* filter) {
    try {
        if (!m_delete) {
            m_delete = FdoCreateCommandAs<FdoIDelete>(m_connection, FdoCommandType_Delete);
            m_delete->SetFeatureClassName(m_def->Name());
        }
        m_delete->SetFilter(filter);
        return m_delete->Execute();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        Report(e);
        return 0;
    }
}

bool TableFdo::Delete(std::int64_t id) {
    FdoFilter* filter = GetIdFilter(id);
    return filter && Delete(filter) > 0;
}

FdoFilter* TableFdo::GetIdFilter(std::int64_t id) {
    if (!m_def->HasID()) {
        detail::ReportError(L"table has no identity column");
        return nullptr;
    }
    FdoPtr<FdoDataValue> value;
    switch (m_def->ID().Type()) {
    case ColumnDef::Int16:
        value = FdoInt16Value::Create(static_cast<FdoInt16>(id));
        break;
    case ColumnDef::Int32:
        value = FdoInt32Value::Create(static_cast<FdoInt32>(id));
        break;
    case ColumnDef::Int64:
        value = FdoInt64Value::Create(static_cast<FdoInt64>(id));
        break;
    default:
        detail::ReportError(L"unsupported feature ID type used");
        return nullptr;
    }
    if (!m_idFilter) {
        FdoPtr<FdoIdentifier> left = FdoIdentifier::Create(m_def->ID().Name());
        m_idFilter = FdoComparisonCondition::Create(left, FdoComparisonOperations_EqualTo, value);
    } else {
        m_idFilter->SetRightExpression(value);
    }
    return m_idFilter;
}

void TableFdo::InitSelect() {
    EndQuery();
    m_queryFailed = false;
    if (!m_select) {
        bool extended = false;
        FdoPtr<FdoICommandCapabilities> capabilities = m_connection->GetCommandCapabilities();
        if (capabilities) {
            FdoInt32 size = 0;
            const FdoInt32* commands = capabilities->GetCommands(size);
            for (FdoInt32 i = 0; commands && i < size; ++i)
                if (commands[i] == FdoCommandType_ExtendedSelect)
                    extended = true;
        }
        m_select = extended ? FdoCreateCommandAs<FdoIExtendedSelect>(m_connection,
                                                                     FdoCommandType_ExtendedSelect)
                            : FdoCreateCommandAs<FdoISelect>(m_connection, FdoCommandType_Select);
        m_extended = extended;
        m_select->SetFeatureClassName(QualifiedName().c_str());
    }
    FdoPtr<FdoIdentifierCollection> names = m_select->GetPropertyNames();
    const int count = m_def->ColumnCount();
    if (!m_map.empty()) {
        names->Clear();
        for (int i = 0; i < count; ++i)
            if (m_map[static_cast<size_t>(i)] >= 0) {
                FdoPtr<FdoIdentifier> name = FdoIdentifier::Create((*m_def)[i].Name());
                names->Add(name);
            }
    } else if (m_byName) {
        names->Clear();
    } else if (names->GetCount() != count) {
        // Reader positions then equal column indexes.
        names->Clear();
        for (int i = 0; i < count; ++i) {
            FdoPtr<FdoIdentifier> name = FdoIdentifier::Create((*m_def)[i].Name());
            names->Add(name);
        }
    }
    if (m_extended) {
        // An ordering belongs to one query only.
        FdoPtr<FdoIdentifierCollection> ordering = m_select->GetOrdering();
        ordering->Clear();
        static_cast<FdoIExtendedSelect*>(m_select)->ClearOrderingOptions();
    }
    m_select->SetFilter(static_cast<FdoFilter*>(nullptr));
    m_row.Invalidate();
}

void TableFdo::Execute(FdoFilter* filter) {
    try {
        InitSelect();
        m_select->SetFilter(filter);
        SetReader(m_select->Execute());
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        Report(e);
        FDO_SAFE_RELEASE(m_reader);
        m_directRead = nullptr;
        m_queryFailed = true;
    }
}

void TableFdo::Query() {
    Execute(nullptr);
}

void TableFdo::Query(FdoFilter* filter, const wchar_t* orderBy, bool ascending) {
    try {
        InitSelect();
        m_select->SetFilter(filter);
        if (orderBy && *orderBy && m_extended) {
            FdoPtr<FdoIdentifierCollection> ordering = m_select->GetOrdering();
            FdoPtr<FdoIdentifier> name = FdoIdentifier::Create(orderBy);
            ordering->Add(name);
            static_cast<FdoIExtendedSelect*>(m_select)->SetOrderingOption(
                orderBy, ascending ? FdoOrderingOption_Ascending : FdoOrderingOption_Descending);
        }
        SetReader(m_select->Execute());
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        Report(e);
        FDO_SAFE_RELEASE(m_reader);
        m_directRead = nullptr;
        m_queryFailed = true;
    }
}

void TableFdo::QueryRange(std::int64_t first, std::int64_t last) {
    if (!m_def->HasID()) {
        detail::ReportError(L"table has no identity column");
        EndQuery();
        m_queryFailed = true;
        return;
    }
    try {
        FdoPtr<FdoFilter> low =
            IdCompare(m_def->ID().Name(), FdoComparisonOperations_GreaterThanOrEqualTo, first);
        FdoPtr<FdoFilter> high =
            IdCompare(m_def->ID().Name(), FdoComparisonOperations_LessThan, last);
        FdoPtr<FdoFilter> range =
            FdoBinaryLogicalOperator::Create(low, FdoBinaryLogicalOperations_And, high);
        Execute(range);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        Report(e);
        EndQuery();
        m_queryFailed = true;
    }
}

void TableFdo::Query(const double* box, FdoFilter* filter) {
    if (!m_def->HasGeom()) {
        detail::ReportError(L"table has no geometry column");
        EndQuery();
        m_queryFailed = true;
        return;
    }
    try {
        FdoPtr<FdoByteArray> polygon = BoxPolygon(box);
        FdoPtr<FdoGeometryValue> geometry = FdoGeometryValue::Create(polygon);
        FdoPtr<FdoFilter> spatial = FdoSpatialCondition::Create(
            m_def->Geom().Name(), FdoSpatialOperations_EnvelopeIntersects, geometry);
        FdoPtr<FdoFilter> combined =
            filter
                ? FdoBinaryLogicalOperator::Create(spatial, FdoBinaryLogicalOperations_And, filter)
                : spatial.AddRefPtr();
        Execute(combined);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        Report(e);
        EndQuery();
        m_queryFailed = true;
    }
}

const Row* TableFdo::Query(std::int64_t id) {
    EndQuery();
    FdoFilter* filter = GetIdFilter(id);
    if (!filter) {
        m_queryFailed = true;
        return nullptr;
    }
    Execute(filter);
    return Next();
}

const Row* TableFdo::Next() {
    try {
        if (m_reader && m_reader->ReadNext()) {
            m_row.Invalidate();
            if (!m_map.empty()) {
                Value* values = m_row.ValPtr();
                for (int i = 0; i < m_def->ColumnCount(); ++i)
                    if (m_map[static_cast<size_t>(i)] >= 0)
                        ConvertValue(values[i], i);
            }
            return &m_row;
        }
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        Report(e);
        EndQuery();
        m_row.Invalidate();
        m_queryFailed = true;
        return nullptr;
    }
    EndQuery();
    m_row.Invalidate();
    return nullptr;
}

void TableFdo::SetReader(FdoIFeatureReader* reader) {
    m_reader = reader;
    m_directRead = dynamic_cast<FdoIDirectRead*>(reader);
}

void TableFdo::EndQuery() {
    m_directRead = nullptr;
    if (!m_reader)
        return;
    try {
        m_reader->Close();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        Report(e);
    }
    FDO_SAFE_RELEASE(m_reader);
}

void TableFdo::BeginWrite() {
    m_batch = true;
}

void TableFdo::CommitWrite() {
    ReleaseInsert();
    ReleaseUpdate();
    m_batch = false;
}

void TableFdo::SetDesiredFields(const int* columns, int count) {
    if (!columns || count <= 0) {
        m_map.clear();
        return;
    }
    m_map.assign(static_cast<size_t>(m_def->ColumnCount()), -1);
    for (int k = 0; k < count; ++k)
        if (columns[k] >= 0 && columns[k] < m_def->ColumnCount())
            m_map[static_cast<size_t>(columns[k])] = 0;
    // The select names the columns in table order, whatever the order of the list: a value's
    // position in the reader is its column's rank among the wanted ones.
    int position = 0;
    for (int& mapped : m_map)
        if (mapped >= 0)
            mapped = position++;
}

void TableFdo::ConvertValue(Value& value, int column) const {
    if (!m_reader || column < 0 || column >= m_def->ColumnCount()) {
        value.Invalidate();
        return;
    }
    const int mapped = m_map.empty() ? column : m_map[static_cast<size_t>(column)];
    if (mapped < 0) {
        // Not read by this query.
        value.Invalidate();
        return;
    }
    const ColumnDef& def = (*m_def)[column];
    const wchar_t* name = def.Name();
    const FdoInt32 index = mapped;
    try {
        if (m_byName ? m_reader->IsNull(name) : m_reader->IsNull(index)) {
            value.Reset();
            return;
        }
        switch (def.Type()) {
        case ColumnDef::Boolean:
            value.Reset(m_byName ? m_reader->GetBoolean(name) : m_reader->GetBoolean(index));
            break;
        case ColumnDef::Byte:
            value.Reset(
                static_cast<int>(m_byName ? m_reader->GetByte(name) : m_reader->GetByte(index)));
            break;
        case ColumnDef::DateTime: {
            const FdoDateTime dateTime =
                m_byName ? m_reader->GetDateTime(name) : m_reader->GetDateTime(index);
            wchar_t text[64];
            if (DateTimeToText(dateTime, text))
                value.Reset(text, true);
            else
                value.Reset();
            break;
        }
        case ColumnDef::Decimal:
        case ColumnDef::Double:
            value.Reset(m_byName ? m_reader->GetDouble(name) : m_reader->GetDouble(index));
            break;
        case ColumnDef::Int16:
            value.Reset(static_cast<std::int64_t>(m_byName ? m_reader->GetInt16(name)
                                                           : m_reader->GetInt16(index)));
            break;
        case ColumnDef::Int32:
            value.Reset(static_cast<std::int64_t>(m_byName ? m_reader->GetInt32(name)
                                                           : m_reader->GetInt32(index)));
            break;
        case ColumnDef::Int64:
            value.Reset(static_cast<std::int64_t>(m_byName ? m_reader->GetInt64(name)
                                                           : m_reader->GetInt64(index)));
            break;
        case ColumnDef::Single:
            value.Reset(static_cast<double>(m_byName ? m_reader->GetSingle(name)
                                                     : m_reader->GetSingle(index)));
            break;
        case ColumnDef::String:
            value.Reset(m_byName ? m_reader->GetString(name) : m_reader->GetString(index), false);
            break;
        case ColumnDef::BLOB:
        case ColumnDef::CLOB: {
            FdoPtr<FdoLOBValue> lob = m_byName ? m_reader->GetLOB(name) : m_reader->GetLOB(index);
            FdoPtr<FdoByteArray> bytes = lob ? lob->GetData() : nullptr;
            if (bytes)
                value.Reset(bytes->GetData(), bytes->GetCount(), true);
            else
                value.Reset();
            break;
        }
        case ColumnDef::Geometry: {
            FdoInt32 count = 0;
            const FdoByte* bytes = m_byName ? m_reader->GetGeometry(name, &count)
                                            : m_reader->GetGeometry(index, &count);
            value.Reset(bytes, count, false);
            break;
        }
        default:
            value.Invalidate();
            break;
        }
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        Report(e);
        value.Invalidate();
    }
}

void TableFdo::View(int column, ValueView& view) {
    // By position only: a reader read by name and a narrowed select number their values
    // otherwise than the columns.
    if (!m_directRead || m_byName || !m_map.empty() || column < 0 ||
        column >= m_def->ColumnCount()) {
        Table::View(column, view);
        return;
    }
    FdoDirectValue cell;
    try {
        m_directRead->GetDirectValue(column, cell);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        // Read as At() reads it, which reports the fault.
        Table::View(column, view);
        return;
    }
    view = ValueView();
    if (cell.kind == FdoDirectValue::Null) {
        view.type = Value::kNull;
        return;
    }
    // The kinds each column type takes unchanged, with the conversions of the reader's typed
    // getters as ConvertValue calls them; any other pairing goes the way of At().
    const bool integer = cell.kind == FdoDirectValue::Integer;
    const bool real = cell.kind == FdoDirectValue::Double;
    const bool bytes = cell.kind == FdoDirectValue::Bytes;
    switch ((*m_def)[column].Type()) {
    case ColumnDef::Boolean:
        if (!integer)
            break;
        view.type = Value::kBool;
        view.b = cell.integer != 0;
        return;
    case ColumnDef::Byte:
    case ColumnDef::Int16:
    case ColumnDef::Int32:
    case ColumnDef::Int64: {
        if (!integer)
            break;
        view.type = Value::kInt;
        const int type = (*m_def)[column].Type();
        view.i = type == ColumnDef::Byte    ? static_cast<FdoByte>(cell.integer)
                 : type == ColumnDef::Int16 ? static_cast<FdoInt16>(cell.integer)
                 : type == ColumnDef::Int32 ? static_cast<FdoInt32>(cell.integer)
                                            : cell.integer;
        return;
    }
    case ColumnDef::Decimal:
    case ColumnDef::Double:
        if (!integer && !real)
            break;
        view.type = Value::kReal;
        view.d = real ? cell.real : static_cast<double>(cell.integer);
        return;
    case ColumnDef::Single:
        if (!integer && !real)
            break;
        view.type = Value::kReal;
        view.d = static_cast<float>(real ? cell.real : static_cast<double>(cell.integer));
        return;
    case ColumnDef::String:
        if (cell.kind != FdoDirectValue::Text)
            break;
        view.type = Value::kText;
        view.text =
            RoundTripUtf8(cell.data, static_cast<std::size_t>(cell.size), m_viewText, view.length);
        return;
    case ColumnDef::DateTime: {
        // Stored as text: read as ConvertValue reads it, through the reader's parse and this
        // library's text form, without a Value; a text that is no date-time goes the way of
        // At(), which reports it.
        if (cell.kind != FdoDirectValue::Text)
            break;
        FdoDateTime dateTime;
        try {
            dateTime = m_reader->GetDateTime(column);
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            break;
        }
        wchar_t text[64];
        if (!DateTimeToText(dateTime, text)) {
            view.type = Value::kNull;
            return;
        }
        ViewText(text, view);
        return;
    }
    case ColumnDef::BLOB:
    case ColumnDef::CLOB:
        // An empty object reaches a Value as no bytes at all (null).
        if (!bytes || cell.size <= 0)
            break;
        view.type = Value::kBlob;
        view.bytes = reinterpret_cast<const unsigned char*>(cell.data);
        view.length = cell.size;
        return;
    case ColumnDef::Geometry:
        if (!bytes)
            break;
        view.type = Value::kBlob;
        view.bytes = reinterpret_cast<const unsigned char*>(cell.data);
        view.length = cell.size;
        return;
    default:
        break;
    }
    Table::View(column, view);
}

bool TableFdo::IsEmpty(FdoFilter* filter) {
    if (m_def->HasID()) {
        const int id = m_def->IndexOfID();
        SetDesiredFields(&id, 1);
    }
    Query(filter, nullptr, true);
    const bool empty = Next() == nullptr;
    EndQuery();
    SetDesiredFields(static_cast<const int*>(nullptr), 0);
    return empty;
}

std::int64_t TableFdo::AggregateCount(FdoFilter* filter, const wchar_t* column) {
    FdoPtr<FdoISelectAggregates> command =
        FdoCreateCommandAs<FdoISelectAggregates>(m_connection, FdoCommandType_SelectAggregates);
    command->SetFeatureClassName(m_def->Name());
    command->SetFilter(filter);
    FdoPtr<FdoIdentifierCollection> names = command->GetPropertyNames();
    FdoPtr<FdoExpression> count = Call(L"Count", column);
    FdoPtr<FdoComputedIdentifier> computed = FdoComputedIdentifier::Create(L"TheCount", count);
    names->Add(computed);
    FdoPtr<FdoIDataReader> reader = command->Execute();
    std::int64_t result = 0;
    if (reader->ReadNext())
        result = reader->GetInt64(L"TheCount");
    reader->Close();
    return result;
}

std::int64_t TableFdo::GetRowCount(FdoFilter* filter, bool scan) {
    FdoPtr<FdoFilter> used = FdoSafeAddRef(filter);
    try {
        if (scan && !filter)
            used = FdoFilter::Parse(L"1=1");
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        Report(e);
    }
    try {
        return AggregateCount(used, nullptr);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        Report(e);
    }
    if (m_def->HasID()) {
        try {
            return AggregateCount(used, m_def->ID().Name());
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            Report(e);
        }
    }
    if (!scan)
        return -1;
    try {
        FdoPtr<FdoISelect> select =
            FdoCreateCommandAs<FdoISelect>(m_connection, FdoCommandType_Select);
        select->SetFeatureClassName(m_def->Name());
        // Only the rows are counted: a provider that reads what it selects (an OGR source)
        // need not make every geometry and text of the class for it.
        select->SetFilter(used);
        if (m_def->HasID()) {
            FdoPtr<FdoIdentifierCollection> names = select->GetPropertyNames();
            FdoPtr<FdoIdentifier> id = FdoIdentifier::Create(m_def->ID().Name());
            names->Add(id);
        }
        FdoPtr<FdoIFeatureReader> reader = select->Execute();
        std::int64_t count = 0;
        while (reader->ReadNext())
            ++count;
        reader->Close();
        return count;
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        Report(e);
        return -1;
    }
}

void TableFdo::GetExtent(double* box, FdoFilter* filter) {
    box[0] = box[1] = DBL_MAX;
    box[2] = box[3] = -DBL_MAX;
    if (!m_def->HasGeom())
        return;
    try {
        FdoPtr<FdoISelectAggregates> command =
            FdoCreateCommandAs<FdoISelectAggregates>(m_connection, FdoCommandType_SelectAggregates);
        command->SetFeatureClassName(m_def->Name());
        command->SetFilter(filter);
        FdoPtr<FdoIdentifierCollection> names = command->GetPropertyNames();
        FdoPtr<FdoExpression> extents = Call(L"SpatialExtents", m_def->Geom().Name());
        FdoPtr<FdoComputedIdentifier> extentsName =
            FdoComputedIdentifier::Create(L"Extents", extents);
        names->Add(extentsName);
        FdoPtr<FdoExpression> count = Call(L"Count", nullptr);
        FdoPtr<FdoComputedIdentifier> countName = FdoComputedIdentifier::Create(L"TheCount", count);
        names->Add(countName);
        FdoPtr<FdoIDataReader> reader = command->Execute();
        if (reader->ReadNext() && reader->GetInt64(L"TheCount") > 0 &&
            !reader->IsNull(L"Extents")) {
            FdoPtr<FdoByteArray> fgf = reader->GetGeometry(L"Extents");
            if (fgf && fgf->GetCount() >= 64) {
                const FdoByte* data = fgf->GetData();
                std::memcpy(&box[0], data + 16, 8);
                std::memcpy(&box[1], data + 24, 8);
                std::memcpy(&box[2], data + 48, 8);
                std::memcpy(&box[3], data + 56, 8);
            }
        }
        reader->Close();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        Report(e);
        Table::GetExtent(box, filter);
    }
}

} // namespace fdo
