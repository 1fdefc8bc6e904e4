#include "LazyScroller.h"

#include "Fdo/Fdo.h"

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
    CountCheaply();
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

bool LazyScroller::EndId(bool lowest, std::int64_t& id) {
    m_lookup->SetDesiredFields(&m_idColumn, 1);
    // The identity is the key, so its first row in either direction is one step of its index.
    m_lookup->Query(m_filter.p, m_lookup->Def()->ID().Name(), lowest);
    const fdo::Row* row = m_lookup->QueryFailed() ? nullptr : m_lookup->Next();
    const bool found = row && !(*row)[m_idColumn].IsNull();
    if (found)
        id = (*row)[m_idColumn].AsInt();
    m_lookup->EndQuery();
    m_lookup->SetDesiredFields(static_cast<const int*>(nullptr), 0);
    return found;
}

void LazyScroller::CountCheaply() {
    // The count runs before the cursor takes its first step: on a file with a rollback
    // journal an unfinished read holds a lock against every writer, and until a row is shown
    // nothing needs one.
    if (m_ended || !m_lookup || !m_duplicated) {
        m_count = static_cast<long long>(m_ids.size());
        m_exact = true;
        return;
    }
    if (!m_hasId) {
        CountAll();
        UseExactCount();
        return;
    }
    std::int64_t first = 0;
    std::int64_t last = 0;
    if (!EndId(true, first)) {
        if (!m_lookup->QueryFailed()) {
            m_count = 0;
            m_exact = true;
            m_ended = true;
            m_forward->EndQuery();
        } else {
            CountAll();
            UseExactCount();
        }
        return;
    }
    if (EndId(false, last) && last >= first && last - first < CountedSpan) {
        // Limited to the identities' range, the count reads at most that many rows.
        const wchar_t* id = m_lookup->Def()->ID().Name();
        FdoPtr<FdoIdentifier> lowName = FdoIdentifier::Create(id);
        FdoPtr<FdoIdentifier> highName = FdoIdentifier::Create(id);
        FdoPtr<FdoInt64Value> low = FdoInt64Value::Create(first);
        FdoPtr<FdoInt64Value> high = FdoInt64Value::Create(last);
        FdoPtr<FdoFilter> from = FdoComparisonCondition::Create(
            lowName, FdoComparisonOperations_GreaterThanOrEqualTo, low);
        FdoPtr<FdoFilter> to = FdoComparisonCondition::Create(
            highName, FdoComparisonOperations_LessThanOrEqualTo, high);
        FdoPtr<FdoFilter> range =
            FdoBinaryLogicalOperator::Create(from, FdoBinaryLogicalOperations_And, to);
        if (m_filter)
            range =
                FdoBinaryLogicalOperator::Create(m_filter.p, FdoBinaryLogicalOperations_And, range);
        const std::int64_t counted = m_lookup->GetRowCount(range.p, false);
        if (counted >= 0) {
            m_exactCount = counted;
            UseExactCount();
            return;
        }
    }
    // Too many or too scattered to count now: the first page of identities is what is known,
    // and a query that ends within it is counted by that.
    ReadTo(PageRows - 1);
    m_count = static_cast<long long>(m_ids.size());
    m_exact = m_ended;
}

unsigned LazyScroller::Count() {
    return static_cast<unsigned>(m_count);
}

unsigned LazyScroller::CountAll() {
    if (m_exact)
        return static_cast<unsigned>(m_count);
    if (m_exactCount >= 0)
        return static_cast<unsigned>(m_exactCount);
    const std::int64_t counted = m_lookup ? m_lookup->GetRowCount(m_filter.p, false) : -1;
    if (counted < 0 || static_cast<std::uint64_t>(counted) < m_ids.size()) {
        // No count to be had, or rows went since the page was read: the identities give it.
        ReadAll();
        m_exactCount = static_cast<long long>(m_ids.size());
    } else {
        m_exactCount = counted;
    }
    return static_cast<unsigned>(m_exactCount);
}

void LazyScroller::UseExactCount() {
    if (m_exact)
        return;
    CountAll();
    m_count = m_exactCount;
    m_exact = true;
}

const fdo::Row* LazyScroller::At(unsigned index) {
    if (!m_lookup || index >= Count() || !ReadTo(index))
        return nullptr;
    return m_lookup->Query(m_ids[index]);
}

} // namespace orv
