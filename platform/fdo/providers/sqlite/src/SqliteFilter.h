#pragma once
// Filters as SQL with bound values; what SQL cannot express (functions, exact
// spatial predicates) is left for the in-memory evaluation.
#include "SqliteCandidates.h"
#include "SqliteSchema.h"

#include "ClassColumns.h"
#include "ProviderCell.h"

#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"

namespace sqlite_provider {

using provider_support::Cell;
using provider_support::ColumnOf;
using provider_support::Row;

/// One stored value as read from a row.
Cell ReadCell(sqlite3_stmt* stmt, int column);
/// The same into `cell`, whose text buffer is reused.
void ReadCell(sqlite3_stmt* stmt, int column, Cell& cell);
/// A column's value (sqlite3_column_value) into `cell`: for a caller that holds the
/// connection's mutex, which makes the value safe to read. False when SQLite had no memory
/// for its bytes. `utf8File`: the connection's text encoding is UTF-8 (Db::Utf8Text), so that
/// text is taken as its stored bytes.
bool ReadValue(sqlite3_value* value, Cell& cell, bool utf8File = false);

/// A data value as it is bound (date-times as their stored text); false for
/// expressions that are no data value.
bool DataValueToBind(FdoExpression* value, Cell& bind);
void BindAll(Stmt& stmt, const std::vector<Cell>& binds, int first = 1);
void BindOne(Stmt& stmt, int index, const Cell& bind);

/// A filter split into SQL (with its values) and the conditions left for
/// the rows SQL returns.
struct Selection {
    std::string where; // empty: every row
    // Per class column, whether the statement reads it (the others it selects as NULL);
    // empty: every column.
    std::vector<bool> read;
    std::vector<Cell> binds;
    // The same split in two: the SQL conditions without the R*Tree prefilters (with their
    // values), and each prefilter on its own as a query of candidate row ids. `where` and
    // `binds` hold the conditions first, then the prefilters.
    std::string conditions;
    std::vector<Cell> conditionBinds;
    struct Prefilter {
        std::string ids;
        std::vector<Cell> binds;
        // The same ids appended to the connection's collecting list by one run of a statement
        // that gives no rows (kCollectFunction), with the same `binds`.
        std::string collect;
    };
    std::vector<Prefilter> prefilters;
    // Set when the statement reads its rows through the candidate-id function instead of
    // `where`: the query bound first, `binds` after it.
    std::shared_ptr<CandidateQuery> candidates;
    std::vector<FdoPtr<FdoFilter>> residual;
    // Geometry columns whose R*Tree narrows the rows (indexes into the class columns).
    std::vector<int> indexed;
    // Residual conditions that compare envelopes only (ENVELOPEINTERSECTS a geometry value)
    // are tested on each row's FGF without building geometries: per residual condition, the
    // column and the value's envelope (column -1: the condition is evaluated as it stands).
    // Empty when no condition is tested so.
    struct EnvelopeTest {
        int column = -1;
        double minx = 0, miny = 0, maxx = 0, maxy = 0;
    };
    std::vector<EnvelopeTest> envelopes;
    // Each residual condition on its own, for the rows tested one condition at a time.
    std::vector<std::vector<FdoPtr<FdoFilter>>> singles;
};
Selection BuildSelection(const ClassInfo& info, FdoFilter* filter);

/// True when `row` (one cell per class column) meets every residual condition.
bool MeetsResidual(const ClassInfo& info, const Selection& selection, const Row& row);

} // namespace sqlite_provider
