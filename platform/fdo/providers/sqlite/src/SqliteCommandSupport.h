#pragma once
// What the provider's commands share: the command scaffolding for this connection, the select
// of a class's rows, the rows a filter names, and the checks before a read or a change.
#include "SqliteConnection.h"
#include "SqliteFilter.h"

#include "ProviderCommands.h"

#include "Fdo/FdoFilter.h"

#include <memory>
#include <string>
#include <vector>

namespace sqlite_provider {

template <class I> using Command = provider_support::Command<I, Connection>;
template <class I> using ClassCommand = provider_support::ClassCommand<I, Connection>;
template <class I> using FilterCommand = provider_support::FilterCommand<I, Connection>;
using provider_support::ValuesCommand;
using provider_support::ValueTyping;

/// Every class column, quoted, then the row id (NULL for a table without a name for it). With
/// `read`, a class column it marks false is NULL instead, unless it is the row id's column.
std::string ColumnList(const ClassInfo& info, const std::vector<bool>* read = nullptr);
/// The select of a class's rows that `sel` names, before its residual conditions; `read` as
/// for ColumnList.
std::string SelectSql(const ClassInfo& info, const Selection& sel,
                      const std::vector<bool>* read = nullptr);

/// Before a command reads rows of a class: the catch-up of a paused trigger of a caller's that
/// reads or writes its table runs first.
void BeforeReading(Db& db, const ClassInfo& info);
/// Before a command changes rows of a class: the triggers the change fires see every paused
/// trigger's work done.
void BeforeChanging(Db& db, const ClassInfo& info);

/// The row id of a class that a command changes rows by; throws when it has no name for it.
const std::string& ChangeableRowId(const ClassInfo& info);
/// Row ids of the features a filter selects.
std::vector<sqlite3_int64> MatchingRows(const std::shared_ptr<Db>& db,
                                        const std::shared_ptr<const ClassInfo>& info,
                                        FdoFilter* filter);
/// The row a filter "identity = integer" names, when the identity is the table's row id.
bool RowOfIdFilter(const ClassInfo& info, FdoFilter* filter, sqlite3_int64& id);

/// The database of a command that writes; throws when the file is read-only.
std::shared_ptr<Db> WritableDatabase(Connection* c);
/// Throws when no feature of the class can be written.
void CheckWritable(const ClassInfo& info);

} // namespace sqlite_provider
