#include "featuredb/DatabaseDef.h"

#include <cwchar>
#include <vector>

namespace fdo {

DatabaseDef::DatabaseDef(const DatabaseDef& other) {
    CopyFrom(other);
}

DatabaseDef& DatabaseDef::operator=(const DatabaseDef& other) {
    CopyFrom(other);
    return *this;
}

DatabaseDef::~DatabaseDef() {
    Cleanup();
}

void DatabaseDef::BuildIndex() {
    std::vector<const wchar_t*> names;
    for (int i = 0; i < m_count; ++i)
        names.push_back(m_tables[i].Name());
    m_index.Build(names.data(), m_count);
}

void DatabaseDef::Initialize(const wchar_t* name, TableDef* tables, int count) {
    const std::wstring keepName = name ? name : L"";
    if (tables != m_tables)
        Cleanup();
    m_name = keepName;
    m_tables = tables;
    m_count = tables ? (count > 0 ? count : 0) : 0;
    m_index.Clear();
    if (m_count > 0)
        BuildIndex();
}

void DatabaseDef::CopyFrom(const DatabaseDef& other) {
    if (this == &other)
        return;
    Cleanup();
    m_name = other.m_name;
    if (other.m_count > 0) {
        m_tables = new TableDef[static_cast<size_t>(other.m_count)];
        m_count = other.m_count;
        for (int i = 0; i < m_count; ++i)
            m_tables[i].CopyFrom(other.m_tables[i]);
        BuildIndex();
    }
}

void DatabaseDef::Cleanup() {
    m_index.Clear();
    delete[] m_tables;
    m_tables = nullptr;
    m_count = 0;
    m_name.clear();
}

const TableDef* DatabaseDef::operator[](const wchar_t* name) const {
    const int i = IndexOf(name);
    return i >= 0 ? &m_tables[i] : nullptr;
}

int DatabaseDef::IndexOf(const wchar_t* name) const {
    if (m_count <= 0 || !name)
        return -1;
    const wchar_t* colon = std::wcschr(name, L':');
    if (!colon)
        return m_index.Find(name);
    const std::wstring schema(name, colon);
    const wchar_t* cls = colon + 1;
    const int hit = m_index.Find(cls);
    if (hit >= 0 && schema == m_tables[hit].SchemaName())
        return hit;
    for (int i = 0; i < m_count; ++i)
        if (std::wcscmp(m_tables[i].Name(), cls) == 0 && schema == m_tables[i].SchemaName())
            return i;
    return -1;
}

} // namespace fdo
