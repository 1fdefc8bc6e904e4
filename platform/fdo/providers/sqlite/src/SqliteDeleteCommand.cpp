#include "SqliteDeleteCommand.h"
#include "SqliteEnvelopeIndex.h"

namespace sqlite_provider {

FdoInt32 DeleteCommand::Execute() {
    std::shared_ptr<Db> db = WritableDatabase(m_connection);
    std::shared_ptr<const ClassInfo> info = Class();
    CheckWritable(*info);
    BeforeChanging(*db, *info);
    FdoInt32 deleted = 0;
    InTransaction(*db, [&] {
        if (DeleteInOneStatement(*db, *info, deleted))
            return;
        std::vector<sqlite3_int64> ids = MatchingRows(db, info, m_filter);
        // Kept prepared: preparing it compiles the table's triggers every time.
        Stmt& s = db->Cached("DELETE FROM " + Quote(info->name) + " WHERE " + info->rowid + "=?");
        for (sqlite3_int64 id : ids) {
            s.BindInt(1, id);
            s.StepOnce();
            deleted += sqlite3_changes(db->handle());
            // A tracked column's delete trigger drops the envelope and the note itself.
            for (const ColumnInfo& col : info->columns)
                if (col.geometry && !col.tracked)
                    IndexGeometry(*db, *info, col, id, nullptr);
        }
    });
    return deleted;
}

bool DeleteCommand::DeleteInOneStatement(Db& db, const ClassInfo& info, FdoInt32& deleted) {
    ChangeableRowId(info);
    for (const ColumnInfo& col : info.columns)
        if (col.geometry && !col.tracked)
            return false;
    Selection sel = BuildSelection(info, m_filter);
    if (!sel.residual.empty() || !sel.prefilters.empty() || sel.candidates || !sel.indexed.empty())
        return false;
    Stmt& s = db.Cached("DELETE FROM " + Quote(info.name) +
                        (sel.where.empty() ? std::string() : " WHERE " + sel.where));
    BindAll(s, sel.binds);
    s.StepOnce();
    deleted = sqlite3_changes(db.handle());
    return true;
}

} // namespace sqlite_provider
