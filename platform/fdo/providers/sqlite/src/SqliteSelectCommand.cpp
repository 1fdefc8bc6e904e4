#include "SqliteSelectCommand.h"
#include "SqliteCommandSupport.h"
#include "SqliteEnvelopeIndex.h"
#include "SqliteReaders.h"
#include "SqliteStmtReset.h"

#include <cwctype>

namespace sqlite_provider {

namespace {

bool SameNameAnyCase(const std::wstring& a, const char* b) {
    const std::wstring w = FromUtf8(std::string(b));
    if (a.size() != w.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(w[i])))
            return false;
    return true;
}

// Whether a select reads its rows through the candidate-id function: one R*Tree prefilter,
// and no name of the class's that the function's names would hide or make ambiguous.
bool ReadsThroughCandidates(const Db& db, const ClassInfo& info, const Selection& sel) {
    if (!db.HasCandidates() || sel.prefilters.size() != 1 || info.rowid.empty())
        return false;
    if (SameNameAnyCase(info.name, kCandidatesFunction))
        return false;
    for (const ColumnInfo& c : info.columns)
        if (SameNameAnyCase(c.name, kCandidateIdColumn) ||
            SameNameAnyCase(c.name, kCandidateQueryColumn) ||
            SameNameAnyCase(c.name, kCandidatesFunction))
            return false;
    return true;
}

// The select of such a command: every class column (`read` as for ColumnList), then the row
// id, of the rows whose ids the prefilter gives and that meet the SQL conditions. Sets the
// selection's candidate query and leaves the conditions' values as its binds. Unless `ordered`
// is false, the rows come in id order without a sort: the function gives its ids in that
// order, and CROSS JOIN keeps it as the outer loop.
std::string CandidateSql(Db& db, const ClassInfo& info, Selection& sel, bool ordered,
                         const std::vector<bool>* read) {
    const std::string table = Quote(info.name);
    const std::string alias = kCandidatesFunction;
    std::string sql = "SELECT ";
    for (size_t i = 0; i < info.columns.size(); ++i) {
        const std::string name = Quote(info.columns[i].name);
        sql += (!read || (*read)[i] || name == info.rowid ? name : std::string("NULL")) + ", ";
    }
    sql += table + "." + info.rowid + " FROM " + kCandidatesFunction + "(?) AS " + alias +
           " CROSS JOIN " + table + " WHERE " + table + "." + info.rowid + " = " + alias + "." +
           kCandidateIdColumn;
    if (!sel.conditions.empty())
        sql += " AND " + sel.conditions;
    if (ordered)
        sql += " ORDER BY " + alias + "." + kCandidateIdColumn;
    auto query = std::make_shared<CandidateQuery>();
    Db* handle = &db;
    Selection::Prefilter prefilter = sel.prefilters.front();
    // The ids in one step of the statement rather than one per id: a step per id cost as much
    // as the search itself.
    query->gather = [handle, prefilter](std::vector<sqlite3_int64>& ids) {
        Stmt& s = handle->Cached(prefilter.collect);
        const StmtReset reset(s.get());
        const Collecting collecting(handle->CollectTarget(), ids);
        BindAll(s, prefilter.binds);
        while (s.Step()) {
            // no rows: the function's condition is never met
        }
    };
    sel.candidates = std::move(query);
    sel.binds = sel.conditionBinds;
    return sql;
}

} // namespace

FdoIFeatureReader* SelectCommand::Execute() {
    std::shared_ptr<Db> db = m_connection->Database();
    std::shared_ptr<const ClassInfo> info = Class();
    BeforeReading(*db, *info);
    std::vector<int> picked = PickedColumns(*info);
    Selection sel = BuildSelection(*info, m_filter);
    RefreshEnvelopes(*db, *info, sel);
    std::vector<std::pair<int, bool>> order = OrderColumns(*info);
    const bool candidates = ReadsThroughCandidates(*db, *info, sel);
    // Only the columns the reader shows are read (the others' cells stay null, and SQLite
    // never decodes them): a theme or a statistic over one property of a wide class reads
    // two values a row instead of every column. Residual conditions may name any column.
    if (sel.residual.empty() && picked.size() < info->columns.size()) {
        sel.read.assign(info->columns.size(), false);
        for (int c : picked)
            sel.read[static_cast<size_t>(c)] = true;
        for (size_t i = 0; i < info->columns.size(); ++i)
            if (Quote(info->columns[i].name) == info->rowid)
                sel.read[i] = true;
    }
    const std::vector<bool>* narrowed = sel.read.empty() ? nullptr : &sel.read;
    std::string sql = candidates ? CandidateSql(*db, *info, sel, order.empty(), narrowed)
                                 : SelectSql(*info, sel, narrowed);
    if (candidates && order.empty()) {
        // In id order already: the candidates come in it.
    } else if (!order.empty()) {
        sql += " ORDER BY ";
        for (size_t i = 0; i < order.size(); ++i)
            sql += (i ? ", " : "") +
                   Quote(info->columns[static_cast<size_t>(order[i].first)].name) +
                   (order[i].second ? " DESC" : " ASC");
        if (!info->rowid.empty())
            sql += ", " + Quote(info->name) + "." + info->rowid;
    } else if (!info->rowid.empty()) {
        // Without an ordering, features come in the order they were written.
        sql += " ORDER BY " + info->rowid;
    }
    std::vector<ReaderColumn> columns = ReaderColumns(*info, picked);
    auto source = std::make_unique<StmtSource>(db, info, std::move(sel), sql);
    // The class as this select saw it, made only for a caller that asks for it.
    auto makeClass = [info, picked] { return MakeClassDefinition(*info, &picked); };
    return new FeatureReader(std::move(source), std::move(columns), makeClass,
                             ValueTyping::Dynamic);
}

} // namespace sqlite_provider
