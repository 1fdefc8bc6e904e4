#include "LazyScroller.h"

#include "featuredb/Database.h"
#include "featuredb/DbPool.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"
#include "featuredb/TableDef.h"

namespace orv {

LazyScroller::LazyScroller(fdo::Database* database, const fdo::TableDef* def, FdoFilter* filter,
                           const std::wstring& orderBy, bool ascending)
    : fdo::Scroller(nullptr, nullptr), m_filter(FdoSafeAddRef(filter)) {
    if (!database || !def)
        return;
    fdo::Table* shown = (*database)[def->Name()];
    if (!shown)
        return;
    m_database = fdo::DbPool::GetConnection(database->ConnectionString(), database->ProviderName(),
                                            nullptr, true);
    if (!m_database)
        return;
    m_hasId = def->HasID();
    m_idColumn = m_hasId ? def->IndexOfID() : -1;
    m_forward = m_database->DuplicateTable(shown);
    m_lookup = m_forward ? m_database->DuplicateTable(shown) : nullptr;
    m_duplicated = m_forward && m_lookup;
    if (!m_duplicated) {
        if (m_forward)
            m_database->DestroyTable(m_forward);
        m_forward = nullptr;
        // One cursor per table (OGR): the identities are all read before any row is looked
        // up, through the scroller's own connection's table as the plain scroller does.
        fdo::Table* own = (*m_database)[def->Name()];
        if (!own)
            return;
        m_forward = own;
        m_lookup = own;
    }
    if (m_idColumn >= 0)
        m_forward->SetDesiredFields(&m_idColumn, 1);
    m_forward->Query(m_filter.p, orderBy.empty() ? nullptr : orderBy.c_str(), ascending);
    if (!m_duplicated) {
        ReadAll();
        m_forward->SetDesiredFields(static_cast<const int*>(nullptr), 0);
    } else if (m_forward->QueryFailed()) {
        m_ended = true;
    }
}

LazyScroller::~LazyScroller() {
    if (!m_database)
        return;
    if (m_duplicated) {
        if (!m_ended)
            m_forward->EndQuery();
        m_lookup->EndQuery();
        m_database->DestroyTable(m_forward);
        m_database->DestroyTable(m_lookup);
    }
    fdo::DbPool::ReleaseConnection(m_database, false);
}

bool LazyScroller::ReadTo(std::size_t index) {
    while (m_ids.size() <= index) {
        if (m_ended || !m_forward)
            return false;
        const fdo::Row* row = m_forward->Next();
        if (!row) {
            m_ended = true;
            return false;
        }
        m_ids.push_back(m_hasId ? (*row)[m_idColumn].AsInt() : 0);
    }
    return true;
}

void LazyScroller::ReadAll() {
    ReadTo(static_cast<std::size_t>(-1) - 1);
}

unsigned LazyScroller::Count() {
    if (m_count >= 0)
        return static_cast<unsigned>(m_count);
    // The count runs before the cursor takes its first step: on a file with a rollback
    // journal an unfinished read holds a lock against every writer, and until a row is shown
    // nothing needs one.
    if (m_ended || !m_lookup) {
        m_count = static_cast<long long>(m_ids.size());
        return static_cast<unsigned>(m_count);
    }
    const std::int64_t counted = m_lookup->GetRowCount(m_filter.p, false);
    if (counted < 0 || static_cast<std::uint64_t>(counted) < m_ids.size()) {
        // No count to be had: the identities themselves give it.
        ReadAll();
        m_count = static_cast<long long>(m_ids.size());
    } else {
        m_count = counted;
    }
    return static_cast<unsigned>(m_count);
}

const fdo::Row* LazyScroller::At(unsigned index) {
    if (!m_lookup || index >= Count() || !ReadTo(index))
        return nullptr;
    return m_lookup->Query(m_ids[index]);
}

} // namespace orv
