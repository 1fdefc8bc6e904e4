#pragma once

#include "svdata/Database.h"

#include "featuredb/Database.h"
#include "featuredb/Table.h"

namespace orv {
namespace api {

// A class's table on this thread's pooled connection of a model, with a cursor of its own, so
// that a query may run while another one on the same class is open (a sink that queries
// again, for instance). The connection stays with the model's hold on this thread.
class PooledTable {
public:
    PooledTable(Database* db, int classId) {
        if (!db || classId < 0 || classId > 0x7fff)
            return;
        m_pooled = db->GetPooledConnection();
        const int index = db->PooledTableIndex(m_pooled, static_cast<short>(classId));
        if (index >= 0)
            m_table = m_pooled->DuplicateTable((*m_pooled)[index]);
    }
    ~PooledTable() {
        if (m_table) {
            m_table->EndQuery();
            m_pooled->DestroyTable(m_table);
        }
    }
    PooledTable(const PooledTable&) = delete;
    PooledTable& operator=(const PooledTable&) = delete;

    explicit operator bool() const { return m_table != nullptr; }
    fdo::Table* operator->() const { return m_table; }
    fdo::Table* get() const { return m_table; }

private:
    fdo::Database* m_pooled = nullptr;
    fdo::Table* m_table = nullptr;
};

} // namespace api
} // namespace orv
