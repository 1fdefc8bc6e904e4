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
// screen's identities, not all of them, and the row count is one count query of the same
// filter. A row deleted between the count and the cursor's reaching it is answered as gone,
// as a row deleted after its identity was read always was. A back end without duplicate tables (one
// cursor per table) reads every identity up front instead, as the plain scroller does. Build, use
// and destroy it on one thread.
class LazyScroller : public fdo::Scroller {
public:
    // Queries the rows of `def`'s class on `database`'s key, limited by `filter` (may be null)
    // and ordered by `orderBy` when it is not empty.
    LazyScroller(fdo::Database* database, const fdo::TableDef* def, FdoFilter* filter,
                 const std::wstring& orderBy, bool ascending);
    ~LazyScroller() override;

    unsigned Count() override;
    const fdo::Row* At(unsigned index) override;

    // How many identities were read so far.
    std::size_t IdsRead() const { return m_ids.size(); }

private:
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
    long long m_count = -1;
};

} // namespace orv
