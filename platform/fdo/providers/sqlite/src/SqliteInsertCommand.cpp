#include "SqliteInsertCommand.h"
#include "SqliteEnvelopeIndex.h"
#include "SqliteStmtReset.h"

#include "Fdo/FdoCaught.h"

#include <limits>

namespace sqlite_provider {

namespace {

// Unbinds the parameters bound in place when the write of a row ends, however it ends.
class InPlaceRelease {
public:
    InPlaceRelease(Stmt& stmt, const std::vector<size_t>& params, std::vector<bool>& bound)
        : m_stmt(stmt), m_params(params), m_bound(bound) {}
    ~InPlaceRelease() {
        for (size_t i : m_params) {
            m_stmt.BindNull(static_cast<int>(i) + 1);
            m_bound[i] = false;
        }
    }
    InPlaceRelease(const InPlaceRelease&) = delete;
    InPlaceRelease& operator=(const InPlaceRelease&) = delete;

private:
    Stmt& m_stmt;
    const std::vector<size_t>& m_params;
    std::vector<bool>& m_bound;
};

// Rows of a column noted one by one in a transaction before its note trigger is paused: a
// pause changes the schema twice, worth it for a batch only.
constexpr size_t kPauseAfterRows = 256;

} // namespace

FdoIFeatureReader* InsertCommand::Execute() {
    std::shared_ptr<Db> db = WritableDatabase(m_connection);
    std::shared_ptr<const ClassInfo> info = Class();
    CheckWritable(*info);
    auto values = CollectValues(*info, m_values);
    return Write(db, info, values);
}

void InsertCommand::SetPropertyNames(FdoString* const* names, FdoInt32 count) {
    m_row.Name(names, count);
    m_row.Map(Class());
}

FdoIFeatureReader* InsertCommand::ExecuteRow() {
    // Every position is null again for the next row, however this one ends.
    struct Clear {
        DirectRow& row;
        ~Clear() { row.Clear(); }
    } clear{m_row};
    std::shared_ptr<Db> db = WritableDatabase(m_connection);
    const std::shared_ptr<const ClassInfo>& info = m_row.RowClass(*m_connection, m_class.Get());
    CheckWritable(*info);
    if (info != m_row.MappedClass())
        m_row.Map(info);
    for (size_t i = 0; i < m_row.Values().size(); ++i)
        m_row.Finish(*info, i);
    return Write(db, info, m_row.Values());
}

InsertCommand::~InsertCommand() {
    m_stmt = Stmt();
    m_hold.Detach();
}

FdoIFeatureReader* InsertCommand::Write(const std::shared_ptr<Db>& db,
                                        const std::shared_ptr<const ClassInfo>& info,
                                        std::vector<std::pair<int, WriteValue>>& values) {
    m_hold.Attach(db);
    db->BeginImplicit();
    // Rows of one writer name the same columns each time: compared in place.
    bool sameColumns = m_columns.size() == values.size();
    for (size_t i = 0; sameColumns && i < values.size(); ++i)
        sameColumns = m_columns[i] == values[i].first;
    if (info != m_info || !sameColumns || m_db != db) {
        std::vector<int> columns;
        columns.reserve(values.size());
        for (const auto& v : values)
            columns.push_back(v.first);
        // The statement for this class and these columns, kept for the next rows.
        std::string sql = "INSERT INTO " + Quote(info->name);
        if (values.empty()) {
            sql += " DEFAULT VALUES";
        } else {
            std::string cols, marks;
            for (size_t i = 0; i < values.size(); ++i) {
                cols += (i ? ", " : "") +
                        Quote(info->columns[static_cast<size_t>(values[i].first)].name);
                marks += i ? ", ?" : "?";
            }
            sql += " (" + cols + ") VALUES (" + marks + ")";
        }
        m_stmt = Stmt(db->handle(), sql);
        m_bound.assign(values.size(), false);
        m_info = info;
        m_table = ToUtf8(info->name);
        m_indexesItself = IndexesItself(*info);
        m_columns = std::move(columns);
        m_db = db;
        m_identity = nullptr;
    }
    // A row of another table than that of the paused triggers of a caller's comes after
    // they are back.
    if (db->Watching())
        db->Writing(m_table, true);
    if (db->InUser()) {
        PauseNotes(*db, *info, values);
        PauseDeclared(*db, *info, m_table);
    }
    if (db->Watching())
        ResumeBeforeOwnId(*db, *info, m_table, values);
    sqlite3_int64 rowid = 0;
    auto write = [&](bool bestEffortIndex) {
        // The statement keeps its values from row to row: a null value is an explicit
        // NULL of the statement, bound again only where the row before bound a value
        // (most columns of an import are null in every row).
        // Text and blobs are bound where the row holds them, without a copy per value; they
        // are unbound once the row is written (or refused), so that the statement never
        // keeps a pointer into a row that is gone.
        m_inPlace.clear();
        for (size_t i = 0; i < values.size(); ++i) {
            const Cell& bind = values[i].second.bind;
            const bool value = bind.kind != Cell::Null;
            const int param = static_cast<int>(i) + 1;
            if (bind.kind == Cell::Text) {
                m_stmt.BindTextInPlace(param, bind.bytes);
                m_inPlace.push_back(i);
            } else if (bind.kind == Cell::Blob) {
                m_stmt.BindBlobInPlace(param, bind.bytes.data(),
                                       static_cast<int>(bind.bytes.size()));
                m_inPlace.push_back(i);
            } else if (value) {
                BindOne(m_stmt, param, bind);
            } else if (m_bound[i]) {
                m_stmt.BindNull(param);
            }
            m_bound[i] = value;
        }
        {
            // Destroyed after the rewind below: a statement is unbound only once reset.
            const InPlaceRelease release(m_stmt, m_inPlace, m_bound);
            const StmtReset rewind(m_stmt.get(), StmtReset::Bindings::Keep);
            m_stmt.Step();
        }
        rowid = sqlite3_last_insert_rowid(db->handle());
        if (db->BelowAnyPause(rowid))
            NoteBelowPause(*db, *info, rowid);
        for (auto& v : values) {
            const ColumnInfo& col = info->columns[static_cast<size_t>(v.first)];
            if (!col.geometry)
                continue;
            if (col.tracked && db->InUser() && v.second.bind.kind != Cell::Null) {
                DeferIndexing(db, info, static_cast<size_t>(v.first));
                continue;
            }
            try {
                IndexGeometry(*db, *info, col, rowid, &v.second, false);
            } catch (FdoException* e) {
                if (!bestEffortIndex)
                    throw;
                const FdoCaught caught(e); // the row waits in the stale table for its envelope
            }
        }
    };
    if (m_indexesItself)
        write(true);
    else
        InTransaction(*db, [&] { write(false); });
    return new FeatureReader(IdentityOf(*db, *info, rowid, values),
                             ReaderColumns(*info, info->identity), IdentityClass(*info),
                             ValueTyping::Dynamic);
}

sqlite3_int64 InsertCommand::LastRowId(Db& db, const ClassInfo& info) {
    Stmt last(db.handle(), "SELECT max(" + info.rowid + ") FROM " + Quote(info.name));
    last.Step();
    return last.Int(0);
}

void InsertCommand::PauseNotes(Db& db, const ClassInfo& info,
                               const std::vector<std::pair<int, WriteValue>>& values) {
    for (const auto& v : values) {
        const ColumnInfo& col = info.columns[static_cast<size_t>(v.first)];
        if (!col.tracked || v.second.bind.kind == Cell::Null)
            continue;
        if (db.CountTriggered(col.rtree) != kPauseAfterRows)
            continue;
        const std::string trigger = col.rtree + "_insert";
        // The pause only saves time: a batch that cannot pause goes on with the trigger.
        try {
            db.PauseTrigger(
                trigger, EnvelopeInsertTriggerSql(info.name, col.name, info.rowid, col.rtree),
                LastRowId(db, info), NoteStaleRowsSql(info.name, col.name, info.rowid, ">"));
        } catch (FdoException* e) {
            const FdoCaught caught(e);
        }
    }
}

void InsertCommand::PauseDeclared(Db& db, const ClassInfo& info, const std::string& table) {
    if (db.CountInserted(table) != kPauseAfterRows)
        return;
    const std::vector<Db::DeclaredTrigger>* declared = db.Declared(table);
    if (!declared || info.identity.size() != 1 ||
        !info.columns[static_cast<size_t>(info.identity[0])].rowidAlias)
        return;
    try {
        const sqlite3_int64 last = LastRowId(db, info);
        // Past the highest row id SQLite picks new ids at random, below the mark too,
        // where no catch-up would find them.
        if (last == std::numeric_limits<sqlite3_int64>::max())
            return;
        for (const Db::DeclaredTrigger& trigger : *declared)
            db.PauseTrigger(trigger.name, trigger.sql, last, trigger.catchUp, &table);
    } catch (FdoException* e) {
        const FdoCaught caught(e); // the batch goes on with the triggers it still has
    }
}

void InsertCommand::ResumeBeforeOwnId(Db& db, const ClassInfo& info, const std::string& table,
                                      const std::vector<std::pair<int, WriteValue>>& values) {
    sqlite3_int64 last = 0;
    if (!db.DeclaredMark(table, last))
        return;
    for (const auto& v : values) {
        const Cell& id = v.second.bind;
        if (info.columns[static_cast<size_t>(v.first)].rowidAlias && id.kind != Cell::Null &&
            !(id.kind == Cell::Int && id.i > last &&
              id.i < std::numeric_limits<sqlite3_int64>::max())) {
            db.ResumeTriggers();
            return;
        }
    }
}

void InsertCommand::NoteBelowPause(Db& db, const ClassInfo& info, sqlite3_int64 rowid) {
    for (const ColumnInfo& col : info.columns) {
        sqlite3_int64 last = 0;
        if (!col.tracked || !db.Paused(col.rtree + "_insert", last) || rowid > last)
            continue;
        // A note that cannot be written leaves the row to the catch-up: the mark goes below
        // it (rows above it that are indexed already are indexed again, to the same box).
        try {
            Stmt& note = db.Cached(NoteStaleRowsSql(info.name, col.name, info.rowid, "="));
            note.BindInt(1, rowid);
            note.StepOnce();
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            db.LowerMark(col.rtree + "_insert", rowid - 1);
        }
    }
}

std::unique_ptr<RowSource>
InsertCommand::IdentityOf(Db& db, const ClassInfo& info, sqlite3_int64 rowid,
                          const std::vector<std::pair<int, WriteValue>>& values) {
    std::vector<Row> rows;
    if (info.identity.size() == 1 &&
        info.columns[static_cast<size_t>(info.identity[0])].rowidAlias) {
        // The reader shows the identity alone: a row of the whole class's width for each
        // written row would be made and dropped again for nothing.
        Row row(static_cast<size_t>(info.identity[0]) + 1);
        Cell& id = row[static_cast<size_t>(info.identity[0])];
        id.kind = Cell::Int;
        id.i = rowid;
        rows.push_back(std::move(row));
    } else if (info.rowid.empty()) {
        // No name to read the row back by: the identity is what was written.
        Row row(info.columns.size() + 1);
        for (const auto& v : values)
            row[static_cast<size_t>(v.first)] = v.second.bind;
        rows.push_back(std::move(row));
    } else {
        Row row(info.columns.size() + 1);
        Stmt& s = db.Cached("SELECT " + ColumnList(info) + " FROM " + Quote(info.name) + " WHERE " +
                            info.rowid + "=?");
        s.BindInt(1, rowid);
        const StmtReset reset(s.get());
        if (s.Step()) {
            for (int i = 0; i < sqlite3_column_count(s.get()); ++i)
                row[static_cast<size_t>(i)] = ReadCell(s.get(), i);
            rows.push_back(std::move(row));
        }
    }
    return std::make_unique<MemorySource>(std::move(rows));
}

FdoClassDefinition* InsertCommand::IdentityClass(const ClassInfo& info) {
    if (!m_identity)
        m_identity = MakeClassDefinition(info, &info.identity);
    return m_identity;
}

bool InsertCommand::IndexesItself(const ClassInfo& info) {
    for (const ColumnInfo& c : info.columns)
        if (c.geometry && !c.rtree.empty() && !c.tracked)
            return false;
    return true;
}

} // namespace sqlite_provider
