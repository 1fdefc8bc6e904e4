#pragma once

#include "svversions/IJournalIterator.h"
#include "svversions/SvVersionsExport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FdoIConnection;
class FdoIFeatureReader;

namespace fdo {
class Database;
class DatabaseDef;
} // namespace fdo

namespace orv {

// The change journal of a model database opened through the "OSGeo.SQLite" provider: per
// feature table T a table "__journal_T" of changed feature ids, fed by triggers on T.
class SVVERSIONS_EXPORT DbJournal {
public:
    DbJournal() = delete;

    static bool IsJournalTable(const wchar_t* name);
    // True when the schema of `db` holds the journal table of `table`.
    static bool HasJournal(const fdo::Database& db, const wchar_t* table);

    // Creates the journal table of `table` and its three triggers. FDO errors are logged at
    // WARN; a journal table that exists already also skips the triggers.
    static void InstallJournal(fdo::Database* db, const wchar_t* table);
    // The same for every table of `schema` that is not a journal table, in schema order.
    static void InstallJournal(fdo::Database* db, const fdo::DatabaseDef& schema);

    // A new iterator over the journal of `table` (the caller deletes it). Throws the
    // provider's FdoException* when the table has no journal.
    static IJournalIterator* CreateJournalIterator(fdo::Database* db, const wchar_t* table);
    // True when the journal of `table` holds an id.
    static bool IsDirty(fdo::Database* db, const wchar_t* table);
    // True when any journalled table is dirty (tables without a journal are not asked).
    static bool IsDirty(fdo::Database* db);
    // Journals `id` without touching the feature table; errors are swallowed.
    static void MarkDirty(fdo::Database* db, const wchar_t* table, std::int64_t id);
    // Clears the ids the journal of `table` holds now (those a diff application made).
    static void ClearJournal(fdo::Database* db, const wchar_t* table);
    // Takes the journal and modification-time triggers off `table`, for writes inside a
    // transaction that nobody needs journalled or stamped (applying a known difference), and
    // returns the statements that put back those it took off. Throws the provider's
    // FdoException* when one exists but cannot be taken off.
    static std::vector<std::string> SuspendTriggers(fdo::Database* db, const wchar_t* table);
    // Runs what SuspendTriggers returned; throws the provider's FdoException* on failure.
    static void RestoreTriggers(fdo::Database* db, const std::vector<std::string>& statements);

private:
    static void InstallTriggers(FdoIConnection* connection, const wchar_t* table);
};

// Reads the ids of one journal in ascending order. Clear removes the ids read, so that ids
// journalled after they were read (a write made while a commit exports) stay for the next
// commit.
class SVVERSIONS_EXPORT FdoJournalIterator : public IJournalIterator {
public:
    // Throws the provider's FdoException* when the journal cannot be read.
    FdoJournalIterator(fdo::Database* db, const wchar_t* table);
    FdoJournalIterator(const FdoJournalIterator&) = delete;
    FdoJournalIterator& operator=(const FdoJournalIterator&) = delete;
    ~FdoJournalIterator() override;

    bool Next(std::int64_t& id) override;
    void Clear() override;

private:
    void ReleaseReader();

    FdoIConnection* m_connection = nullptr;
    FdoIFeatureReader* m_reader = nullptr;
    std::wstring m_journal;
    std::vector<std::int64_t> m_read;
};

} // namespace orv
