#pragma once
// Filters as SQL with bound values, and the in-memory evaluation of what SQL
// cannot express (functions, exact spatial predicates).
#include "SqliteSchema.h"

#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"

namespace sqlite_provider {

/// One stored value as read from a row.
struct Cell {
    int kind = SQLITE_NULL;
    sqlite3_int64 i = 0;
    double d = 0;
    std::string bytes; // text (UTF-8) or blob
};
typedef std::vector<Cell> Row;
Cell ReadCell(sqlite3_stmt* stmt, int column);

struct Bind {
    int kind = SQLITE_NULL;
    sqlite3_int64 i = 0;
    double d = 0;
    std::string bytes;
};
/// A data value as a bound value; false for expressions that are no data value.
bool DataValueToBind(FdoExpression* value, Bind& bind);
void BindAll(Stmt& stmt, const std::vector<Bind>& binds, int first = 1);
void BindOne(Stmt& stmt, int index, const Bind& bind);

/// A filter split into SQL (with its values) and the conditions left for
/// the rows SQL returns.
struct Selection {
    std::string where; // empty: every row
    std::vector<Bind> binds;
    std::vector<FdoPtr<FdoFilter>> residual;
    // Geometry columns whose R*Tree narrows the rows (indexes into the class columns).
    std::vector<int> indexed;
};
Selection BuildSelection(const ClassInfo& info, FdoFilter* filter);

/// True when `row` (one cell per class column) meets every residual condition.
bool MeetsResidual(const ClassInfo& info, const Selection& selection, const Row& row);

/// The column an identifier names; throws when the class has none.
int ColumnOf(const ClassInfo& info, FdoIdentifier* id);

} // namespace sqlite_provider
