#pragma once
// The R*Tree index of the geometry columns, kept up with the rows the commands write.
#include "SqliteFilter.h"
#include "SqliteWriteValue.h"

#include <cstddef>
#include <memory>

namespace sqlite_provider {

/// Puts the envelope of a row's geometry `w` (none: null or no box) into the column's index;
/// `replace`: the row may have one there already. Takes the row's stale note.
void IndexGeometry(Db& db, const ClassInfo& info, const ColumnInfo& col, sqlite3_int64 rowid,
                   const WriteValue* w, bool replace = true);
/// Indexes the geometries noted as stale before a query that the R*Tree narrows. This takes
/// the write lock only when it is free at once (or already this connection's): a reader never
/// waits for another writer here, since the stale rows are candidates of the query anyway.
void RefreshEnvelopes(Db& db, const ClassInfo& info, const Selection& sel);
/// Inside the caller's transaction, a new row of a tracked column is left noted as stale and
/// the column is indexed once, when the transaction commits (or earlier, by a query that
/// needs it): a batch of rows then goes into the index together.
void DeferIndexing(const std::shared_ptr<Db>& db, const std::shared_ptr<const ClassInfo>& info,
                   size_t column);

} // namespace sqlite_provider
