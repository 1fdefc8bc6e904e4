#include "SqliteReaders.h"

#include "Fdo/FdoCaught.h"

namespace sqlite_provider {

StmtSource::StmtSource(std::shared_ptr<Db> db, std::shared_ptr<const ClassInfo> info,
                       Selection selection, const std::string& sql)
    : m_db(std::move(db)), m_info(std::move(info)), m_selection(std::move(selection)), m_sql(sql),
      m_stmt(m_db->TakeStatement(m_sql)) {
    if (m_selection.candidates) {
        BindCandidates(m_stmt.get(), 1, m_selection.candidates.get());
        BindAll(m_stmt, m_selection.binds, 2);
    } else {
        BindAll(m_stmt, m_selection.binds);
    }
    for (size_t i = 0; i < m_info->columns.size(); ++i) {
        if (!m_info->rowid.empty() && Quote(m_info->columns[i].name) == m_info->rowid)
            m_rowidColumn = static_cast<int>(i);
        if (m_info->columns[i].geometry)
            m_geometryColumns.push_back(i);
    }
    m_mutex = sqlite3_db_mutex(sqlite3_db_handle(m_stmt.get()));
    m_utf8 = m_db->Utf8Text();
    m_db->AddReader(this);
}

StmtSource::~StmtSource() {
    m_db->GiveBack(m_sql, std::move(m_stmt));
    m_db->RemoveReader(this);
}

namespace {

// Holds an SQLite mutex (none: nothing to hold) for a scope.
class MutexHold {
public:
    explicit MutexHold(sqlite3_mutex* mutex) : m_mutex(mutex) { sqlite3_mutex_enter(m_mutex); }
    ~MutexHold() { sqlite3_mutex_leave(m_mutex); }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;

private:
    sqlite3_mutex* m_mutex;
};

} // namespace

bool StmtSource::Step(Row& row) {
    for (;;) {
        {
            // One hold of the connection's lock for the step and its row: the step and every
            // column read below take it again, which costs much less while this thread holds it.
            const MutexHold hold(m_mutex);
            if (!m_stmt.Step())
                return false;
            ReadRow(row);
        }
        for (size_t i : m_geometryColumns)
            if (i < row.size() && row[i].kind != Cell::Null)
                ToFgf(i, row);
        if (m_selection.residual.empty() || MeetsResidual(*m_info, m_selection, row))
            return true;
    }
}

void StmtSource::ReadRow(Row& row) {
    // Every class column in class order, then whatever the statement adds (the rowid).
    sqlite3_stmt* stmt = m_stmt.get();
    row.resize(static_cast<size_t>(sqlite3_column_count(stmt)));
    const bool copyRowid = m_rowidColumn >= 0 && row.size() == m_info->columns.size() + 1;
    const size_t read = copyRowid ? row.size() - 1 : row.size();
    const std::vector<bool>& columns = m_selection.read;
    for (size_t i = 0; i < read; ++i) {
        // A column the statement selects as NULL is not asked for: every call into SQLite
        // takes the connection's lock again.
        if (i < columns.size() && !columns[i]) {
            row[i].kind = Cell::Null;
            row[i].i = 0;
            row[i].d = 0;
            row[i].bytes.clear();
            continue;
        }
        if (!ReadValue(sqlite3_column_value(stmt, static_cast<int>(i)), row[i], m_utf8))
            ThrowCommand(L"Out of memory reading a row of class '" + m_info->name + L"'.");
    }
    if (copyRowid) {
        const Cell& id = row[static_cast<size_t>(m_rowidColumn)];
        Cell& out = row.back();
        if (id.kind == Cell::Int) {
            // The usual case, an integer: no copy of the other fields.
            out.kind = Cell::Int;
            out.i = id.i;
            out.d = 0;
            out.bytes.clear();
        } else {
            out = id;
        }
    }
}

void StmtSource::ToFgf(size_t column, Row& row) const {
    const ColumnInfo& col = m_info->columns[column];
    Cell& cell = row[column];
    if (cell.kind == Cell::Blob && col.format == GeometryFormat::Fgf && IsWholeFgfPoint(cell.bytes))
        return;
    // Other programs may store geometry bytes as text (the sqlite3 tool's "||" of two blobs
    // gives text): the bytes are the geometry all the same.
    const bool bytes = cell.kind == Cell::Blob || cell.kind == Cell::Text;
    if (bytes && StoredToFgf(col.format, cell.bytes)) {
        cell.kind = Cell::Blob;
        return;
    }
    // Handed on, bytes of another kind would be taken for what the column declares.
    const Cell& id = row.back();
    std::wstring feature =
        id.kind == Cell::Int ? L"feature " + std::to_wstring(id.i) : L"a feature";
    ThrowCommand(L"The geometry of " + feature + L" of class '" + m_info->name +
                 L"' is not in the format " + FormatText(col.format) + L" that property '" +
                 col.name + L"' declares; it is not read.");
}

bool StmtSource::Next(Row& row) {
    if (m_spooled) {
        if (!m_buffer.empty()) {
            row = std::move(m_buffer.front());
            m_buffer.pop_front();
            return true;
        }
        if (!m_spoolError.empty()) {
            std::wstring error;
            error.swap(m_spoolError);
            ThrowCommand(error);
        }
        return false;
    }
    if (m_done)
        return false;
    if (Step(row))
        return true;
    Close();
    return false;
}

void StmtSource::Spool() {
    if (!m_done && !m_spooled) {
        try {
            Row row;
            while (Step(row))
                m_buffer.push_back(row);
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            m_spoolError = e->GetExceptionMessage();
        }
    }
    m_spooled = true;
    m_done = true;
    m_db->GiveBack(m_sql, std::move(m_stmt));
    m_db->RemoveReader(this);
}

void StmtSource::Close() {
    m_done = true;
    m_spooled = false;
    m_buffer.clear();
    // Reset when given back: the read ends, so that the file's snapshot is let go.
    m_db->GiveBack(m_sql, std::move(m_stmt));
    m_db->RemoveReader(this);
}

} // namespace sqlite_provider
