#pragma once

#include "featuredb/Database.h"
#include "featuredb/FeatureDbExport.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"

#include <cstdint>
#include <vector>

namespace fdo {

// Random access by position to the rows of a forward-only query. Keeps only
// the feature ids and reads each row again by id through a table of its own
// on a pooled connection. Build, use and destroy it on one thread.
class FEATUREDB_EXPORT Scroller {
public:
    // `table` belongs to `database` and has a query open; its cursor is used up.
    Scroller(Database* database, Table* table);
    virtual ~Scroller();
    Scroller(const Scroller&) = delete;
    Scroller& operator=(const Scroller&) = delete;

    virtual unsigned Count();
    // The row with the id at `index` (valid until the next call), or null when
    // it is gone or `index` is out of range.
    virtual const Row* At(unsigned index);

private:
    Table* m_table = nullptr;
    Database* m_database = nullptr;
    std::vector<std::int64_t> m_ids;
    bool m_duplicated = false;
};

} // namespace fdo
