/*
 * Keeps a per-table journal of row ids in a side table, filled by triggers or by MarkDirty, and
 * reads it back over FDO. An iterator selects the ids in ascending order and remembers each one it
 * hands out; its Clear deletes just those, so a caller that wants the journal emptied must first
 * call Next until it returns false. SuspendTriggers and RestoreTriggers work as a pair: the
 * statements the first returns are what the second needs to put the triggers back.
 */
#include "svversions/DbJournal.h"

#include "svversions/ExplodedExport.h"

#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"
#include "svdata/Journal.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoCommands.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoIConnection.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/DatabaseFdo.h"

#include <memory>

namespace orv {

namespace {

// The FDO connection of a database of the FDO back end, with a reference; null otherwise.
FdoIConnection* ConnectionOf(fdo::Database* db) {
    // The cast gives null for a null database as well as for another back end, so both end as "no
    // connection".
    auto* fdoDb = dynamic_cast<fdo::DatabaseFdo*>(db);
    return fdoDb ? fdoDb->FdoConnection() : nullptr;
}

// Throws instead of returning null. The reference passes to the caller, who holds it in an FdoPtr
// or releases it by hand.
FdoIConnection* RequireConnection(fdo::Database* db) {
    FdoIConnection* connection = ConnectionOf(db);
    if (!connection)
        throw FdoCommandException::Create(L"The change journal needs an FDO connection.");
    return connection;
}

void ExecuteSql(FdoIConnection* connection, const std::string& utf8) {
    FdoPtr<FdoISQLCommand> command =
        FdoCreateCommandAs<FdoISQLCommand>(connection, FdoCommandType_SQLCommand);
    command->SetSQLStatement(A2W_SLOW(utf8).c_str());
    command->ExecuteNonQuery();
}

// Filters for the ids read, ascending: a run of consecutive ids becomes one range, the
// other ids go into lists of a bounded length.
std::vector<std::wstring> IdFilters(const std::vector<std::int64_t>& ids) {
    // Bounds how many ids one IN list, and so one delete filter, can hold.
    constexpr std::size_t kListLength = 500;
    std::vector<std::wstring> filters;
    std::wstring list;
    std::size_t listed = 0;
    auto flush = [&] {
        // Without this test an empty list would give "IN ()", for instance at the last call when
        // the final list had just been filled to its limit.
        if (listed > 0)
            filters.push_back(L"\"id\" IN (" + list + L")");
        list.clear();
        listed = 0;
    };
    for (std::size_t i = 0; i < ids.size();) {
        std::size_t end = i + 1;
        while (end < ids.size() && ids[end] == ids[end - 1] + 1)
            ++end;
        // Ids 1, 2, 3, 7, 9, 10 give the range 1 to 3 at once, then the list "7, 9, 10" at the
        // last flush: the pair 9, 10 is too short for a range of its own.
        if (end - i > 2) {
            filters.push_back(L"\"id\" >= " + std::to_wstring(ids[i]) + L" AND \"id\" <= " +
                              std::to_wstring(ids[end - 1]));
        } else {
            for (std::size_t k = i; k < end; ++k) {
                list += (listed ? L", " : L"") + std::to_wstring(ids[k]);
                if (++listed == kListLength)
                    flush();
            }
        }
        i = end;
    }
    flush();
    return filters;
}

} // namespace

bool DbJournal::IsJournalTable(const wchar_t* name) {
    return IsJournalTableName(name);
}

bool DbJournal::HasJournal(const fdo::Database& db, const wchar_t* table) {
    const fdo::DatabaseDef* def = db.Def();
    // Looks in the loaded schema and runs no query; a null schema or table name counts as no
    // journal.
    return def && table && (*def)[Journal::JournalTableName(table).c_str()] != nullptr;
}

void DbJournal::InstallJournal(fdo::Database* db, const wchar_t* table) {
    if (!table)
        return;
    // ConnectionOf is used here, with the throw inside the try, so that a missing connection is
    // logged like an SQL error instead of reaching the caller.
    FdoPtr<FdoIConnection> connection = ConnectionOf(db);
    try {
        if (!connection)
            throw FdoCommandException::Create(L"The change journal needs an FDO connection.");
        ExecuteSql(connection, Journal::CreateTableSql(table));
        InstallTriggers(connection, table);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ORV_LOG_WARN(W2A_SLOW(caught.Message()));
    }
}

void DbJournal::InstallJournal(fdo::Database* db, const fdo::DatabaseDef& schema) {
    // Journal tables in the schema are passed over, or they would be given journals themselves.
    for (int i = 0; i < schema.Count(); ++i)
        if (!IsJournalTable(schema[i].Name()))
            InstallJournal(db, schema[i].Name());
}

// Drops the table's journal and stamp triggers and returns the creating statements of those that
// were there. The caller must keep the list for RestoreTriggers.
std::vector<std::string> DbJournal::SuspendTriggers(fdo::Database* db, const wchar_t* table) {
    std::vector<std::string> restore;
    if (!table)
        return restore;
    FdoPtr<FdoIConnection> connection = RequireConnection(db);
    const std::vector<std::string> journal = Journal::TriggerSql(table);
    const std::vector<std::string> stamp = Journal::StampSql(table);
    // The triggers' names, in the order of the statements that make them.
    const std::pair<const wchar_t*, const std::string*> triggers[] = {
        {L"_update", &journal.at(0)},     {L"_insert", &journal.at(1)},
        {L"_delete", &journal.at(2)},     {L"_stamp_insert", &stamp.at(0)},
        {L"_stamp_update", &stamp.at(1)},
    };
    for (const auto& [suffix, create] : triggers) {
        // For a table a"b the first name is __a"b_update, quoted as "__a""b_update": a quote
        // inside an SQL identifier is doubled.
        std::string name = W2A_SLOW(L"__" + std::wstring(table) + suffix);
        std::string quoted = "\"";
        for (char c : name)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += '"';
        // Only a trigger that is there can be dropped: SQLite refuses the others by name
        // before it changes anything.
        try {
            ExecuteSql(connection, "DROP TRIGGER " + quoted + ";");
            // Recorded only once the drop has succeeded, so restoring does not create a trigger
            // the table never had.
            restore.push_back(*create);
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            const std::string why = W2A_SLOW(caught.Message());
            // A missing trigger is recognised by SQLite's message text; every other error goes on
            // to the caller.
            if (why.find("no such trigger") == std::string::npos)
                throw FdoCommandException::Create(A2W_SLOW(why).c_str());
        }
    }
    return restore;
}

void DbJournal::RestoreTriggers(fdo::Database* db, const std::vector<std::string>& statements) {
    // With nothing dropped, no connection is required either.
    if (statements.empty())
        return;
    FdoPtr<FdoIConnection> connection = RequireConnection(db);
    std::string all;
    // Nothing is put between the statements, so each has to end with its own terminator.
    for (const std::string& statement : statements)
        all += statement;
    ExecuteSql(connection, all);
}

void DbJournal::InstallTriggers(FdoIConnection* connection, const wchar_t* table) {
    // The first statement that fails ends the loop; the error is logged and not passed on.
    try {
        for (const std::string& statement : Journal::TriggerSql(table))
            ExecuteSql(connection, statement);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ORV_LOG_WARN(W2A_SLOW(caught.Message()));
    }
}

// The caller owns the iterator. Creating it already runs the select, so it throws when there is no
// FDO connection or the select fails.
IJournalIterator* DbJournal::CreateJournalIterator(fdo::Database* db, const wchar_t* table) {
    return new FdoJournalIterator(db, table);
}

bool DbJournal::IsDirty(fdo::Database* db, const wchar_t* table) {
    // One id is enough for the answer; the iterator is then dropped without Clear, which leaves
    // the journal as it was.
    std::shared_ptr<IJournalIterator> journal(CreateJournalIterator(db, table));
    std::int64_t id = 0;
    return journal->Next(id);
}

bool DbJournal::IsDirty(fdo::Database* db) {
    if (!db || !db->Def())
        return false;
    const fdo::DatabaseDef& def = *db->Def();
    for (int i = 0; i < def.Count(); ++i) {
        const wchar_t* name = def[i].Name();
        // A table without a journal cannot tell; the library's own side tables have none.
        if (!IsJournalTable(name) && HasJournal(*db, name) && IsDirty(db, name))
            return true;
    }
    return false;
}

void DbJournal::MarkDirty(fdo::Database* db, const wchar_t* table, std::int64_t id) {
    if (!table)
        return;
    try {
        FdoPtr<FdoIConnection> connection = RequireConnection(db);
        FdoPtr<FdoIInsert> insert =
            FdoCreateCommandAs<FdoIInsert>(connection, FdoCommandType_Insert);
        insert->SetFeatureClassName(Journal::JournalTableName(table).c_str());
        FdoPtr<FdoPropertyValueCollection> values = insert->GetPropertyValues();
        FdoPtr<FdoInt64Value> value = FdoInt64Value::Create(id);
        FdoPtr<FdoPropertyValue> property = FdoPropertyValue::Create(L"id", value);
        values->Add(property);
        FdoPtr<FdoIFeatureReader> reader = insert->Execute();
        // The insert's reader carries nothing needed here and is just closed.
        if (reader)
            reader->Close();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
    }
}

void DbJournal::ClearJournal(fdo::Database* db, const wchar_t* table) {
    std::unique_ptr<IJournalIterator> journal(CreateJournalIterator(db, table));
    std::int64_t id = 0;
    // Reading fills the iterator's list of ids; without this loop Clear would find it empty and
    // delete nothing.
    while (journal->Next(id)) {
    }
    journal->Clear();
}

FdoJournalIterator::FdoJournalIterator(fdo::Database* db, const wchar_t* table)
    : m_journal(Journal::JournalTableName(table ? table : L"")) {
    m_connection = RequireConnection(db);
    try {
        FdoPtr<FdoISelect> select =
            FdoCreateCommandAs<FdoISelect>(m_connection, FdoCommandType_Select);
        select->SetFeatureClassName(m_journal.c_str());
        FdoPtr<FdoIdentifierCollection> ordering = select->GetOrdering();
        FdoPtr<FdoIdentifier> id = FdoIdentifier::Create(L"id");
        ordering->Add(id);
        // IdFilters finds runs only between neighbouring ids, so ascending order is what lets it
        // use ranges.
        select->SetOrderingOption(FdoOrderingOption_Ascending);
        m_reader = select->Execute();
    } catch (...) {
        // The destructor does not run when the constructor throws, so the raw reference is given
        // back here.
        FDO_SAFE_RELEASE(m_connection);
        throw;
    }
}

FdoJournalIterator::~FdoJournalIterator() {
    ReleaseReader();
    FDO_SAFE_RELEASE(m_connection);
}

void FdoJournalIterator::ReleaseReader() {
    if (!m_reader)
        return;
    // A failing Close is swallowed so that the release below still happens and the destructor does
    // not throw.
    try {
        m_reader->Close();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
    }
    FDO_SAFE_RELEASE(m_reader);
}

bool FdoJournalIterator::Next(std::int64_t& id) {
    if (!m_reader)
        return false;
    if (!m_reader->ReadNext()) {
        // Releasing also nulls the reader, so later calls return false at once. At the end, id
        // keeps its former value.
        ReleaseReader();
        return false;
    }
    id = m_reader->GetInt64(static_cast<FdoInt32>(0));
    m_read.push_back(id);
    return true;
}

void FdoJournalIterator::Clear() {
    // The select is closed before its table is deleted from, which also means Next yields nothing
    // after Clear.
    ReleaseReader();
    if (m_read.empty())
        return;
    try {
        FdoPtr<FdoIDelete> command =
            FdoCreateCommandAs<FdoIDelete>(m_connection, FdoCommandType_Delete);
        command->SetFeatureClassName(m_journal.c_str());
        for (const std::wstring& filter : IdFilters(m_read)) {
            command->SetFilter(filter.c_str());
            command->Execute();
        }
        // Reached only when every filter has run. After a failure the ids stay, and another Clear
        // can repeat the deletes, since ids already gone simply match nothing.
        m_read.clear();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ORV_LOG_ERROR(W2A_SLOW(caught.Message()));
    }
}

} // namespace orv
