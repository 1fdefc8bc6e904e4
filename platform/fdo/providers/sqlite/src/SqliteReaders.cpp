#include "SqliteReaders.h"

#include <cstdlib>

namespace sqlite_provider {

StmtSource::StmtSource(std::shared_ptr<Db> db, std::shared_ptr<const ClassInfo> info,
                       Selection selection, const std::string& sql)
    : m_db(std::move(db)), m_info(std::move(info)), m_selection(std::move(selection)),
      m_stmt(m_db->handle(), sql) {
    BindAll(m_stmt, m_selection.binds);
    m_db->AddReader(this);
}

StmtSource::~StmtSource() {
    m_db->RemoveReader(this);
}

bool StmtSource::Step(Row& row) {
    while (m_stmt.Step()) {
        // Every class column in class order, then whatever the statement adds (the rowid).
        row.resize(static_cast<size_t>(sqlite3_column_count(m_stmt.get())));
        for (size_t i = 0; i < row.size(); ++i) {
            row[i] = ReadCell(m_stmt.get(), static_cast<int>(i));
            // Other programs may store geometry bytes as text (the sqlite3 tool's "||" of
            // two blobs gives text): the bytes are the geometry all the same.
            if (row[i].kind == SQLITE_TEXT && i < m_info->columns.size() &&
                m_info->columns[i].geometry)
                row[i].kind = SQLITE_BLOB;
        }
        if (m_selection.residual.empty() || MeetsResidual(*m_info, m_selection, row))
            return true;
    }
    return false;
}

bool StmtSource::Next(Row& row) {
    if (m_spooled) {
        if (!m_buffer.empty()) {
            row = std::move(m_buffer.front());
            m_buffer.pop_front();
            return true;
        }
        if (!m_spoolError.empty()) {
            std::wstring error;
            error.swap(m_spoolError);
            ThrowCommand(error);
        }
        return false;
    }
    if (m_done)
        return false;
    if (Step(row))
        return true;
    Close();
    return false;
}

void StmtSource::Spool() {
    if (!m_done && !m_spooled) {
        try {
            Row row;
            while (Step(row))
                m_buffer.push_back(row);
        } catch (FdoException* e) {
            m_spoolError = e->GetExceptionMessage();
            e->Release();
        }
    }
    m_spooled = true;
    m_done = true;
    m_stmt = Stmt();
    m_db->RemoveReader(this);
}

void StmtSource::Close() {
    m_done = true;
    m_spooled = false;
    m_buffer.clear();
    m_stmt = Stmt(); // ends the read so that the file's snapshot is let go
    m_db->RemoveReader(this);
}

bool MemorySource::Next(Row& row) {
    if (m_pos >= m_rows.size())
        return false;
    row = m_rows[m_pos++];
    return true;
}

template <class Base> FdoInt32 ReaderBase<Base>::Index(FdoString* name) {
    if (name)
        for (size_t i = 0; i < m_columns.size(); ++i)
            if (m_columns[i].name == name)
                return static_cast<FdoInt32>(i);
    ThrowCommand(L"The reader has no property '" + std::wstring(name ? name : L"") + L"'.");
}

template <class Base> const Cell& ReaderBase<Base>::At(FdoInt32 i) {
    if (i < 0 || static_cast<size_t>(i) >= m_columns.size())
        ThrowCommand(L"Property index " + std::to_wstring(i) + L" is out of range.");
    if (!m_onRow)
        ThrowCommand(L"The reader is not on a row.");
    return m_row[static_cast<size_t>(m_columns[static_cast<size_t>(i)].cell)];
}

template <class Base> const Cell& ReaderBase<Base>::NotNull(FdoInt32 i) {
    const Cell& c = At(i);
    if (c.kind == SQLITE_NULL)
        ThrowCommand(L"The value of property '" + m_columns[static_cast<size_t>(i)].name +
                     L"' is null.");
    return c;
}

template <class Base> sqlite3_int64 ReaderBase<Base>::Integer(FdoInt32 i) {
    const Cell& c = NotNull(i);
    if (c.kind == SQLITE_INTEGER)
        return c.i;
    if (c.kind == SQLITE_FLOAT)
        return static_cast<sqlite3_int64>(c.d);
    if (c.kind == SQLITE_TEXT)
        return std::strtoll(c.bytes.c_str(), nullptr, 10);
    ThrowCommand(L"The value of property '" + m_columns[static_cast<size_t>(i)].name +
                 L"' is no number.");
}

template <class Base> double ReaderBase<Base>::Real(FdoInt32 i) {
    const Cell& c = NotNull(i);
    if (c.kind == SQLITE_INTEGER)
        return static_cast<double>(c.i);
    if (c.kind == SQLITE_FLOAT)
        return c.d;
    if (c.kind == SQLITE_TEXT)
        return std::strtod(c.bytes.c_str(), nullptr);
    ThrowCommand(L"The value of property '" + m_columns[static_cast<size_t>(i)].name +
                 L"' is no number.");
}

template <class Base> bool ReaderBase<Base>::GetBoolean(FdoInt32 i) {
    const Cell& c = NotNull(i);
    if (c.kind == SQLITE_TEXT)
        return c.bytes == "1" || c.bytes == "true" || c.bytes == "TRUE" || c.bytes == "True";
    return Integer(i) != 0;
}

template <class Base> FdoDateTime ReaderBase<Base>::GetDateTime(FdoInt32 i) {
    const Cell& c = NotNull(i);
    FdoDateTime dt;
    if (c.kind != SQLITE_TEXT || !TextToDateTime(c.bytes, dt))
        ThrowCommand(L"The value of property '" + m_columns[static_cast<size_t>(i)].name +
                     L"' is no date or time.");
    return dt;
}

template <class Base> FdoString* ReaderBase<Base>::GetString(FdoInt32 i) {
    const Cell& c = NotNull(i);
    size_t k = static_cast<size_t>(i);
    if (!m_textValid[k]) {
        if (c.kind == SQLITE_INTEGER)
            m_texts[k] = std::to_wstring(c.i);
        else if (c.kind == SQLITE_FLOAT)
            m_texts[k] = std::to_wstring(c.d);
        else
            m_texts[k] = FromUtf8(c.bytes);
        m_textValid[k] = true;
    }
    return m_texts[k].c_str();
}

template <class Base> FdoLOBValue* ReaderBase<Base>::GetLOB(FdoInt32 i) {
    const Cell& c = NotNull(i);
    FdoPtr<FdoByteArray> bytes = FdoByteArray::Create(
        reinterpret_cast<const FdoByte*>(c.bytes.data()), static_cast<FdoInt32>(c.bytes.size()));
    if (m_columns[static_cast<size_t>(i)].type == FdoDataType_CLOB)
        return FdoCLOBValue::Create(bytes);
    return FdoBLOBValue::Create(bytes);
}

template <class Base> FdoByteArray* ReaderBase<Base>::GetGeometry(FdoInt32 i) {
    const Cell& c = NotNull(i);
    if (c.kind != SQLITE_BLOB)
        ThrowCommand(L"The value of property '" + m_columns[static_cast<size_t>(i)].name +
                     L"' is no geometry.");
    return FdoByteArray::Create(reinterpret_cast<const FdoByte*>(c.bytes.data()),
                                static_cast<FdoInt32>(c.bytes.size()));
}

template <class Base> bool ReaderBase<Base>::ReadNext() {
    std::fill(m_textValid.begin(), m_textValid.end(), false);
    m_onRow = m_source && m_source->Next(m_row);
    return m_onRow;
}

template <class Base> void ReaderBase<Base>::Close() {
    m_onRow = false;
    if (m_source)
        m_source->Close();
    m_source.reset();
}

template class ReaderBase<FdoIFeatureReader>;
template class ReaderBase<FdoIDataReader>;

const FdoByte* FeatureReader::GetGeometry(FdoInt32 index, FdoInt32* count) {
    const Cell& c = NotNull(index);
    if (c.kind != SQLITE_BLOB)
        ThrowCommand(L"The value of property '" + m_columns[static_cast<size_t>(index)].name +
                     L"' is no geometry.");
    if (count)
        *count = static_cast<FdoInt32>(c.bytes.size());
    return reinterpret_cast<const FdoByte*>(c.bytes.data());
}

FdoString* DataReader::GetPropertyName(FdoInt32 index) {
    if (index < 0 || static_cast<size_t>(index) >= m_columns.size())
        ThrowCommand(L"Property index " + std::to_wstring(index) + L" is out of range.");
    return m_columns[static_cast<size_t>(index)].name.c_str();
}

const SpatialContextInfo& SpatialContextReader::Current() {
    if (m_pos == 0 || m_pos > m_contexts.size())
        ThrowCommand(L"The reader is not on a spatial context.");
    return m_contexts[m_pos - 1];
}

FdoByteArray* SpatialContextReader::GetExtent() {
    const SpatialContextInfo& sc = Current();
    if (!sc.hasExtent)
        return nullptr;
    return FdoByteArray::Create(sc.extent.data(), static_cast<FdoInt32>(sc.extent.size()));
}

} // namespace sqlite_provider
