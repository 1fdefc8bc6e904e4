#pragma once
// The insert of features, one per Execute or, through FdoIDirectInsert, row after row with
// values set by position. The statement for a class and its columns is kept for the next rows,
// and a batch in the caller's transaction pauses the triggers that would note every row.
#include "SqliteCommandSupport.h"
#include "SqliteDirectRow.h"
#include "SqliteReaders.h"
#include "SqliteWriteValue.h"
#include "SqliteWriterHold.h"

#include "Fdo/FdoCommands.h"
#include "Fdo/FdoIDirectInsert.h"
#include "Fdo/FdoPtr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sqlite_provider {

class InsertCommand : public ValuesCommand<ClassCommand<FdoIInsert>>,
                      public DirectRowSetters<FdoIDirectInsert> {
public:
    using ValuesCommand::ValuesCommand;

    FdoIFeatureReader* Execute() override;

    void SetPropertyNames(FdoString* const* names, FdoInt32 count) override;
    FdoIFeatureReader* ExecuteRow() override;

protected:
    ~InsertCommand() override;

private:
    FdoIFeatureReader* Write(const std::shared_ptr<Db>& db,
                             const std::shared_ptr<const ClassInfo>& info,
                             std::vector<std::pair<int, WriteValue>>& values);

    // The highest row id of the class's table, where the catch-ups of paused triggers start.
    static sqlite3_int64 LastRowId(Db& db, const ClassInfo& info);
    // A batch of rows in the caller's transaction goes without the triggers that note each new
    // geometry as stale: past a few rows of a column, its trigger is paused until something
    // could see the notes, and the rows above the table's last id then get theirs at once.
    static void PauseNotes(Db& db, const ClassInfo& info,
                           const std::vector<std::pair<int, WriteValue>>& values);
    // The same for the triggers a caller declared for the table: past a few rows of the
    // table, those whose text is the declared one are paused, and their catch-ups take the
    // rows above the table's last id. Only where the new row's identity is its row id: an
    // identity read back after the insert could see what the triggers would have written.
    static void PauseDeclared(Db& db, const ClassInfo& info, const std::string& table);
    // A row that would land where the catch-ups of the declared triggers do not look, given
    // an id of its own at or below their mark, comes after the triggers are back. Lowering
    // the mark instead would take the rows between it and the old mark again, which the
    // triggers have seen already. So does a row given the highest id there is: SQLite would
    // give the rows after it random ids, below the mark too.
    static void ResumeBeforeOwnId(Db& db, const ClassInfo& info, const std::string& table,
                                  const std::vector<std::pair<int, WriteValue>>& values);
    // A row given an id at or below the table's last id when a trigger was paused is not
    // among those the catch-up notes: it is noted now, as the trigger would have.
    static void NoteBelowPause(Db& db, const ClassInfo& info, sqlite3_int64 rowid);

    // The new row's identity, read back unless it is the rowid itself.
    std::unique_ptr<RowSource> IdentityOf(Db& db, const ClassInfo& info, sqlite3_int64 rowid,
                                          const std::vector<std::pair<int, WriteValue>>& values);
    FdoClassDefinition* IdentityClass(const ClassInfo& info);
    // Rows of a class whose R*Trees all follow its triggers need no savepoint around the
    // insert: the statement notes the row as stale with it, so a failed envelope only waits.
    static bool IndexesItself(const ClassInfo& info);

    WriterHold m_hold;
    std::shared_ptr<const ClassInfo> m_info;
    // The table's name as the database keeps it, for the bookkeeping of paused triggers.
    std::string m_table;
    bool m_indexesItself = true;
    std::vector<int> m_columns;
    std::shared_ptr<Db> m_db;
    Stmt m_stmt;
    std::vector<bool> m_bound;     // the parameters of m_stmt that hold a value, not NULL
    std::vector<size_t> m_inPlace; // those bound without a copy during the current row
    FdoPtr<FdoClassDefinition> m_identity;
};

} // namespace sqlite_provider
