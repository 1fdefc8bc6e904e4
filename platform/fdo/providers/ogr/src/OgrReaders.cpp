/*
 * Steps through rows already held in memory and hands out their values by type. ReadNext moves a
 * cursor that the getters share; each getter goes through NotNull, which goes through At, so a
 * missing row, a bad index and a null value are refused before the kind of the cell is looked at.
 * Asking for a value of the wrong kind throws a message naming the property.
 */
#include "OgrReaders.h"

#include "Fdo/FdoPtr.h"

namespace ogr_provider {

FeatureReader::FeatureReader(std::vector<Row> rows, std::vector<ReaderColumn> columns,
                             FdoClassDefinition* classDef)
    : m_rows(std::move(rows)), m_columns(std::move(columns)), m_class(FdoSafeAddRef(classDef)) {}

FeatureReader::~FeatureReader() {
    FDO_SAFE_RELEASE(m_class);
}

// The cursor moves only when it stands on a row, so the first call lands on row 0 and calls after
// the end keep returning false without moving further. With two rows, m_next goes 0, 1, 2 and then
// stays at 2.
bool FeatureReader::ReadNext() {
    if (m_onRow)
        ++m_next;
    m_onRow = m_next < m_rows.size();
    return m_onRow;
}

void FeatureReader::Close() {
    m_rows.clear();
    m_next = 0;
    m_onRow = false;
}

FdoInt32 FeatureReader::Index(FdoString* name) {
    if (name)
        for (size_t i = 0; i < m_columns.size(); ++i)
            if (m_columns[i].name == name)
                return static_cast<FdoInt32>(i);
    ThrowCommand(L"The reader has no property '" + std::wstring(name ? name : L"") + L"'.");
}

const Cell& FeatureReader::At(FdoInt32 i) {
    if (!m_onRow)
        ThrowCommand(L"The reader is not on a row.");
    if (i < 0 || static_cast<size_t>(i) >= m_columns.size())
        ThrowCommand(L"Property index out of range.");
    // A reader column is not a row position: its cell member says where in the row the value lies,
    // so columns can be a subset or reordering of what was read.
    return m_rows[m_next][static_cast<size_t>(m_columns[static_cast<size_t>(i)].cell)];
}

const Cell& FeatureReader::NotNull(FdoInt32 i) {
    const Cell& c = At(i);
    if (c.kind == Cell::Null)
        ThrowCommand(L"The value of property '" + m_columns[static_cast<size_t>(i)].name +
                     L"' is null.");
    return c;
}

int64_t FeatureReader::Integer(FdoInt32 i) {
    const Cell& c = NotNull(i);
    if (c.kind == Cell::Int)
        return c.i;
    // The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
    if (c.kind == Cell::Real)
        return static_cast<int64_t>(c.d);
    ThrowCommand(L"The value of property '" + m_columns[static_cast<size_t>(i)].name +
                 L"' is no number.");
}

double FeatureReader::Real(FdoInt32 i) {
    const Cell& c = NotNull(i);
    if (c.kind == Cell::Real)
        return c.d;
    if (c.kind == Cell::Int)
        return static_cast<double>(c.i);
    ThrowCommand(L"The value of property '" + m_columns[static_cast<size_t>(i)].name +
                 L"' is no number.");
}

FdoDateTime FeatureReader::GetDateTime(FdoInt32 i) {
    const Cell& c = NotNull(i);
    if (c.kind != Cell::Date)
        ThrowCommand(L"The value of property '" + m_columns[static_cast<size_t>(i)].name +
                     L"' is no date.");
    return c.dt;
}

FdoString* FeatureReader::GetString(FdoInt32 i) {
    const Cell& c = NotNull(i);
    if (c.kind != Cell::Text)
        ThrowCommand(L"The value of property '" + m_columns[static_cast<size_t>(i)].name +
                     L"' is no text.");
    // The pointer leads into the stored row, so it dangles once Close clears the rows.
    return c.s.c_str();
}

FdoLOBValue* FeatureReader::GetLOB(FdoInt32 i) {
    const Cell& c = NotNull(i);
    if (c.kind != Cell::Blob)
        ThrowCommand(L"The value of property '" + m_columns[static_cast<size_t>(i)].name +
                     L"' is no large object.");
    FdoPtr<FdoByteArray> a = FdoByteArray::Create(c.b.data(), static_cast<FdoInt32>(c.b.size()));
    return FdoBLOBValue::Create(a);
}

FdoByteArray* FeatureReader::GetGeometry(FdoInt32 i) {
    FdoInt32 n = 0;
    const FdoByte* p = GetGeometry(i, &n);
    return FdoByteArray::Create(p, n);
}

const FdoByte* FeatureReader::GetGeometry(FdoInt32 i, FdoInt32* count) {
    const Cell& c = NotNull(i);
    if (c.kind != Cell::Blob || !m_columns[static_cast<size_t>(i)].geometry)
        ThrowCommand(L"Property '" + m_columns[static_cast<size_t>(i)].name + L"' is no geometry.");
    if (count)
        *count = static_cast<FdoInt32>(c.b.size());
    return c.b.data();
}

// The position counts from one: 0 means before the first context, and position 1 is element 0 of
// the list.
const SpatialContextInfo& SpatialContextReader::Current() {
    if (m_pos == 0 || m_pos > m_contexts.size())
        ThrowCommand(L"The reader is not on a spatial context.");
    return m_contexts[m_pos - 1];
}

} // namespace ogr_provider
