// The R*Tree of each geometry column follows the rows: envelopes written with a row, or
// noted as stale and indexed in one go before a query needs them.
#include "SqliteEnvelopeIndex.h"
#include "SqliteRtreeBulk.h"
#include "SqliteStmtReset.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoSpatialUtility.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace sqlite_provider {

namespace {

void IndexEnvelope(Db& db, const ClassInfo& info, const ColumnInfo& col, sqlite3_int64 rowid,
                   bool hasBox, double minx, double miny, double maxx, double maxy, bool replace) {
    if (col.rtree.empty())
        return;
    if (replace) {
        Stmt& del = db.Cached("DELETE FROM " + Quote(col.rtree) + " WHERE id=?");
        del.BindInt(1, rowid);
        del.StepOnce();
    }
    if (hasBox) {
        Stmt& ins = db.Cached("INSERT INTO " + Quote(col.rtree) + " VALUES (?, ?, ?, ?, ?)");
        ins.BindInt(1, rowid);
        ins.BindDouble(2, minx);
        ins.BindDouble(3, maxx);
        ins.BindDouble(4, miny);
        ins.BindDouble(5, maxy);
        ins.StepOnce();
    }
    if (col.tracked) {
        // The triggers noted the write; this one is indexed now.
        Stmt& done = db.Cached(std::string("DELETE FROM ") + kStaleTable +
                               " WHERE table_name=? AND column_name=? AND id=?");
        done.BindText(1, info.name);
        done.BindText(2, col.name);
        done.BindInt(3, rowid);
        done.StepOnce();
    }
}

} // namespace

void IndexGeometry(Db& db, const ClassInfo& info, const ColumnInfo& col, sqlite3_int64 rowid,
                   const WriteValue* w, bool replace) {
    if (w && w->hasBox)
        IndexEnvelope(db, info, col, rowid, true, w->minx, w->miny, w->maxx, w->maxy, replace);
    else
        IndexEnvelope(db, info, col, rowid, false, 0, 0, 0, 0, replace);
}

namespace {

bool IsWritable(Db& db) {
    return !db.ReadOnly() && sqlite3_db_readonly(db.handle(), "main") == 0;
}

// The envelope of a stored geometry; false for none (no geometry, or not FGF).
bool EnvelopeOf(const void* fgf, size_t size, double& minx, double& miny, double& maxx,
                double& maxy) {
    if (!fgf || size == 0)
        return false;
    try {
        return FdoSpatialUtility::GetExtents(static_cast<const FdoByte*>(fgf),
                                             static_cast<FdoInt32>(size), minx, miny, maxx, maxy);
    } catch (FdoException* e) {
        const FdoCaught caught(e); // not FGF: no envelope, as for a null geometry
    }
    return false;
}

// A row noted as stale, with the envelope of its geometry as stored now.
struct StaleRow {
    sqlite3_int64 id = 0;
    bool hasBox = false;
    double minx = 0, miny = 0, maxx = 0, maxy = 0;
};

// The rows of a geometry column noted as stale, with the envelopes of their geometries (none
// when the row or its geometry is gone), measured as the rows are read: a batch of a whole
// import keeps no copy of its geometries.
// `above`: rows with a geometry and a greater id count as noted too (those written while the
// column's note trigger was paused).
std::vector<StaleRow> StaleRows(Db& db, const ClassInfo& info, const ColumnInfo& col,
                                sqlite3_int64 above = std::numeric_limits<sqlite3_int64>::max()) {
    std::vector<StaleRow> stale;
    // Room for the rows of geometries this transaction wrote, the bulk of a large batch: grown
    // by doubling instead, the list would be copied and faulted in about twice over.
    stale.reserve(db.Triggered(col.rtree));
    auto read = [&](Stmt& s, const std::unordered_set<sqlite3_int64>* skip) {
        const StmtReset reset(s.get());
        while (s.Step()) {
            StaleRow row;
            row.id = s.Int(0);
            if (skip && skip->count(row.id))
                continue;
            const int type = sqlite3_column_type(s.get(), 1);
            if (type == SQLITE_BLOB || type == SQLITE_TEXT) {
                const void* data = type == SQLITE_BLOB
                                       ? sqlite3_column_blob(s.get(), 1)
                                       : static_cast<const void*>(sqlite3_column_text(s.get(), 1));
                const int size = sqlite3_column_bytes(s.get(), 1);
                row.hasBox = EnvelopeOf(data, static_cast<size_t>(size > 0 ? size : 0), row.minx,
                                        row.miny, row.maxx, row.maxy);
            }
            stale.push_back(row);
        }
    };
    Stmt& s = db.Cached("SELECT s.id, t." + Quote(col.name) + " FROM " + kStaleTable +
                        " s LEFT JOIN " + Quote(info.name) + " t ON t." + info.rowid +
                        " = s.id WHERE s.table_name=? AND s.column_name=?");
    s.BindText(1, info.name);
    s.BindText(2, col.name);
    read(s, nullptr);
    if (above == std::numeric_limits<sqlite3_int64>::max())
        return stale;
    // Rows noted as well (by an update, say) are there once.
    std::unordered_set<sqlite3_int64> noted;
    noted.reserve(stale.size());
    for (const StaleRow& row : stale)
        noted.insert(row.id);
    Stmt& rows =
        db.Cached("SELECT " + info.rowid + ", " + Quote(col.name) + " FROM " + Quote(info.name) +
                  " WHERE " + info.rowid + " > ? AND " + Quote(col.name) + " IS NOT NULL");
    rows.BindInt(1, above);
    read(rows, &noted);
    return stale;
}

// True when the index can place the row's envelope: finite, and not inverted.
bool Placeable(const StaleRow& row) {
    return std::isfinite(row.minx) && std::isfinite(row.miny) && std::isfinite(row.maxx) &&
           std::isfinite(row.maxy) && row.minx <= row.maxx && row.miny <= row.maxy;
}

// Below this many stale rows the tree is not written anew.
constexpr size_t kRebuildRows = 256;

// Indexes the stale rows of a geometry column and takes their notes. Many rows against an
// index of no more than a few times as many entries (an import into a new or small class)
// are cheaper written as a new tree than inserted one by one.
void IndexStaleRows(Db& db, const ClassInfo& info, const ColumnInfo& col,
                    const std::vector<StaleRow>& stale) {
    if (stale.size() >= kRebuildRows &&
        RtreeSize(db, col.rtree) <= 4 * static_cast<sqlite3_int64>(stale.size())) {
        std::vector<Envelope> entries = RtreeEntries(db, col.rtree);
        // The entries of the stale rows give way to their new ones; an empty tree (an import
        // into a new class) has none to look up.
        if (!entries.empty()) {
            std::unordered_set<sqlite3_int64> renewed;
            renewed.reserve(stale.size());
            for (const StaleRow& row : stale)
                renewed.insert(row.id);
            entries.erase(
                std::remove_if(entries.begin(), entries.end(),
                               [&](const Envelope& e) { return renewed.count(e.id) != 0; }),
                entries.end());
        }
        // A row whose envelope is no number stays noted: it remains a candidate of every
        // query, as the index could not place it.
        std::vector<sqlite3_int64> unplaced;
        size_t placed = 0;
        for (const StaleRow& row : stale) {
            if (!row.hasBox)
                continue;
            if (Placeable(row))
                ++placed;
            else
                unplaced.push_back(row.id);
        }
        // The tree's remaining entries, then the new ones of the stale rows, taken from where
        // they are: a batch of a whole import is not copied once more on its way to the tree.
        size_t kept = 0;
        auto pending = stale.begin();
        const auto nextEntry = [&](Envelope& e) {
            if (kept < entries.size()) {
                e = entries[kept++];
                return true;
            }
            for (; pending != stale.end(); ++pending) {
                if (!pending->hasBox || !Placeable(*pending))
                    continue;
                e.id = pending->id;
                e.minx = pending->minx;
                e.miny = pending->miny;
                e.maxx = pending->maxx;
                e.maxy = pending->maxy;
                ++pending;
                return true;
            }
            return false;
        };
        // A rewrite the database refuses (its shadow tables read-only, say) leaves the rows
        // to be indexed one at a time, as a smaller batch would be.
        bool rebuilt = false;
        try {
            rebuilt = RebuildRtree(db, col.rtree, entries.size() + placed, nextEntry);
        } catch (FdoException* e) {
            const FdoCaught caught(e); // rolled back to before the rewrite: one row at a time below
        }
        if (rebuilt) {
            Stmt& done = db.Cached(std::string("DELETE FROM ") + kStaleTable +
                                   " WHERE table_name=? AND column_name=?");
            done.BindText(1, info.name);
            done.BindText(2, col.name);
            done.StepOnce();
            Stmt& note = db.Cached(std::string("INSERT OR IGNORE INTO ") + kStaleTable +
                                   " (table_name, column_name, id) VALUES (?, ?, ?)");
            for (sqlite3_int64 id : unplaced) {
                note.BindText(1, info.name);
                note.BindText(2, col.name);
                note.BindInt(3, id);
                note.StepOnce();
            }
            return;
        }
    }
    for (const StaleRow& row : stale)
        IndexEnvelope(db, info, col, row.id, row.hasBox, row.minx, row.miny, row.maxx, row.maxy,
                      true);
}

} // namespace

// Indexes the geometries noted as stale before a query that the R*Tree narrows. This takes
// the write lock only when it is free at once (or already this connection's): a reader never
// waits for another writer here, since the stale rows are candidates of the query anyway.
void RefreshEnvelopes(Db& db, const ClassInfo& info, const Selection& sel) {
    // The notes of a paused trigger are written before the query reads them.
    if (!sel.indexed.empty() && db.AnyPaused())
        db.ResumeTriggers();
    for (int index : sel.indexed) {
        const ColumnInfo& col = info.columns[static_cast<size_t>(index)];
        if (!col.tracked || !IsWritable(db))
            continue;
        const std::vector<StaleRow> stale = StaleRows(db, info, col);
        if (stale.empty())
            continue;
        const bool own = db.InImplicit() || !sqlite3_get_autocommit(db.handle());
        if (!own)
            sqlite3_busy_timeout(db.handle(), 0);
        try {
            InTransaction(db, [&] { IndexStaleRows(db, info, col, stale); });
        } catch (FdoException* e) {
            const FdoCaught caught(e); // busy or read-only: the noted rows stay candidates
        }
        if (!own)
            sqlite3_busy_timeout(db.handle(), kBusyTimeoutMs);
    }
}

// Inside the caller's transaction, a new row of a tracked column is left noted as stale and
// the column is indexed once, when the transaction commits (or earlier, by a query that
// needs it): a batch of rows then goes into the index together.
void DeferIndexing(const std::shared_ptr<Db>& db, const std::shared_ptr<const ClassInfo>& info,
                   size_t column) {
    const std::string& key = info->columns[column].rtree;
    if (db->Deferred(key))
        return;
    Db* handle = db.get(); // the work belongs to the database itself
    db->Defer(key, [handle, info, column] {
        const ColumnInfo& col = info->columns[column];
        try {
            // The rows a paused note trigger left are indexed here with the noted ones, so the
            // trigger comes back without writing notes that would be taken at once.
            const std::string trigger = col.rtree + "_insert";
            sqlite3_int64 last = std::numeric_limits<sqlite3_int64>::max();
            const bool paused = handle->Paused(trigger, last);
            const auto stale = StaleRows(*handle, *info, col, last);
            if (!stale.empty())
                InTransaction(*handle, [&] { IndexStaleRows(*handle, *info, col, stale); });
            if (paused)
                handle->CaughtUp(trigger);
        } catch (FdoException* e) {
            const FdoCaught caught(e); // the rows stay noted, and so candidates of every query
        }
    });
}

} // namespace sqlite_provider
