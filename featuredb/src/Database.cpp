#include "featuredb/Database.h"

namespace fdo {

Database::~Database() {
    ClearSchema();
}

Table* Database::operator[](const wchar_t* name) const {
    if (!m_def)
        return nullptr;
    const int i = m_def->IndexOf(name);
    if (i < 0 || static_cast<size_t>(i) >= m_tables.size())
        return nullptr;
    return m_tables[static_cast<size_t>(i)];
}

void Database::ClearSchema() {
    for (Table* table : m_tables)
        delete table;
    m_tables.clear();
    delete m_def;
    m_def = nullptr;
}

} // namespace fdo
