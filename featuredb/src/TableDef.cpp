#include "featuredb/TableDef.h"

namespace fdo {

TableDef::TableDef(const TableDef& other) {
    CopyFrom(other);
}

TableDef& TableDef::operator=(const TableDef& other) {
    CopyFrom(other);
    return *this;
}

void TableDef::SetColumns(std::vector<ColumnDef>&& columns) {
    m_index.Clear();
    m_columns = std::move(columns);
    m_count = static_cast<int>(m_columns.size());
    std::vector<const wchar_t*> names;
    names.reserve(m_columns.size());
    for (const auto& column : m_columns)
        names.push_back(column.Name());
    m_index.Build(names.data(), m_count);
}

void TableDef::Initialize(const wchar_t* schemaName, const wchar_t* name, const ColumnDef* columns,
                          int count, int idIndex, int geomIndex, int tag) {
    // Copy before replacing: the columns may be this definition's own.
    std::vector<ColumnDef> copy;
    if (columns && count > 0)
        copy.assign(columns, columns + count);
    m_name = name ? name : L"";
    if (schemaName)
        m_schemaName = schemaName;
    m_tag = tag;
    m_idIndex = idIndex;
    m_geomIndex = geomIndex;
    SetColumns(std::move(copy));
}

void TableDef::Initialize(const wchar_t* schemaName, const wchar_t* name,
                          const ColumnDef* const* columns, int count, int idIndex, int geomIndex,
                          int tag) {
    std::vector<ColumnDef> copy;
    if (columns && count > 0) {
        copy.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            copy.push_back(columns[i] ? *columns[i] : ColumnDef());
    }
    m_name = name ? name : L"";
    if (schemaName)
        m_schemaName = schemaName;
    m_tag = tag;
    m_idIndex = idIndex;
    m_geomIndex = geomIndex;
    SetColumns(std::move(copy));
}

void TableDef::CopyFrom(const TableDef& other) {
    if (this == &other)
        return;
    m_name = other.m_name;
    m_schemaName = other.m_schemaName;
    m_tag = other.m_tag;
    m_idIndex = other.m_idIndex;
    m_geomIndex = other.m_geomIndex;
    SetColumns(std::vector<ColumnDef>(other.m_columns));
}

const ColumnDef* TableDef::operator[](const wchar_t* name) const {
    const int i = IndexOf(name);
    return i >= 0 ? &m_columns[i] : nullptr;
}

} // namespace fdo
