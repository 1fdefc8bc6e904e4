#pragma once

#include "svversions/DiffStat.h"
#include "svversions/IDiffFeatureCallback.h"
#include "svversions/IDiffReadCallback.h"
#include "svversions/IJournalIterator.h"
#include "svversions/SvVersionsExport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace fdo {
class Database;
class DatabaseDef;
class Row;
class Table;
class TableDef;
} // namespace fdo

namespace orv {

class JsonFeatureReader;
class RowUpdateQueue;

// Hands every content line of a diff to a row reader of its table and gathers statistics.
// Rows removed by the diff are read in the database's layout; rows added in the foreign
// schema's layout when one is given (another version's schema).
class SVVERSIONS_EXPORT DbDiffCallbackBase : public IDiffReadCallback, public IDiffFeatureCallback {
public:
    // Makes the change-journal iterator of a table (null: the table keeps no journal).
    using JournalFactory =
        std::function<std::unique_ptr<IJournalIterator>(fdo::Database&, const wchar_t* table)>;

    DbDiffCallbackBase(fdo::Database* db, DiffStat* stat, bool keepJournal,
                       const fdo::DatabaseDef* foreignSchema);
    DbDiffCallbackBase(const DbDiffCallbackBase&) = delete;
    DbDiffCallbackBase& operator=(const DbDiffCallbackBase&) = delete;
    ~DbDiffCallbackBase() override;

    // The journal entries that applying the diff makes are cleared through this factory at
    // the end of every table, unless the journal is kept.
    void SetJournalFactory(JournalFactory factory) { m_journal = std::move(factory); }
    // The diff takes the database from one committed version to another inside a
    // transaction: nothing it writes is journalled or stamped (a table's journal and stamp
    // triggers are off while it is written), and a row that the diff removes and adds again
    // is updated in place.
    void SetKnownDifference(bool known) { m_known = known; }
    // True once a table's triggers could not be taken off or put back: the caller must roll
    // the transaction back.
    bool Failed() const { return m_failed; }

    void BeginTable(const wchar_t* table) override;
    void SetBucket(std::int64_t) override {}
    void ProcessLine(const char* line) override;
    void EndTable() override;
    void StyleCatalogChanged(const wchar_t* fileName) override;

protected:
    // Reads the removed rows in this schema's layout instead of the database's (undoing a
    // diff towards a version of another layout); only their ids are used.
    void SetRemovedRowSchema(const fdo::DatabaseDef* schema) { m_removedSchema = schema; }
    // Deletes the current table's row of `id`. Deletions are gathered and made together,
    // before the next insert and at the end of the table.
    void DeleteRow(std::int64_t id);
    void FlushDeletes();
    // Drops the deletions that TakeDeletion took back.
    void DropTakenDeletions();
    // Forgets the kept text of the row of `id`.
    void ForgetKept(std::int64_t id);
    void CompactKept();
    // True, and the deletion forgotten, when `id` waits to be deleted.
    bool TakeDeletion(std::int64_t id);
    // Puts back the triggers BeginTable took off the current table.
    void RestoreTriggers();
    // With a known difference, a removed row's line is kept as text with its id only read:
    // the row that comes back compares its columns' texts with it. False when the line is
    // for the row reader (another layout, statistics wanted, or a text it must judge).
    bool KeepRemovedText(const char* line);
    // With a known difference, an added line whose row waits as kept text: true when it was
    // the same text column for column (the deletion is simply dropped), or when only the
    // columns that differ were read and written (OnFeature sees the others as null, and
    // SameColumn names them).
    bool ReturnKeptRow(const char* line);
    // While ReturnKeptRow reads a row: true for a column whose text did not change.
    bool SameColumn(int column) const {
        return m_sameActive && column >= 0 && column < static_cast<int>(m_same.size()) &&
               m_same[static_cast<std::size_t>(column)];
    }
    // With a known difference, the row of `id` to fill for an update in place that a thread
    // of its own writes while the next lines are read (see RowUpdateQueue); null when the
    // row must be written at once. Only while ReturnKeptRow reads a row.
    fdo::Row* QueueUpdate(const fdo::TableDef* def, std::int64_t id);
    // Returns once the queued updates are written; the lines of rows they found missing wait
    // for ReadMissedRows. Before every other use of the table or the database.
    void WaitForUpdates();
    // Reads whole the lines of queued rows that were not there, which are then added: never
    // while the row reader is inside a line.
    void ReadMissedRows();

    fdo::Database* m_db;
    const fdo::DatabaseDef* m_removedSchema = nullptr;
    const fdo::DatabaseDef* m_foreignSchema;
    const fdo::TableDef* m_tableDef = nullptr;
    std::unique_ptr<JsonFeatureReader> m_reader;
    fdo::Table* m_table = nullptr;
    std::unique_ptr<fdo::Row> m_conversionRow;
    DiffStat* m_stat;
    bool m_keepJournal;
    JournalFactory m_journal;
    std::vector<std::int64_t> m_deletes;
    // With a known difference: the ids of m_deletes, and those of them that were updated in
    // place instead.
    std::unordered_set<std::int64_t> m_pending;
    std::unordered_set<std::int64_t> m_taken;
    // With a known difference: the rows the diff removed, by id, until they come back; as
    // their text when that was not read (see ProcessLine).
    std::unordered_map<std::int64_t, std::unique_ptr<fdo::Row>> m_removed;
    // A removed row's columns: where they start in m_keptColumns, which holds where each lies
    // in m_keptText (all three emptied with the batch of deletions).
    std::unordered_map<std::int64_t, std::size_t> m_removedText;
    std::string m_keptText;
    std::vector<std::pair<std::size_t, std::size_t>> m_keptColumns;
    // Bytes of m_keptText that rows still kept use.
    std::size_t m_keptLive = 0;
    // Scratch of ReturnKeptRow, kept between lines.
    std::vector<std::pair<const char*, std::size_t>> m_spans;
    std::vector<char> m_same;
    std::string m_changedLine;
    // The line ReturnKeptRow reads, while it does.
    const char* m_keptLine = nullptr;
    bool m_sameActive = false;
    // Set by OnFeature when the row ReturnKeptRow read in part must be read whole.
    bool m_readWhole = false;
    bool m_known = false;
    bool m_failed = false;
    // The statements that put back the current table's triggers; set while they are off.
    std::vector<std::string> m_restoreTriggers;
    bool m_triggersOff = false;
    std::unique_ptr<RowUpdateQueue> m_updates;
    std::vector<std::string> m_missedLines;
};

// Applies a diff to the database: removed rows are deleted by id, added rows inserted with
// their own ids (converted by column name into the database's layout with a foreign schema).
class SVVERSIONS_EXPORT DbDiffUpdater : public DbDiffCallbackBase {
public:
    using DbDiffCallbackBase::DbDiffCallbackBase;
    // Rows still queued are written, and those found missing added, while the row reader
    // can still read them.
    ~DbDiffUpdater() override;
    void OnFeature(int mode, const fdo::Row& row) override;

private:
    // A row without a modification time keeps none: the model stamps an insert without one,
    // and the database would then differ from the version the row came from.
    void KeepWithoutStamp(const fdo::Row& written);
    // Writes every column of `row` over the stored row of its id (a missing value as null);
    // false when there is no such row.
    bool UpdateInPlace(const fdo::Row& row);
    // Inserts the row, unless a deletion of its id waits: then it is updated in place.
    void Write(const fdo::Row& row);

    std::unique_ptr<fdo::Row> m_noStamp;
    std::unique_ptr<fdo::Row> m_full;
};

} // namespace orv
