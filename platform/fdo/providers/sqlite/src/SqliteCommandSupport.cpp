#include "SqliteCommandSupport.h"
#include "SqliteEnvelopeIndex.h"
#include "SqliteReaders.h"
#include "SqliteStmtReset.h"

#include "Fdo/FdoCondition.h"
#include "Fdo/FdoIdentifier.h"

namespace sqlite_provider {

std::string ColumnList(const ClassInfo& info, const std::vector<bool>* read) {
    std::string cols;
    for (size_t i = 0; i < info.columns.size(); ++i) {
        const std::string name = Quote(info.columns[i].name);
        cols += (!read || (*read)[i] || name == info.rowid ? name : std::string("NULL")) + ", ";
    }
    // The row id last (NULL for a table without a name for it).
    return cols + (info.rowid.empty() ? std::string("NULL") : info.rowid);
}

std::string SelectSql(const ClassInfo& info, const Selection& sel, const std::vector<bool>* read) {
    std::string sql = "SELECT " + ColumnList(info, read) + " FROM " + Quote(info.name);
    if (!sel.where.empty())
        sql += " WHERE " + sel.where;
    return sql;
}

// Before a command reads rows of a class: the catch-up of a paused trigger of a caller's that
// reads or writes its table runs first.
void BeforeReading(Db& db, const ClassInfo& info) {
    if (!db.Watching())
        return;
    // A view may select from any table, the paused ones' included.
    if (!info.readOnly.empty())
        db.ResumeTriggers();
    else
        db.Reading(ToUtf8(info.name));
}

// Before a command changes rows of a class: the triggers the change fires see every paused
// trigger's work done.
void BeforeChanging(Db& db, const ClassInfo& info) {
    if (db.Watching())
        db.Writing(ToUtf8(info.name), false);
}

// The row id of a class that a command changes rows by; throws when it has no name for it.
const std::string& ChangeableRowId(const ClassInfo& info) {
    if (info.rowid.empty())
        ThrowCommand(L"Class '" + info.name +
                     L"' has no row id this provider can name (its properties take the names "
                     L"rowid, oid and _rowid_, or its table has none): its features cannot be "
                     L"changed or deleted.");
    return info.rowid;
}

// Row ids of the features a filter selects.
std::vector<sqlite3_int64> MatchingRows(const std::shared_ptr<Db>& db,
                                        const std::shared_ptr<const ClassInfo>& info,
                                        FdoFilter* filter) {
    const std::string& rowid = ChangeableRowId(*info);
    Selection sel = BuildSelection(*info, filter);
    RefreshEnvelopes(*db, *info, sel);
    std::vector<sqlite3_int64> ids;
    if (sel.residual.empty()) {
        // SQL decides alone: the row ids are all that is read.
        Stmt& s = db->Cached("SELECT " + rowid + " FROM " + Quote(info->name) +
                             (sel.where.empty() ? std::string() : " WHERE " + sel.where));
        BindAll(s, sel.binds);
        const StmtReset reset(s.get());
        while (s.Step())
            ids.push_back(s.Int(0));
        return ids;
    }
    StmtSource source(db, info, sel, SelectSql(*info, sel));
    Row row;
    while (source.Next(row))
        ids.push_back(row.back().i);
    return ids;
}

// The row a filter "identity = integer" names, when the identity is the table's row id.
bool RowOfIdFilter(const ClassInfo& info, FdoFilter* filter, sqlite3_int64& id) {
    auto* condition = dynamic_cast<FdoComparisonCondition*>(filter);
    if (!condition || condition->GetOperation() != FdoComparisonOperations_EqualTo ||
        info.rowid.empty())
        return false;
    FdoPtr<FdoExpression> left = condition->GetLeftExpression();
    FdoPtr<FdoExpression> right = condition->GetRightExpression();
    auto* name = dynamic_cast<FdoIdentifier*>(left.Get());
    if (!name || dynamic_cast<FdoComputedIdentifier*>(name) || !right)
        return false;
    const int column = ColumnOf(info, name);
    const ColumnInfo& col = info.columns[static_cast<size_t>(column)];
    if (!col.rowidAlias || Quote(col.name) != info.rowid)
        return false;
    Cell value;
    if (!provider_support::DataValueToCell(right, value) || value.kind != Cell::Int)
        return false;
    id = value.i;
    return true;
}

// The database of a command that writes; throws when the file is read-only.
std::shared_ptr<Db> WritableDatabase(Connection* c) {
    std::shared_ptr<Db> db = c->Database();
    if (db->ReadOnly())
        ThrowCommand(L"The file is read-only.");
    return db;
}

// Throws when no feature of the class can be written.
void CheckWritable(const ClassInfo& info) {
    if (!info.readOnly.empty())
        ThrowCommand(info.readOnly);
}

} // namespace sqlite_provider
