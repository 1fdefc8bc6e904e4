#pragma once
// The values a write binds to a class's columns, checked against them; a geometry is checked
// as FGF, its envelope kept for the index and its bytes put in the column's stored form.
#include "SqliteFilter.h"

#include "Fdo/FdoCommands.h"
#include "Fdo/FdoDateTime.h"

#include <utility>
#include <vector>

namespace sqlite_provider {

// A value bound to a column; geometry is checked as FGF and its envelope kept.
struct WriteValue {
    Cell bind;
    bool hasBox = false;
    double minx = 0, miny = 0, maxx = 0, maxy = 0;
};

/// What a command taking a row's values by position stores for each kind of value.
void SetCellInteger(Cell& cell, FdoInt64 value);
void SetCellDouble(Cell& cell, double value);
/// Null for a null pointer.
void SetCellString(Cell& cell, FdoString* value);
void SetCellDateTime(Cell& cell, const FdoDateTime& value);
/// A CLOB's bytes (`text`) or a BLOB's, FGF among them.
void SetCellLob(Cell& cell, const FdoByte* data, FdoInt32 size, bool text);

/// The checks of a value bound to `col`, and a geometry's envelope and stored form;
/// `geometryValue`: the value came as a geometry (`fgf` its bytes, when the caller has them).
void FinishWriteValue(const ColumnInfo& col, WriteValue& w, bool geometryValue,
                      FdoByteArray* fgf = nullptr);
/// A literal value of a property, as bound to `col`.
WriteValue ToWriteValue(const ColumnInfo& col, FdoValueExpression* value);
/// The values of a command by column, each column once (a later value replaces an earlier).
std::vector<std::pair<int, WriteValue>> CollectValues(const ClassInfo& info,
                                                      FdoPropertyValueCollection* values);

} // namespace sqlite_provider
