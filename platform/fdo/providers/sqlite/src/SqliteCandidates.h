#pragma once
// A table-valued function over the row ids a spatial prefilter finds, in ascending order.
//
// Selects narrowed by an R*Tree read their rows through it: "fdo_candidates(?) CROSS JOIN
// table" looks each row up by id in id order, where "rowid IN (ids) ORDER BY rowid" had SQLite
// build and walk a temporary index of the ids first. The ids are gathered when the select's
// statement starts, inside its read transaction, so that they and the rows come from one
// snapshot of the file.
#include <sqlite3.h>

#include <functional>
#include <vector>

namespace sqlite_provider {

/// The function's name, and the names of its id column and of the argument; a class with a
/// column of either name is read the plain way.
extern const char* const kCandidatesFunction;
extern const char* const kCandidateIdColumn;
extern const char* const kCandidateQueryColumn;

/// What the function's argument points to (bound with BindCandidates): the gathering of the
/// ids, which may repeat them and give them in any order. It throws FdoException* on failure.
struct CandidateQuery {
    std::function<void(std::vector<sqlite3_int64>& ids)> gather;
};

/// Makes the function known to a connection, with the collecting function below.
bool RegisterCandidates(sqlite3* db);
/// Binds the query the function reads its ids from; it must outlive the statement's reads.
void BindCandidates(sqlite3_stmt* stmt, int index, const CandidateQuery* query);

/// A scalar function of two arguments, a list bound with BindCollector and an id, that appends
/// the id to the list and gives 0: "SELECT 0 FROM t WHERE ... AND fdo_collect_id(?, id)"
/// gathers the ids of a query in one step of its statement, which gives no row, rather than in
/// one step per id.
extern const char* const kCollectFunction;
/// Binds the list the function appends to; it must outlive the statement's step.
void BindCollector(sqlite3_stmt* stmt, int index, std::vector<sqlite3_int64>* ids);

} // namespace sqlite_provider
