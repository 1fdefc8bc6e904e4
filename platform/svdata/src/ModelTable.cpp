/*
 * Reads and writes the rows of one model table through SQLite and keeps an R*Tree of envelopes in
 * step with the geometry column. The query methods build SQL in which column i of the result is
 * column i of the definition, then leave an open cursor that Next steps, filling one shared row
 * and testing it against the box and the filter. Starting a query ends the previous one, and a
 * fetched row is overwritten by the next fetch. Writes run between BeginWrite and CommitWrite,
 * which nest, so filtered updates and deletes form one batch.
 */
#include "ModelTable.h"

#include "svcore/Log.h"

#include "Fdo/FdoException.h"
#include "featuredb/Fgf.h"

#include <limits>

namespace orv {

// The registry id stays -1 for a table without geometry or without a registry row. Stale marks are
// keyed by that id, so for such a table they are neither read nor cleared.
ModelTable::ModelTable(const fdo::TableDef* def, sqlite3* db)
    : fdo::Table(def), m_db(db), m_row(def) {
    if (!def->HasGeom())
        return;
    sql::Statement st(m_db, "SELECT class_id FROM \"svdata_classes\" WHERE name = ?1");
    st.bind(1, std::wstring(def->Name()));
    if (st.ok() && st.step() == SQLITE_ROW)
        m_registryId = st.columnInt(0);
}

// Rebuilds the envelopes of rows marked stale, so that a box query can find them. On a read-only
// file the marks stay and the R*Tree is used as it is.
void ModelTable::RefreshStaleEnvelopes() {
    if (m_registryId < 0)
        return;
    // The ids are collected first and the statement is closed by the inner block, because
    // UpdateEnvelope deletes from the same table that this SELECT reads.
    std::vector<std::int64_t> ids;
    {
        sql::Statement st(m_db,
                          "SELECT id FROM " + sql::Quote(StaleTable) + " WHERE class_id = ?1");
        st.bind(1, m_registryId);
        while (st.ok() && st.step() == SQLITE_ROW)
            ids.push_back(st.columnInt(0));
    }
    if (ids.empty() || sqlite3_db_readonly(m_db, "main") == 1)
        return;
    BeginWrite();
    const int g = m_def->IndexOfGeom();
    for (std::int64_t id : ids) {
        sql::Statement read(m_db, "SELECT " + sql::Quote((*m_def)[g].Name()) + " FROM " +
                                      sql::Quote(m_def->Name()) + " WHERE rowid = ?1");
        read.bind(1, id);
        fdo::Value geometry;
        if (read.ok() && read.step() == SQLITE_ROW && !read.columnIsNull(0))
            geometry.Reset(sqlite3_column_blob(read.get(), 0), sqlite3_column_bytes(read.get(), 0),
                           true);
        // Called even when the row is gone or its geometry is null: UpdateEnvelope removes the old
        // envelope and the mark before it looks at the geometry, so the id does not come back on
        // the next refresh.
        UpdateEnvelope(id, geometry);
    }
    CommitWrite();
}

// Levels of BeginWrite still open are closed here, which commits their work if this table began
// the transaction.
ModelTable::~ModelTable() {
    EndQuery();
    while (m_writeDepth > 0)
        CommitWrite();
}

std::wstring ModelTable::RTreeName(const fdo::TableDef& def) {
    return L"rtree_" + std::wstring(def.Name()) + L"_" + def.Geom().Name();
}

// The columns come in definition order, which FillRow relies on to match them by index. The prefix
// means that every query using this list must give the table the alias t.
std::string ModelTable::SelectList() const {
    std::string list;
    for (int i = 0; i < m_def->ColumnCount(); ++i) {
        if (i)
            list += ", ";
        list += "t." + sql::Quote((*m_def)[i].Name());
    }
    return list;
}

// Binds by the value's own type code, not by the column's declared type. A code without a case is
// bound as NULL.
void ModelTable::BindValue(sql::Statement& st, int index, const fdo::Value& value, int column) {
    switch (value.Type()) {
    case 2: // bool
        st.bind(index, static_cast<std::int64_t>(value.AsBool() ? 1 : 0));
        break;
    case 3:
        st.bind(index, value.AsInt());
        break;
    case 4:
        st.bind(index, value.AsReal());
        break;
    case 5:
    case 13:
        st.bind(index, std::wstring(value.AsString()));
        break;
    case 6:
    case 14:
        st.bindBlob(index, value.AsBlob(), value.BlobLen());
        break;
    default:
        st.bindNull(index);
        break;
    }
    (void)column;
}

// Replaces the envelope of one row. It must run after the row itself is written, since the
// triggers mark the row as stale on that write and the mark is cleared here.
void ModelTable::UpdateEnvelope(std::int64_t id, const fdo::Value& geometry) {
    if (!m_def->HasGeom())
        return;
    const std::string rtree = sql::Quote(RTreeName(*m_def));
    sql::Statement del(m_db, "DELETE FROM " + rtree + " WHERE id = ?1");
    del.bind(1, id);
    del.step();
    if (m_registryId >= 0) {
        sql::Statement done(m_db, "DELETE FROM " + sql::Quote(StaleTable) +
                                      " WHERE class_id = ?1 AND id = ?2");
        done.bind(1, m_registryId);
        done.bind(2, id);
        done.step();
    }
    if (geometry.IsNull() || !geometry.IsValid() || geometry.BlobLen() <= 0)
        return;
    double box[4];
    fdo::FgfBoundingBox(geometry.AsBlob(), geometry.BlobLen(), box);
    // Written as a negated test so that a box with NaN in it is refused too, as is an inverted
    // one. Such a row has no envelope and box queries do not return it.
    if (!(box[0] <= box[2] && box[1] <= box[3]))
        return;
    sql::Statement ins(m_db, "INSERT INTO " + rtree +
                                 " (id, minx, maxx, miny, maxy) VALUES (?1, ?2, ?3, ?4, ?5)");
    // The box is ordered min x, min y, max x, max y, while the R*Tree takes its bounds in pairs
    // per axis, hence the indexes 0, 2, 1, 3.
    ins.bind(1, id);
    ins.bind(2, box[0]);
    ins.bind(3, box[2]);
    ins.bind(4, box[1]);
    ins.bind(5, box[3]);
    ins.step();
}

// Columns whose value is not valid are left out of the statement, so they get the table's
// defaults. With values in columns 1 and 3 only, the parameters are ?1 and ?2 and the columns list
// is {1, 3}.
bool ModelTable::Insert(const fdo::Row& row, std::int64_t* newId, bool autoId) {
    std::string names, params;
    std::vector<int> columns;
    for (int i = 0; i < m_def->ColumnCount(); ++i) {
        const fdo::Value& v = row.Get(i);
        if (!v.IsValid())
            continue;
        // Leaving the id out lets SQLite assign the rowid.
        if (i == m_def->IndexOfID() && (autoId || v.IsNull()))
            continue;
        if (!columns.empty()) {
            names += ", ";
            params += ", ";
        }
        columns.push_back(i);
        names += sql::Quote((*m_def)[i].Name());
        params += "?" + std::to_string(columns.size());
    }
    const std::string table = sql::Quote(m_def->Name());
    const std::string text =
        columns.empty() ? "INSERT INTO " + table + " DEFAULT VALUES"
                        : "INSERT INTO " + table + " (" + names + ") VALUES (" + params + ")";
    BeginWrite();
    sql::Statement st(m_db, text);
    for (size_t k = 0; k < columns.size(); ++k)
        BindValue(st, static_cast<int>(k + 1), row.Get(columns[k]), columns[k]);
    const bool ok = st.ok() && st.step() == SQLITE_DONE;
    if (ok) {
        // Read before UpdateEnvelope, whose own INSERT can change the connection's last rowid.
        const std::int64_t id = sqlite3_last_insert_rowid(m_db);
        if (m_def->HasGeom())
            UpdateEnvelope(id, row.Get(m_def->IndexOfGeom()));
        if (newId)
            *newId = id;
    }
    // Reached on failure as well, so that each BeginWrite is matched and the depth returns to its
    // earlier value.
    CommitWrite();
    return ok;
}

// Writes the valid columns of the row and leaves the others as they are; the id column is never
// changed. With nothing to set it returns false without touching the database.
bool ModelTable::Update(const fdo::Row& row, std::int64_t id) {
    std::string sets;
    std::vector<int> columns;
    for (int i = 0; i < m_def->ColumnCount(); ++i) {
        if (i == m_def->IndexOfID() || !row.Get(i).IsValid())
            continue;
        if (!columns.empty())
            sets += ", ";
        columns.push_back(i);
        sets += sql::Quote((*m_def)[i].Name()) + " = ?" + std::to_string(columns.size());
    }
    if (columns.empty())
        return false;
    BeginWrite();
    sql::Statement st(m_db, "UPDATE " + sql::Quote(m_def->Name()) + " SET " + sets +
                                " WHERE rowid = ?" + std::to_string(columns.size() + 1));
    for (size_t k = 0; k < columns.size(); ++k)
        BindValue(st, static_cast<int>(k + 1), row.Get(columns[k]), columns[k]);
    st.bind(static_cast<int>(columns.size() + 1), id);
    // An UPDATE that matches no row also ends in SQLITE_DONE, so the change count is what tells a
    // missing id from a success.
    const bool ok = st.ok() && st.step() == SQLITE_DONE && sqlite3_changes(m_db) > 0;
    if (ok && m_def->HasGeom() && row.Get(m_def->IndexOfGeom()).IsValid())
        UpdateEnvelope(id, row.Get(m_def->IndexOfGeom()));
    CommitWrite();
    return ok;
}

// Runs the filter over the whole table and closes the cursor before returning, so the callers do
// not modify the table while scanning it. Callers must check m_refused, because a filter that
// fails midway leaves a partial list.
std::vector<std::int64_t> ModelTable::MatchingIds(FdoFilter* filter) {
    std::vector<std::int64_t> ids;
    Query(filter, nullptr, true);
    while (const fdo::Row* r = Next())
        ids.push_back(r->ID());
    EndQuery();
    return ids;
}

std::int64_t ModelTable::Update(const fdo::Row& row, FdoFilter* filter) {
    const std::vector<std::int64_t> ids = MatchingIds(filter);
    // Checked before the first write: a refused filter changes no rows and gives -1, which differs
    // from 0 for no match.
    if (m_refused)
        return -1;
    std::int64_t count = 0;
    BeginWrite();
    for (std::int64_t id : ids)
        count += Update(row, id) ? 1 : 0;
    CommitWrite();
    return count;
}

bool ModelTable::Delete(std::int64_t id) {
    BeginWrite();
    sql::Statement st(m_db, "DELETE FROM " + sql::Quote(m_def->Name()) + " WHERE rowid = ?1");
    st.bind(1, id);
    const bool ok = st.ok() && st.step() == SQLITE_DONE && sqlite3_changes(m_db) > 0;
    if (ok && m_def->HasGeom()) {
        sql::Statement del(m_db, "DELETE FROM " + sql::Quote(RTreeName(*m_def)) + " WHERE id = ?1");
        del.bind(1, id);
        del.step();
    }
    CommitWrite();
    return ok;
}

std::int64_t ModelTable::Delete(FdoFilter* filter) {
    const std::vector<std::int64_t> ids = MatchingIds(filter);
    if (m_refused)
        return -1;
    std::int64_t count = 0;
    BeginWrite();
    for (std::int64_t id : ids)
        count += Delete(id) ? 1 : 0;
    CommitWrite();
    return count;
}

// Shared beginning of all queries. It clears the state of the previous query, so parameters and
// the box must be set after it returns. When the filter is refused there is no cursor, and Next
// returns null at once.
bool ModelTable::Start(const std::string& sqlText, FdoFilter* filter) {
    EndQuery();
    m_refused = false;
    if (filter) {
        try {
            m_eval = std::make_unique<fdo::ExprEval>(filter, m_def, nullptr);
        } catch (const std::exception& e) {
            ORV_LOG_ERROR("filter on " << m_def->Name() << " cannot be used: " << e.what());
            m_refused = true;
        } catch (FdoException* e) {
            ORV_LOG_ERROR("filter on " << m_def->Name()
                                       << " cannot be used: " << e->GetExceptionMessage());
            // FDO throws exceptions as reference-counted pointers, so the handler has to release
            // them.
            e->Release();
            m_refused = true;
        }
        if (m_refused)
            return false;
    }
    m_cursor = std::make_unique<sql::Statement>(m_db, sqlText);
    return m_cursor->ok();
}

void ModelTable::Query(FdoFilter* filter, const wchar_t* orderBy, bool ascending) {
    std::string order = "t.rowid";
    // Only a name found in the definition is used for sorting; a null, empty or unknown one falls
    // back to the rowid.
    if (orderBy && *orderBy && m_def->IndexOf(orderBy) >= 0)
        order = "t." + sql::Quote(orderBy);
    Start("SELECT " + SelectList() + " FROM " + sql::Quote(m_def->Name()) + " t ORDER BY " + order +
              (ascending ? " ASC" : " DESC"),
          filter);
}

const fdo::Row* ModelTable::Query(std::int64_t id) {
    if (!Start("SELECT " + SelectList() + " FROM " + sql::Quote(m_def->Name()) +
                   " t WHERE t.rowid = ?1",
               nullptr))
        return nullptr;
    m_cursor->bind(1, id);
    const fdo::Row* row = Next();
    if (!row)
        return nullptr;
    // Closes the cursor but keeps m_row, so the returned pointer holds until another fetch
    // overwrites it.
    m_cursor.reset();
    return row;
}

void ModelTable::Query(const double* box, FdoFilter* filter) {
    if (!box || !m_def->HasGeom()) {
        Query(filter, nullptr, true);
        return;
    }
    RefreshStaleEnvelopes();
    // The join drops rows that have no envelope. The bounds are inclusive: for a box from x 0 to x
    // 10, an envelope from x 10 to x 12 still matches, since its minx 10 <= 10.
    if (!Start("SELECT " + SelectList() + " FROM " + sql::Quote(m_def->Name()) + " t JOIN " +
                   sql::Quote(RTreeName(*m_def)) +
                   " r ON r.id = t.rowid WHERE r.maxx >= ?1 AND r.minx <= ?2 AND r.maxy >= ?3 AND "
                   "r.miny <= ?4 ORDER BY t.rowid",
               filter))
        return;
    // The R*Tree keeps 32-bit floats rounded outwards; the exact test follows per row.
    m_cursor->bind(1, box[0]);
    m_cursor->bind(2, box[2]);
    m_cursor->bind(3, box[1]);
    m_cursor->bind(4, box[3]);
    // Set after Start, which resets it through EndQuery.
    m_hasBox = true;
    for (int i = 0; i < 4; ++i)
        m_box[i] = box[i];
}

void ModelTable::Query() {
    Query(nullptr, nullptr, true);
}

// The upper end is excluded: 10 and 20 give the rows with ids 10 to 19, so adjoining ranges do not
// overlap.
void ModelTable::QueryRange(std::int64_t first, std::int64_t last) {
    if (!Start("SELECT " + SelectList() + " FROM " + sql::Quote(m_def->Name()) +
                   " t WHERE t.rowid >= ?1 AND t.rowid < ?2 ORDER BY t.rowid",
               nullptr))
        return;
    m_cursor->bind(1, first);
    m_cursor->bind(2, last);
}

// Leaves m_refused and m_row alone: callers read the refusal after the query has ended, and At
// still returns the last row filled.
void ModelTable::EndQuery() {
    m_cursor.reset();
    m_eval.reset();
    m_hasBox = false;
}

void ModelTable::BeginWrite() {
    // One implicit transaction around a batch of writes; a transaction that another
    // writer on this connection opened is left to it.
    if (m_writeDepth++ == 0) {
        m_ownTransaction = sqlite3_get_autocommit(m_db) != 0;
        if (m_ownTransaction)
            sql::Exec(m_db, "BEGIN IMMEDIATE");
    }
}

void ModelTable::CommitWrite() {
    if (m_writeDepth == 0)
        return;
    // Autocommit being on means that no transaction is open, for instance because SQLite rolled it
    // back after an error, and a COMMIT would then fail.
    if (--m_writeDepth == 0 && m_ownTransaction && !sqlite3_get_autocommit(m_db))
        sql::Exec(m_db, "COMMIT");
}

// Without a filter SQLite counts the rows itself; with one, each row is fetched and tested.
// Returns -1 when the count fails or the filter is refused.
std::int64_t ModelTable::GetRowCount(FdoFilter* filter, bool scan) {
    if (!filter) {
        sql::Statement st(m_db, "SELECT count(*) FROM " + sql::Quote(m_def->Name()));
        return st.step() == SQLITE_ROW ? st.columnInt(0) : -1;
    }
    (void)scan;
    std::int64_t count = 0;
    Query(filter, nullptr, true);
    while (Next())
        ++count;
    EndQuery();
    return m_refused ? -1 : count;
}

// The box starts inverted, so min greater than max tells the caller that no geometry was found.
// Envelopes {1, 2, 3, 4} and {0, 5, 2, 9} give {0, 2, 3, 9}.
void ModelTable::GetExtent(double* box, FdoFilter* filter) {
    box[0] = box[1] = std::numeric_limits<double>::max();
    box[2] = box[3] = -std::numeric_limits<double>::max();
    if (!m_def->HasGeom())
        return;
    const int g = m_def->IndexOfGeom();
    Query(filter, nullptr, true);
    while (const fdo::Row* r = Next()) {
        const fdo::Value& v = r->Get(g);
        if (v.IsNull() || v.BlobLen() <= 0)
            continue;
        double b[4];
        fdo::FgfBoundingBox(v.AsBlob(), v.BlobLen(), b);
        if (!(b[0] <= b[2]))
            continue;
        box[0] = std::min(box[0], b[0]);
        box[1] = std::min(box[1], b[1]);
        box[2] = std::max(box[2], b[2]);
        box[3] = std::max(box[3], b[3]);
    }
    EndQuery();
}

// Converts by the column's declared type, as SQLite lets a cell hold another storage type. NULL is
// handled first because the sqlite3_column functions would turn it into 0 or an empty value.
void ModelTable::FillRow() {
    sqlite3_stmt* st = m_cursor->get();
    for (int i = 0; i < m_def->ColumnCount(); ++i) {
        fdo::Value& v = m_row[i];
        const int type = sqlite3_column_type(st, i);
        if (type == SQLITE_NULL) {
            v.Reset();
            continue;
        }
        switch ((*m_def)[i].Type()) {
        case fdo::ColumnDef::Boolean:
            v.Reset(sqlite3_column_int64(st, i) != 0);
            break;
        case fdo::ColumnDef::Byte:
        case fdo::ColumnDef::Int16:
        case fdo::ColumnDef::Int32:
        case fdo::ColumnDef::Int64:
            v.Reset(static_cast<std::int64_t>(sqlite3_column_int64(st, i)));
            break;
        case fdo::ColumnDef::Double:
        case fdo::ColumnDef::Single:
        case fdo::ColumnDef::Decimal:
            v.Reset(sqlite3_column_double(st, i));
            break;
        case fdo::ColumnDef::BLOB:
        case fdo::ColumnDef::Geometry:
            v.Reset(sqlite3_column_blob(st, i), sqlite3_column_bytes(st, i), true);
            break;
        default: {
            const std::wstring text = m_cursor->columnText(i);
            v.Reset(text.c_str(), true);
            break;
        }
        }
    }
}

bool ModelTable::Accepts() {
    if (m_hasBox) {
        const fdo::Value& g = m_row.Get(m_def->IndexOfGeom());
        if (g.IsNull() || g.BlobLen() <= 0)
            return false;
        double b[4];
        fdo::FgfBoundingBox(g.AsBlob(), g.BlobLen(), b);
        // Compares in full doubles. An envelope ending at x 0.1 is stored as about 0.1000000015,
        // so a box starting at 0.100000001 passes the R*Tree but is turned down here.
        if (b[2] < m_box[0] || b[0] > m_box[2] || b[3] < m_box[1] || b[1] > m_box[3])
            return false;
    }
    if (!m_eval)
        return true;
    try {
        return m_eval->Eval(&m_row, nullptr);
    } catch (const std::exception& e) {
        ORV_LOG_ERROR("filter on " << m_def->Name() << " cannot be evaluated: " << e.what());
    } catch (FdoException* e) {
        ORV_LOG_ERROR("filter on " << m_def->Name()
                                   << " cannot be evaluated: " << e->GetExceptionMessage());
        e->Release();
    }
    // A filter that throws on one row ends the whole query: Next stops on this flag instead of
    // skipping the row.
    m_refused = true;
    return false;
}

// Returns the next accepted row, or null at the end, after a refusal or without a cursor. The
// pointer is to the same m_row each time, so a caller that needs two rows must copy the first.
const fdo::Row* ModelTable::Next() {
    if (!m_cursor)
        return nullptr;
    while (m_cursor->step() == SQLITE_ROW) {
        FillRow();
        if (Accepts())
            return &m_row;
        if (m_refused)
            break;
    }
    EndQuery();
    return nullptr;
}

const fdo::Row& ModelTable::At() {
    return m_row;
}

void ModelTable::FetchCurrentValue(fdo::Value& value, int column) const {
    value.CopyFrom(m_row.Get(column));
}

} // namespace orv
