#pragma once
// Writing a whole two-dimensional R*Tree at once. Inserting rows one by one through the
// virtual table costs several statements per row (the leaf, its ancestors, the row's node);
// a tree packed from sorted envelopes writes every node once.
#include "SqliteDb.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace sqlite_provider {

/// One entry of an R*Tree: a row id and its envelope.
struct Envelope {
    sqlite3_int64 id = 0;
    double minx = 0, miny = 0, maxx = 0, maxy = 0;
};

/// The number of entries the R*Tree `rtree` holds.
sqlite3_int64 RtreeSize(Db& db, const std::string& rtree);

/// Reads every entry of the R*Tree `rtree`.
std::vector<Envelope> RtreeEntries(Db& db, const std::string& rtree);

/// Replaces the content of the R*Tree `rtree` (made as `rtree(id, minx, maxx, miny, maxy)`)
/// with the `count` entries `next` hands out one after another (it fills its argument and
/// answers false when it has no more), whose ids are distinct and whose envelopes are finite,
/// packed into full nodes by position. The entries are read where the caller keeps them
/// rather than copied into a list of their own first. False, with the tree unchanged and
/// `next` not asked, when the table is not such a tree; throws (leaving the tree unchanged)
/// when a write fails. Runs inside the caller's transaction.
bool RebuildRtree(Db& db, const std::string& rtree, size_t count,
                  const std::function<bool(Envelope&)>& next);

} // namespace sqlite_provider
