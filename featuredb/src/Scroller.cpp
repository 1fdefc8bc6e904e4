#include "featuredb/Scroller.h"

#include "featuredb/DbPool.h"

namespace fdo {

Scroller::Scroller(Database* database, Table* table) {
    if (!database || !table)
        return;
    m_database = DbPool::GetConnection(database->ConnectionString(), database->ProviderName(),
                                       nullptr, true);
    if (m_database) {
        m_table = m_database->DuplicateTable(table);
        m_duplicated = m_table != nullptr;
        // A back end without duplicates (OGR) still has the same table on the
        // scroller's own connection, with a cursor of its own.
        if (!m_table && table->Def())
            m_table = (*m_database)[table->Def()->Name()];
    }
    const TableDef* def = table->Def();
    const bool hasId = def && def->HasID();
    const int idColumn = hasId ? def->IndexOfID() : -1;
    while (const Row* row = table->Next())
        m_ids.push_back(hasId ? (*row)[idColumn].AsInt() : 0);
    // Without a connection of its own the scroller reads through the given
    // table, whose cursor it has used up anyway.
    if (!m_table)
        m_table = table;
}

Scroller::~Scroller() {
    if (m_database) {
        if (m_duplicated)
            m_database->DestroyTable(m_table);
        DbPool::ReleaseConnection(m_database, false);
    }
}

unsigned Scroller::Count() {
    return static_cast<unsigned>(m_ids.size());
}

const Row* Scroller::At(unsigned index) {
    if (index >= m_ids.size() || !m_table)
        return nullptr;
    return m_table->Query(m_ids[index]);
}

} // namespace fdo
