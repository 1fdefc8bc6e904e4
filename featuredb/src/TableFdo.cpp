#include "featuredb/TableFdo.h"

#include "Diagnostics.h"
#include "TableFdoPrivate.h"
#include "featuredb/DateTimeText.h"

#include "Fdo/Fdo.h"
#include "Fdo/FdoCaught.h"
#include "Fdo/FdoIConnection.h"
#include "Fdo/FdoIDirectInsert.h"
#include "Fdo/FdoIDirectUpdate.h"

#include <cstring>
#include <cwchar>
#include <string>

namespace fdo {

using table_fdo_detail::Report;

namespace {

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

void TableFdo::BeginWrite() {
    m_batch = true;
}

void TableFdo::CommitWrite() {
    ReleaseInsert();
    ReleaseUpdate();
    m_batch = false;
}

} // namespace fdo
