#include "SqliteFilter.h"

#include "FilterParts.h"
#include "RowEvaluator.h"
#include "SqliteGeometry.h"

#include "Fdo/FdoBinaryExpression.h"
#include "Fdo/FdoCondition.h"
#include "Fdo/FdoGeometricCondition.h"
#include "Fdo/FdoUnaryExpression.h"

#include <cstring>

namespace sqlite_provider {

void ReadCell(sqlite3_stmt* stmt, int column, Cell& c) {
    c.i = 0;
    c.d = 0;
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        c.kind = Cell::Int;
        c.i = sqlite3_column_int64(stmt, column);
        c.bytes.clear();
        break;
    case SQLITE_FLOAT:
        c.kind = Cell::Real;
        c.d = sqlite3_column_double(stmt, column);
        c.bytes.clear();
        break;
    case SQLITE_TEXT: {
        c.kind = Cell::Text;
        const unsigned char* t = sqlite3_column_text(stmt, column);
        c.bytes.assign(reinterpret_cast<const char*>(t),
                       static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
        break;
    }
    case SQLITE_BLOB: {
        c.kind = Cell::Blob;
        const void* b = sqlite3_column_blob(stmt, column);
        int n = sqlite3_column_bytes(stmt, column);
        if (b && n > 0)
            c.bytes.assign(static_cast<const char*>(b), static_cast<size_t>(n));
        else
            c.bytes.clear();
        break;
    }
    default:
        c.kind = Cell::Null;
        c.bytes.clear();
    }
}

namespace {

// A value's bytes into a cell's buffer, which keeps its capacity from row to row (a plain
// resize and copy: assign's general path costs more than the copy of a short value).
void CopyBytes(const void* data, size_t size, std::string& out) {
    out.resize(size);
    if (size)
        std::memcpy(&out[0], data, size);
}

} // namespace

bool ReadValue(sqlite3_value* value, Cell& c, bool utf8File) {
    c.i = 0;
    c.d = 0;
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        c.kind = Cell::Int;
        c.i = sqlite3_value_int64(value);
        c.bytes.clear();
        return true;
    case SQLITE_FLOAT:
        c.kind = Cell::Real;
        c.d = sqlite3_value_double(value);
        c.bytes.clear();
        return true;
    case SQLITE_TEXT: {
        c.kind = Cell::Text;
        if (utf8File) {
            // The stored bytes are the UTF-8 text already: asked for as text, SQLite would
            // first copy them to add the terminator that the cell's own copy adds anyway.
            const void* t = sqlite3_value_blob(value);
            const int n = sqlite3_value_bytes(value);
            if (t && n > 0)
                CopyBytes(t, static_cast<size_t>(n), c.bytes);
            else if (n > 0)
                return false; // no memory for the text
            else
                c.bytes.clear();
            return true;
        }
        const unsigned char* t = sqlite3_value_text(value);
        if (!t)
            return false; // no memory for the text
        CopyBytes(t, static_cast<size_t>(sqlite3_value_bytes(value)), c.bytes);
        return true;
    }
    case SQLITE_BLOB: {
        c.kind = Cell::Blob;
        const void* b = sqlite3_value_blob(value);
        const int n = sqlite3_value_bytes(value);
        if (b && n > 0)
            CopyBytes(b, static_cast<size_t>(n), c.bytes);
        else if (n > 0)
            return false;
        else
            c.bytes.clear();
        return true;
    }
    default:
        c.kind = Cell::Null;
        c.bytes.clear();
        return true;
    }
}

Cell ReadCell(sqlite3_stmt* stmt, int column) {
    Cell c;
    ReadCell(stmt, column, c);
    return c;
}

void BindOne(Stmt& stmt, int i, const Cell& b) {
    switch (b.kind) {
    case Cell::Int:
        stmt.BindInt(i, b.i);
        break;
    case Cell::Real:
        stmt.BindDouble(i, b.d);
        break;
    case Cell::Text:
        stmt.BindText(i, b.bytes);
        break;
    case Cell::Blob:
        stmt.BindBlob(i, b.bytes.data(), static_cast<int>(b.bytes.size()));
        break;
    case Cell::Date:
        stmt.BindText(i, DateTimeToText(b.dt));
        break;
    default:
        stmt.BindNull(i);
    }
}

void BindAll(Stmt& stmt, const std::vector<Cell>& binds, int first) {
    int i = first;
    for (const Cell& b : binds)
        BindOne(stmt, i++, b);
}

bool DataValueToBind(FdoExpression* value, Cell& bind) {
    if (!provider_support::DataValueToCell(value, bind))
        return false;
    if (bind.kind == Cell::Date) {
        bind.kind = Cell::Text;
        bind.bytes = DateTimeToText(bind.dt);
    }
    return true;
}

namespace {

// --- SQL translation --------------------------------------------------------

class SqlWriter final : public provider_support::FilterWriter {
public:
    SqlWriter(const ClassInfo& info, std::vector<Cell>& binds) : m_info(info), m_binds(binds) {}

private:
    bool Condition(FdoFilter* f, std::string& out) override {
        if (auto* c = dynamic_cast<FdoComparisonCondition*>(f)) {
            FdoPtr<FdoExpression> l = c->GetLeftExpression(), r = c->GetRightExpression();
            std::string ls, rs;
            if (!l || !r || !Expr(l, ls) || !Expr(r, rs))
                return false;
            static const char* const ops[] = {
                " = ", " <> ", " > ", " >= ", " < ", " <= ", " LIKE "};
            int op = c->GetOperation();
            if (op < 0 || op > 6)
                return false;
            out = "(" + ls + ops[op] + rs + ")";
            return true;
        }
        if (auto* in = dynamic_cast<FdoInCondition*>(f)) {
            FdoPtr<FdoIdentifier> p = in->GetPropertyName();
            FdoPtr<FdoValueExpressionCollection> values = in->GetValues();
            std::string ps;
            if (!p || !Expr(p, ps))
                return false;
            if (values->GetCount() == 0) {
                out = "(0)";
                return true;
            }
            std::string list;
            for (FdoInt32 i = 0; i < values->GetCount(); ++i) {
                FdoPtr<FdoValueExpression> v = values->GetItem(i);
                Cell b;
                if (!DataValueToBind(v, b))
                    return false;
                m_binds.push_back(b);
                list += i ? ", ?" : "?";
            }
            out = "(" + ps + " IN (" + list + "))";
            return true;
        }
        if (auto* n = dynamic_cast<FdoNullCondition*>(f)) {
            FdoPtr<FdoIdentifier> p = n->GetPropertyName();
            int col = p ? ColumnOf(m_info, p.Get()) : -1;
            if (col < 0)
                return false;
            out = "(" + Quote(m_info.columns[static_cast<size_t>(col)].name) + " IS NULL)";
            return true;
        }
        return false; // spatial and distance conditions
    }

    bool Expr(FdoExpression* e, std::string& out) {
        if (dynamic_cast<FdoComputedIdentifier*>(e))
            return false;
        if (auto* id = dynamic_cast<FdoIdentifier*>(e)) {
            int col = ColumnOf(m_info, id);
            if (m_info.columns[static_cast<size_t>(col)].geometry)
                return false;
            out = Quote(m_info.columns[static_cast<size_t>(col)].name);
            return true;
        }
        if (auto* b = dynamic_cast<FdoBinaryExpression*>(e)) {
            FdoPtr<FdoExpression> l = b->GetLeftExpression(), r = b->GetRightExpression();
            std::string ls, rs;
            if (!l || !r || !Expr(l, ls) || !Expr(r, rs))
                return false;
            switch (b->GetOperation()) {
            case FdoBinaryOperations_Add:
                out = "(" + ls + " + " + rs + ")";
                return true;
            case FdoBinaryOperations_Subtract:
                out = "(" + ls + " - " + rs + ")";
                return true;
            case FdoBinaryOperations_Multiply:
                out = "(" + ls + " * " + rs + ")";
                return true;
            case FdoBinaryOperations_Divide:
                // Division is real division, as in the in-memory evaluation.
                out = "(CAST(" + ls + " AS REAL) / " + rs + ")";
                return true;
            }
            return false;
        }
        if (auto* u = dynamic_cast<FdoUnaryExpression*>(e)) {
            FdoPtr<FdoExpression> x = u->GetExpression();
            std::string xs;
            if (!x || !Expr(x, xs))
                return false;
            out = "(-" + xs + ")";
            return true;
        }
        Cell b;
        if (DataValueToBind(e, b)) {
            m_binds.push_back(b);
            out = "?";
            return true;
        }
        return false; // functions, parameters, geometry values
    }

    const ClassInfo& m_info;
    std::vector<Cell>& m_binds;
};

Cell RealBind(double d) {
    Cell b;
    b.kind = Cell::Real;
    b.d = d;
    return b;
}

Cell TextBind(const std::wstring& text) {
    Cell b;
    b.kind = Cell::Text;
    b.bytes = ToUtf8(text);
    return b;
}

} // namespace

Selection BuildSelection(const ClassInfo& info, FdoFilter* filter) {
    Selection sel;
    if (!filter)
        return sel;
    std::vector<std::string> sqlParts;
    for (FdoPtr<FdoFilter>& part : provider_support::Conjuncts(filter)) {
        std::vector<Cell> binds;
        std::string sql;
        SqlWriter writer(info, binds);
        if (writer.Filter(part, sql)) {
            sqlParts.push_back(sql);
            sel.conditionBinds.insert(sel.conditionBinds.end(), binds.begin(), binds.end());
            continue;
        }
        sel.residual.push_back(part);
        // The R*Tree narrows a spatial condition to the features whose
        // envelopes meet the geometry's; the exact test runs on those rows.
        provider_support::EnvelopeSearch search;
        if (!provider_support::AsEnvelopeSearch(part, search))
            continue;
        const int column = ColumnOf(info, search.property.Get());
        const ColumnInfo& col = info.columns[static_cast<size_t>(column)];
        if (!col.geometry || col.rtree.empty() || info.rowid.empty())
            continue;
        double minx, miny, maxx, maxy;
        if (!search.Extent(minx, miny, maxx, maxy)) {
            sqlParts.push_back("(0)");
            continue;
        }
        auto* spatial = dynamic_cast<FdoSpatialCondition*>(part.p);
        if (spatial && spatial->GetOperation() == FdoSpatialOperations_EnvelopeIntersects) {
            sel.envelopes.resize(sel.residual.size());
            Selection::EnvelopeTest& test = sel.envelopes.back();
            test.column = column;
            test.minx = minx;
            test.miny = miny;
            test.maxx = maxx;
            test.maxy = maxy;
        }
        Selection::Prefilter prefilter;
        prefilter.ids = "SELECT id FROM " + Quote(col.rtree) +
                        " WHERE maxx >= ? AND minx <= ? AND maxy >= ? AND miny <= ?";
        // Each part on its own, the ids handed to the function as a condition it never meets:
        // SQLite passes them straight from the index to the list, without a result row (a
        // union read as a subquery would pass each id through a coroutine first).
        const std::string collect = std::string(" AND ") + kCollectFunction + "(id)";
        prefilter.collect = "SELECT 0 FROM " + Quote(col.rtree) +
                            " WHERE maxx >= ? AND minx <= ? AND maxy >= ? AND miny <= ?" + collect;
        for (double d : {minx, maxx, miny, maxy})
            prefilter.binds.push_back(RealBind(d));
        if (col.tracked) {
            // Rows whose envelope is not indexed yet are candidates too: one list of ids, so
            // that SQLite looks the rows up by id (two lists joined by OR cost a rowid set
            // and a sort of the result, several times slower).
            prefilter.ids += " UNION ALL SELECT id FROM " + std::string(kStaleTable) +
                             " WHERE table_name = ? AND column_name = ?";
            prefilter.collect += " UNION ALL SELECT 0 FROM " + std::string(kStaleTable) +
                                 " WHERE table_name = ? AND column_name = ?" + collect;
            prefilter.binds.push_back(TextBind(info.name));
            prefilter.binds.push_back(TextBind(col.name));
        }
        sel.prefilters.push_back(std::move(prefilter));
        sel.indexed.push_back(column);
    }
    for (size_t i = 0; i < sqlParts.size(); ++i)
        sel.conditions += (i ? " AND " : "") + sqlParts[i];
    sel.where = sel.conditions;
    sel.binds = sel.conditionBinds;
    for (const Selection::Prefilter& prefilter : sel.prefilters) {
        sel.where +=
            (sel.where.empty() ? "(" : " AND (") + info.rowid + " IN (" + prefilter.ids + "))";
        sel.binds.insert(sel.binds.end(), prefilter.binds.begin(), prefilter.binds.end());
    }
    if (!sel.envelopes.empty()) {
        sel.envelopes.resize(sel.residual.size());
        for (const FdoPtr<FdoFilter>& part : sel.residual)
            sel.singles.push_back({part});
    }
    return sel;
}

bool MeetsResidual(const ClassInfo& info, const Selection& selection, const Row& row) {
    if (selection.envelopes.empty())
        return provider_support::RowMeetsAll(selection.residual, info, row,
                                             provider_support::DateLiterals::AsText);
    // In order, as the evaluator takes them: the first condition not met decides.
    for (size_t i = 0; i < selection.residual.size(); ++i) {
        const Selection::EnvelopeTest& test = selection.envelopes[i];
        if (test.column >= 0) {
            const Cell& cell = row[static_cast<size_t>(test.column)];
            if (cell.kind != Cell::Blob || cell.bytes.empty())
                return false;
            double box[4];
            const FgfEnvelope envelope = LinearFgfEnvelope(
                reinterpret_cast<const unsigned char*>(cell.bytes.data()), cell.bytes.size(), box);
            if (envelope == FgfEnvelope::Empty)
                return false;
            if (envelope == FgfEnvelope::Box) {
                if (!(box[0] <= test.maxx && test.minx <= box[2] && box[1] <= test.maxy &&
                      test.miny <= box[3]))
                    return false;
                continue;
            }
            // Curves, or bytes that are no FGF: as the geometry classes say.
        }
        if (!provider_support::RowMeetsAll(selection.singles[i], info, row,
                                           provider_support::DateLiterals::AsText))
            return false;
    }
    return true;
}

} // namespace sqlite_provider
