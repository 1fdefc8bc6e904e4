#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/Scroller.h"

namespace fdo {
class Database;
class Table;
class TableDef;
} // namespace fdo

namespace orv {

// Random access by position to the rows of one query, like fdo::Scroller, but the identities
// are read only as far as a caller asks: opening a class of a million rows reads the first
// screen's identities, not all of them. Rows are counted at once when the query's identities
// lie within `CountedSpan` of each other (one count over at most that many ids); a larger query
// first knows the rows of its first page and is counted exactly by `CountAll`, so that the
// first screen never waits for a pass over every row. A row deleted between the count and the
// cursor's reaching it is answered as gone, as a row deleted after its identity was read always
// was. A back end without duplicate tables (one cursor per table) reads every identity up front
// instead, as the plain scroller does. Build, use and destroy it on one thread.
class LazyScroller : public fdo::Scroller {
public:
    // Queries the rows of `def`'s class on `database`'s key, limited by `filter` (may be null)
    // and ordered by `orderBy` when it is not empty.
    LazyScroller(fdo::Database* database, const fdo::TableDef* def, FdoFilter* filter,
                 const std::wstring& orderBy, bool ascending);
    ~LazyScroller() override;

    static constexpr std::int64_t CountedSpan = 4096;
    static constexpr std::size_t PageRows = 256;

    // The rows known so far: all of them once `Counted`.
    unsigned Count() override;
    const fdo::Row* At(unsigned index) override;

    bool Counted() const { return m_exact; }
    // Counts every row of the query (once); `Count` answers it only after `UseExactCount`, so
    // that a model can announce the new rows before they show.
    unsigned CountAll();
    void UseExactCount();

private:
    // Counts at once what is cheap to count, else knows a page of rows.
    void CountCheaply();
    // The lowest or highest identity the query gives; false when it gives no row or fails.
    bool EndId(bool lowest, std::int64_t& id);
    // Reads identities until there is one at `index` or the query ends; false at the end.
    bool ReadTo(std::size_t index);
    void ReadAll();

    fdo::Database* m_database = nullptr;
    // Its cursor walks the query's identities; null once it ended.
    fdo::Table* m_forward = nullptr;
    // Reads a row by its identity.
    fdo::Table* m_lookup = nullptr;
    bool m_duplicated = false;
    bool m_hasId = false;
    int m_idColumn = -1;
    FdoPtr<FdoFilter> m_filter;
    std::vector<std::int64_t> m_ids;
    bool m_ended = false;
    long long m_count = 0;
    long long m_exactCount = -1;
    bool m_exact = false;
};

} // namespace orv
