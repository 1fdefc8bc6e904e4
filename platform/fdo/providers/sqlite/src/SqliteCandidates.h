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

/// Where the collecting function below appends the ids it is given: the list of the gathering
/// under way on the connection, none outside one.
struct CollectSlot {
    std::vector<sqlite3_int64>* ids = nullptr;
};

/// Makes the function known to a connection, with the collecting function below appending to
/// `slot`, which must outlive the connection.
bool RegisterCandidates(sqlite3* db, CollectSlot* slot);
/// Binds the query the function reads its ids from; it must outlive the statement's reads.
void BindCandidates(sqlite3_stmt* stmt, int index, const CandidateQuery* query);

/// A scalar function of one argument, an id, that appends the id to the list of the
/// connection's slot (nothing outside a gathering) and gives 0: "SELECT 0 FROM t WHERE ... AND
/// fdo_collect_id(id)" gathers the ids of a query in one step of its statement, which gives no
/// row, rather than in one step per id.
extern const char* const kCollectFunction;

/// Points the slot at a list for a scope; the slot gets its former list back when it ends.
class Collecting {
public:
    Collecting(CollectSlot& slot, std::vector<sqlite3_int64>& ids)
        : m_slot(slot), m_before(slot.ids) {
        slot.ids = &ids;
    }
    ~Collecting() { m_slot.ids = m_before; }
    Collecting(const Collecting&) = delete;
    Collecting& operator=(const Collecting&) = delete;

private:
    CollectSlot& m_slot;
    std::vector<sqlite3_int64>* m_before;
};

} // namespace sqlite_provider
