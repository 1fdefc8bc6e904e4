// The commands of the provider. Writes go through the connection's implicit
// transaction: an insert or update command keeps it open while it lives, so
// that a batch of rows becomes visible to other connections all at once.
#include "SqliteCommands.h"
#include "SqliteGeometry.h"
#include "SqliteReaders.h"
#include "SqliteRtreeBulk.h"

#include "AggregateCalls.h"
#include "ProviderCommands.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoCondition.h"
#include "Fdo/FdoFunction.h"
#include "Fdo/FdoIDirectInsert.h"
#include "Fdo/FdoSpatialUtility.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <limits>
#include <string_view>
#include <unordered_set>

namespace sqlite_provider {

namespace {

template <class I> using Command = provider_support::Command<I, Connection>;
template <class I> using ClassCommand = provider_support::ClassCommand<I, Connection>;
template <class I> using FilterCommand = provider_support::FilterCommand<I, Connection>;
using provider_support::AggregateCall;
using provider_support::ReadAggregateCalls;
using provider_support::ValuesCommand;
using provider_support::ValueTyping;

std::string ColumnList(const ClassInfo& info) {
    std::string cols;
    for (const ColumnInfo& c : info.columns)
        cols += Quote(c.name) + ", ";
    // The row id last (NULL for a table without a name for it).
    return cols + (info.rowid.empty() ? std::string("NULL") : info.rowid);
}

// The number text starts with, as SQLite's arithmetic reads it: blanks skipped, the longest
// decimal prefix, 0 when there is none. Never in the process locale, whose decimal separator
// may be a comma.
double LeadingNumber(const std::string& text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (p < end && *p == '+')
        ++p;
    const char* digits = p < end && *p == '-' ? p + 1 : p;
    if (digits == end || !(std::isdigit(static_cast<unsigned char>(*digits)) || *digits == '.'))
        return 0; // neither "inf" nor "nan" is a number here
    double value = 0;
    const std::from_chars_result r = std::from_chars(p, end, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Too small in magnitude with a negative exponent, else too large.
        const std::string_view parsed(p, static_cast<size_t>(r.ptr - p));
        const size_t e = parsed.find_first_of("eE");
        const bool tiny =
            e != std::string_view::npos && e + 1 < parsed.size() && parsed[e + 1] == '-';
        return (*p == '-' ? -1.0 : 1.0) * (tiny ? 0.0 : HUGE_VAL);
    }
    return r.ec == std::errc() ? value : 0;
}

std::string SelectSql(const ClassInfo& info, const Selection& sel) {
    std::string sql = "SELECT " + ColumnList(info) + " FROM " + Quote(info.name);
    if (!sel.where.empty())
        sql += " WHERE " + sel.where;
    return sql;
}

void RefreshEnvelopes(Db& db, const ClassInfo& info, const Selection& sel);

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

bool SameName(const std::wstring& a, const char* b) {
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
    if (SameName(info.name, kCandidatesFunction))
        return false;
    for (const ColumnInfo& c : info.columns)
        if (SameName(c.name, kCandidateIdColumn) || SameName(c.name, kCandidateQueryColumn) ||
            SameName(c.name, kCandidatesFunction))
            return false;
    return true;
}

// The select of such a command: every class column, then the row id, of the rows whose ids
// the prefilter gives and that meet the SQL conditions. Sets the selection's candidate query
// and leaves the conditions' values as its binds. Unless `ordered` is false, the rows come in
// id order without a sort: the function gives its ids in that order, and CROSS JOIN keeps it
// as the outer loop.
std::string CandidateSql(Db& db, const ClassInfo& info, Selection& sel, bool ordered) {
    const std::string table = Quote(info.name);
    const std::string alias = kCandidatesFunction;
    std::string sql = "SELECT ";
    for (const ColumnInfo& c : info.columns)
        sql += Quote(c.name) + ", ";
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
    query->gather = [handle, prefilter](std::vector<sqlite3_int64>& ids) {
        Stmt& s = handle->Cached(prefilter.ids);
        BindAll(s, prefilter.binds);
        try {
            while (s.Step())
                ids.push_back(s.Int(0));
        } catch (...) {
            s.Reset();
            throw;
        }
        s.Reset();
    };
    sel.candidates = std::move(query);
    sel.binds = sel.conditionBinds;
    return sql;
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
        try {
            while (s.Step())
                ids.push_back(s.Int(0));
        } catch (...) {
            s.Reset();
            throw;
        }
        s.Reset();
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

// --- select -------------------------------------------------------------------

class SelectCommand : public provider_support::SelectCommandBase<Connection> {
public:
    using SelectCommandBase::SelectCommandBase;

    FdoIFeatureReader* Execute() override {
        std::shared_ptr<Db> db = m_connection->Database();
        std::shared_ptr<const ClassInfo> info = Class();
        BeforeReading(*db, *info);
        std::vector<int> picked = PickedColumns(*info);
        Selection sel = BuildSelection(*info, m_filter);
        RefreshEnvelopes(*db, *info, sel);
        std::vector<std::pair<int, bool>> order = OrderColumns(*info);
        const bool candidates = ReadsThroughCandidates(*db, *info, sel);
        std::string sql =
            candidates ? CandidateSql(*db, *info, sel, order.empty()) : SelectSql(*info, sel);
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
        FdoPtr<FdoClassDefinition> def = MakeClassDefinition(*info, &picked);
        auto source = std::make_unique<StmtSource>(db, info, std::move(sel), sql);
        return new FeatureReader(std::move(source), ReaderColumns(*info, picked), def,
                                 ValueTyping::Dynamic);
    }

protected:
    ~SelectCommand() override = default;
};

// --- select aggregates -----------------------------------------------------------

// The kinds of values an aggregate takes.
bool IsNumeric(FdoDataType t) {
    switch (t) {
    case FdoDataType_Boolean:
    case FdoDataType_Byte:
    case FdoDataType_Decimal:
    case FdoDataType_Double:
    case FdoDataType_Int16:
    case FdoDataType_Int32:
    case FdoDataType_Int64:
    case FdoDataType_Single:
        return true;
    default:
        return false;
    }
}

// Stored values in SQLite's order: numbers, then text, then bytes; numbers by value, text and
// bytes byte-wise (code point order for UTF-8).
int StoredOrder(const Cell& a, const Cell& b) {
    auto rank = [](const Cell& c) { return c.Numeric() ? 0 : c.kind == Cell::Text ? 1 : 2; };
    const int ra = rank(a), rb = rank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == 0) {
        const double x = a.AsReal(), y = b.AsReal();
        return x < y ? -1 : y < x ? 1 : 0;
    }
    return a.bytes.compare(b.bytes);
}

class AggregatesCommand
    : public provider_support::BaseSelectCommand<FdoISelectAggregates, Connection> {
public:
    using BaseSelectCommand::BaseSelectCommand;
    void SetDistinct(bool value) override { m_distinct = value; }
    bool GetDistinct() override { return m_distinct; }

    FdoIDataReader* Execute() override {
        if (m_distinct)
            ThrowCommand(L"Distinct aggregates are not supported by this provider.");
        std::shared_ptr<Db> db = m_connection->Database();
        std::shared_ptr<const ClassInfo> info = Class();
        BeforeReading(*db, *info);
        enum Kind { CountAll, CountColumn, Extents, Min, Max, Sum, Avg };
        struct Agg {
            std::wstring name;
            Kind kind;
            int column;
            // Min and Max of text, date and time columns compare the stored values.
            bool ordered = false;
        };
        std::vector<Agg> aggs;
        for (const AggregateCall& call : ReadAggregateCalls(*info, m_properties.Get(), L".")) {
            const std::wstring& f = call.function;
            const int column = call.column;
            const std::wstring& name = call.spelled;
            Kind kind;
            if (f == L"count")
                kind = column < 0 ? CountAll : CountColumn;
            else if (column < 0)
                ThrowCommand(L"'" + name + L"' needs a property.");
            else if (f == L"spatialextents")
                kind = Extents;
            else if (f == L"min")
                kind = Min;
            else if (f == L"max")
                kind = Max;
            else if (f == L"sum")
                kind = Sum;
            else if (f == L"avg")
                kind = Avg;
            else
                ThrowCommand(L"The aggregate function '" + name +
                             L"' is not supported by this provider.");
            Agg agg{call.alias, kind, column};
            if (kind == Extents && !info->columns[static_cast<size_t>(column)].geometry)
                ThrowCommand(L"SpatialExtents needs a geometry property.");
            if (kind >= Min) {
                const ColumnInfo& col = info->columns[static_cast<size_t>(column)];
                if (col.geometry)
                    ThrowCommand(L"'" + name + L"' needs a data property.");
                const bool orderable = col.type == FdoDataType_String ||
                                       col.type == FdoDataType_CLOB ||
                                       col.type == FdoDataType_DateTime;
                agg.ordered = (kind == Min || kind == Max) && orderable;
                if (!agg.ordered && !IsNumeric(col.type))
                    ThrowCommand(
                        L"'" + name + L"' needs a " +
                        (kind == Min || kind == Max ? L"numeric, text or date" : L"numeric") +
                        L" property; '" + col.name + L"' is not one.");
            }
            aggs.push_back(std::move(agg));
        }
        Selection sel = BuildSelection(*info, m_filter);
        RefreshEnvelopes(*db, *info, sel);
        std::vector<Cell> out(aggs.size());
        std::vector<double> minx(aggs.size(), DBL_MAX), miny(aggs.size(), DBL_MAX),
            maxx(aggs.size(), -DBL_MAX), maxy(aggs.size(), -DBL_MAX), total(aggs.size(), 0.0);
        std::vector<sqlite3_int64> counts(aggs.size(), 0);
        std::vector<bool> seen(aggs.size(), false);
        bool sqlOnly = sel.residual.empty();
        for (const Agg& a : aggs)
            sqlOnly = sqlOnly && (a.kind == CountAll || a.kind == CountColumn);
        if (sqlOnly && !aggs.empty()) {
            std::string sql = "SELECT ";
            for (size_t i = 0; i < aggs.size(); ++i)
                sql += (i ? ", " : "") +
                       (aggs[i].kind == CountAll
                            ? std::string("count(*)")
                            : "count(" +
                                  Quote(info->columns[static_cast<size_t>(aggs[i].column)].name) +
                                  ")");
            sql += " FROM " + Quote(info->name);
            if (!sel.where.empty())
                sql += " WHERE " + sel.where;
            Stmt s(db->handle(), sql);
            BindAll(s, sel.binds);
            s.Step();
            for (size_t i = 0; i < aggs.size(); ++i)
                counts[i] = s.Int(static_cast<int>(i));
        } else {
            StmtSource source(db, info, sel, SelectSql(*info, sel));
            Row row;
            while (source.Next(row)) {
                for (size_t i = 0; i < aggs.size(); ++i) {
                    const Agg& a = aggs[i];
                    if (a.kind == CountAll) {
                        ++counts[i];
                        continue;
                    }
                    const Cell& c = row[static_cast<size_t>(a.column)];
                    if (c.kind == Cell::Null)
                        continue;
                    ++counts[i];
                    if (a.kind == Extents) {
                        if (c.kind != Cell::Blob)
                            continue;
                        FdoPtr<FdoByteArray> fgf =
                            FdoByteArray::Create(reinterpret_cast<const FdoByte*>(c.bytes.data()),
                                                 static_cast<FdoInt32>(c.bytes.size()));
                        double x0, y0, x1, y1;
                        if (FdoSpatialUtility::GetExtents(fgf, x0, y0, x1, y1)) {
                            minx[i] = std::min(minx[i], x0);
                            miny[i] = std::min(miny[i], y0);
                            maxx[i] = std::max(maxx[i], x1);
                            maxy[i] = std::max(maxy[i], y1);
                            seen[i] = true;
                        }
                        continue;
                    }
                    if (a.ordered) {
                        const int order = seen[i] ? StoredOrder(c, out[i]) : 0;
                        if (!seen[i] || (a.kind == Min ? order < 0 : order > 0))
                            out[i] = c;
                        seen[i] = true;
                        continue;
                    }
                    double v = c.kind == Cell::Int    ? static_cast<double>(c.i)
                               : c.kind == Cell::Real ? c.d
                                                      : LeadingNumber(c.bytes);
                    if (!seen[i]) {
                        minx[i] = maxx[i] = v;
                        seen[i] = true;
                    }
                    minx[i] = std::min(minx[i], v);
                    maxx[i] = std::max(maxx[i], v);
                    total[i] += v;
                }
            }
        }
        std::vector<ReaderColumn> columns;
        for (size_t i = 0; i < aggs.size(); ++i) {
            const Agg& a = aggs[i];
            Cell& c = out[i];
            ReaderColumn col{a.name, false, FdoDataType_Double, static_cast<int>(i)};
            switch (a.kind) {
            case CountAll:
            case CountColumn:
                col.type = FdoDataType_Int64;
                c.kind = Cell::Int;
                c.i = counts[i];
                break;
            case Extents:
                col.geometry = true;
                if (seen[i]) {
                    // The extent as a closed XY polygon of five points.
                    int32_t head[4] = {3, 0, 1, 5};
                    double pts[10] = {minx[i], miny[i], maxx[i], miny[i], maxx[i],
                                      maxy[i], minx[i], maxy[i], minx[i], miny[i]};
                    c.kind = Cell::Blob;
                    c.bytes.assign(reinterpret_cast<const char*>(head), sizeof head);
                    c.bytes.append(reinterpret_cast<const char*>(pts), sizeof pts);
                }
                break;
            default:
                if (a.ordered) {
                    // The stored value itself, of the column's type (a date as its text).
                    col.type = info->columns[static_cast<size_t>(a.column)].type;
                } else if (seen[i]) {
                    c.kind = Cell::Real;
                    c.d = a.kind == Min   ? minx[i]
                          : a.kind == Max ? maxx[i]
                          : a.kind == Sum ? total[i]
                                          : total[i] / static_cast<double>(counts[i]);
                }
            }
            columns.push_back(col);
        }
        std::vector<Row> rows{out};
        return new DataReader(std::make_unique<MemorySource>(std::move(rows)), std::move(columns),
                              ValueTyping::Dynamic);
    }

protected:
    ~AggregatesCommand() override = default;

private:
    bool m_distinct = false;
};

// --- writes ----------------------------------------------------------------------

// A value bound to a column; geometry is checked as FGF and its envelope kept.
struct WriteValue {
    Cell bind;
    bool hasBox = false;
    double minx = 0, miny = 0, maxx = 0, maxy = 0;
};

// The checks of a value bound to `col`, and a geometry's envelope and stored form;
// `geometryValue`: the value came as a geometry (`fgf` its bytes, when the caller has them).
void FinishWriteValue(const ColumnInfo& col, WriteValue& w, bool geometryValue,
                      FdoByteArray* fgf = nullptr) {
    if (geometryValue) {
        if (!col.geometry)
            ThrowCommand(L"Property '" + col.name + L"' takes no geometry.");
    } else if (col.geometry && w.bind.kind != Cell::Null && w.bind.kind != Cell::Blob) {
        ThrowCommand(L"Property '" + col.name + L"' takes geometry only.");
    }
    if (col.geometry && w.bind.kind == Cell::Blob) {
        if (col.format != GeometryFormat::Fgf && col.format != GeometryFormat::Wkb)
            ThrowCommand(L"Property '" + col.name + L"' keeps its geometry as " +
                         FormatText(col.format) +
                         L", which this provider reads but does not write.");
        FdoPtr<FdoByteArray> bytes = FdoSafeAddRef(fgf);
        if (!bytes)
            bytes = FdoByteArray::Create(reinterpret_cast<const FdoByte*>(w.bind.bytes.data()),
                                         static_cast<FdoInt32>(w.bind.bytes.size()));
        w.hasBox = FdoSpatialUtility::GetExtents(bytes, w.minx, w.miny, w.maxx, w.maxy);
        // Stored as the column declares it, for the other programs that read the file.
        if (col.format != GeometryFormat::Fgf)
            w.bind.bytes = FgfToStored(col.format, w.bind.bytes);
    }
}

WriteValue ToWriteValue(const ColumnInfo& col, FdoValueExpression* value) {
    WriteValue w;
    if (!value)
        return w;
    if (value->GetExpressionType() == FdoExpressionItemType_GeometryValue) {
        if (!col.geometry)
            ThrowCommand(L"Property '" + col.name + L"' takes no geometry.");
        FdoPtr<FdoByteArray> fgf = static_cast<FdoGeometryValue*>(value)->GetGeometry();
        if (!fgf)
            return w;
        w.bind.kind = Cell::Blob;
        w.bind.bytes.assign(reinterpret_cast<const char*>(fgf->GetData()),
                            static_cast<size_t>(fgf->GetCount()));
        FinishWriteValue(col, w, true, fgf);
        return w;
    }
    if (!DataValueToBind(value, w.bind))
        ThrowCommand(L"The value of property '" + col.name + L"' is no literal value.");
    FinishWriteValue(col, w, false);
    return w;
}

void IndexEnvelope(Db& db, const ClassInfo& info, const ColumnInfo& col, sqlite3_int64 rowid,
                   bool hasBox, double minx, double miny, double maxx, double maxy, bool replace) {
    if (col.rtree.empty())
        return;
    if (replace) {
        Stmt& del = db.Cached("DELETE FROM " + Quote(col.rtree) + " WHERE id=?");
        del.BindInt(1, rowid);
        del.StepOnce();
    }
    if (hasBox) {
        Stmt& ins = db.Cached("INSERT INTO " + Quote(col.rtree) + " VALUES (?, ?, ?, ?, ?)");
        ins.BindInt(1, rowid);
        ins.BindDouble(2, minx);
        ins.BindDouble(3, maxx);
        ins.BindDouble(4, miny);
        ins.BindDouble(5, maxy);
        ins.StepOnce();
    }
    if (col.tracked) {
        // The triggers noted the write; this one is indexed now.
        Stmt& done = db.Cached(std::string("DELETE FROM ") + kStaleTable +
                               " WHERE table_name=? AND column_name=? AND id=?");
        done.BindText(1, info.name);
        done.BindText(2, col.name);
        done.BindInt(3, rowid);
        done.StepOnce();
    }
}

void IndexGeometry(Db& db, const ClassInfo& info, const ColumnInfo& col, sqlite3_int64 rowid,
                   const WriteValue* w, bool replace = true) {
    if (w && w->hasBox)
        IndexEnvelope(db, info, col, rowid, true, w->minx, w->miny, w->maxx, w->maxy, replace);
    else
        IndexEnvelope(db, info, col, rowid, false, 0, 0, 0, 0, replace);
}

bool IsWritable(Db& db) {
    return !db.ReadOnly() && sqlite3_db_readonly(db.handle(), "main") == 0;
}

// The envelope of a stored geometry; false for none (no geometry, or not FGF).
bool EnvelopeOf(const void* fgf, size_t size, double& minx, double& miny, double& maxx,
                double& maxy) {
    if (!fgf || size == 0)
        return false;
    FdoPtr<FdoByteArray> bytes =
        FdoByteArray::Create(static_cast<const FdoByte*>(fgf), static_cast<FdoInt32>(size));
    try {
        return FdoSpatialUtility::GetExtents(bytes, minx, miny, maxx, maxy);
    } catch (FdoException* e) {
        const FdoCaught caught(e); // not FGF: no envelope, as for a null geometry
    }
    return false;
}

// A row noted as stale, with the envelope of its geometry as stored now.
struct StaleRow {
    sqlite3_int64 id = 0;
    bool hasBox = false;
    double minx = 0, miny = 0, maxx = 0, maxy = 0;
};

// The rows of a geometry column noted as stale, with the envelopes of their geometries (none
// when the row or its geometry is gone), measured as the rows are read: a batch of a whole
// import keeps no copy of its geometries.
// `above`: rows with a geometry and a greater id count as noted too (those written while the
// column's note trigger was paused).
std::vector<StaleRow> StaleRows(Db& db, const ClassInfo& info, const ColumnInfo& col,
                                sqlite3_int64 above = std::numeric_limits<sqlite3_int64>::max()) {
    std::vector<StaleRow> stale;
    auto read = [&](Stmt& s, const std::unordered_set<sqlite3_int64>* skip) {
        try {
            while (s.Step()) {
                StaleRow row;
                row.id = s.Int(0);
                if (skip && skip->count(row.id))
                    continue;
                const int type = sqlite3_column_type(s.get(), 1);
                if (type == SQLITE_BLOB || type == SQLITE_TEXT) {
                    const void* data =
                        type == SQLITE_BLOB
                            ? sqlite3_column_blob(s.get(), 1)
                            : static_cast<const void*>(sqlite3_column_text(s.get(), 1));
                    const int size = sqlite3_column_bytes(s.get(), 1);
                    row.hasBox = EnvelopeOf(data, static_cast<size_t>(size > 0 ? size : 0),
                                            row.minx, row.miny, row.maxx, row.maxy);
                }
                stale.push_back(row);
            }
        } catch (...) {
            s.Reset();
            throw;
        }
        s.Reset();
    };
    Stmt& s = db.Cached("SELECT s.id, t." + Quote(col.name) + " FROM " + kStaleTable +
                        " s LEFT JOIN " + Quote(info.name) + " t ON t." + info.rowid +
                        " = s.id WHERE s.table_name=? AND s.column_name=?");
    s.BindText(1, info.name);
    s.BindText(2, col.name);
    read(s, nullptr);
    if (above == std::numeric_limits<sqlite3_int64>::max())
        return stale;
    // Rows noted as well (by an update, say) are there once.
    std::unordered_set<sqlite3_int64> noted;
    noted.reserve(stale.size());
    for (const StaleRow& row : stale)
        noted.insert(row.id);
    Stmt& rows =
        db.Cached("SELECT " + info.rowid + ", " + Quote(col.name) + " FROM " + Quote(info.name) +
                  " WHERE " + info.rowid + " > ? AND " + Quote(col.name) + " IS NOT NULL");
    rows.BindInt(1, above);
    read(rows, &noted);
    return stale;
}

// Rows of a column noted one by one in a transaction before its note trigger is paused: a
// pause changes the schema twice, worth it for a batch only.
constexpr size_t kPauseAfterRows = 256;

// Below this many stale rows the tree is not written anew.
constexpr size_t kRebuildRows = 256;

// Indexes the stale rows of a geometry column and takes their notes. Many rows against an
// index of no more than a few times as many entries (an import into a new or small class)
// are cheaper written as a new tree than inserted one by one.
void IndexStaleRows(Db& db, const ClassInfo& info, const ColumnInfo& col,
                    const std::vector<StaleRow>& stale) {
    if (stale.size() >= kRebuildRows &&
        RtreeSize(db, col.rtree) <= 4 * static_cast<sqlite3_int64>(stale.size())) {
        std::unordered_set<sqlite3_int64> renewed;
        renewed.reserve(stale.size());
        for (const StaleRow& row : stale)
            renewed.insert(row.id);
        std::vector<Envelope> entries = RtreeEntries(db, col.rtree);
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const Envelope& e) { return renewed.count(e.id) != 0; }),
                      entries.end());
        entries.reserve(entries.size() + stale.size());
        // A row whose envelope is no number stays noted: it remains a candidate of every
        // query, as the index could not place it.
        std::vector<sqlite3_int64> unplaced;
        for (const StaleRow& row : stale) {
            if (!row.hasBox)
                continue;
            Envelope e;
            e.id = row.id;
            e.minx = row.minx;
            e.miny = row.miny;
            e.maxx = row.maxx;
            e.maxy = row.maxy;
            if (std::isfinite(e.minx) && std::isfinite(e.miny) && std::isfinite(e.maxx) &&
                std::isfinite(e.maxy) && e.minx <= e.maxx && e.miny <= e.maxy)
                entries.push_back(e);
            else
                unplaced.push_back(row.id);
        }
        // A rewrite the database refuses (its shadow tables read-only, say) leaves the rows
        // to be indexed one at a time, as a smaller batch would be.
        bool rebuilt = false;
        try {
            rebuilt = RebuildRtree(db, col.rtree, std::move(entries));
        } catch (FdoException* e) {
            const FdoCaught caught(e); // rolled back to before the rewrite: one row at a time below
        }
        if (rebuilt) {
            Stmt& done = db.Cached(std::string("DELETE FROM ") + kStaleTable +
                                   " WHERE table_name=? AND column_name=?");
            done.BindText(1, info.name);
            done.BindText(2, col.name);
            done.StepOnce();
            Stmt& note = db.Cached(std::string("INSERT OR IGNORE INTO ") + kStaleTable +
                                   " (table_name, column_name, id) VALUES (?, ?, ?)");
            for (sqlite3_int64 id : unplaced) {
                note.BindText(1, info.name);
                note.BindText(2, col.name);
                note.BindInt(3, id);
                note.StepOnce();
            }
            return;
        }
    }
    for (const StaleRow& row : stale)
        IndexEnvelope(db, info, col, row.id, row.hasBox, row.minx, row.miny, row.maxx, row.maxy,
                      true);
}

// Indexes the geometries noted as stale before a query that the R*Tree narrows. This takes
// the write lock only when it is free at once (or already this connection's): a reader never
// waits for another writer here, since the stale rows are candidates of the query anyway.
void RefreshEnvelopes(Db& db, const ClassInfo& info, const Selection& sel) {
    // The notes of a paused trigger are written before the query reads them.
    if (!sel.indexed.empty() && db.AnyPaused())
        db.ResumeTriggers();
    for (int index : sel.indexed) {
        const ColumnInfo& col = info.columns[static_cast<size_t>(index)];
        if (!col.tracked || !IsWritable(db))
            continue;
        const std::vector<StaleRow> stale = StaleRows(db, info, col);
        if (stale.empty())
            continue;
        const bool own = db.InImplicit() || !sqlite3_get_autocommit(db.handle());
        if (!own)
            sqlite3_busy_timeout(db.handle(), 0);
        try {
            InTransaction(db, [&] { IndexStaleRows(db, info, col, stale); });
        } catch (FdoException* e) {
            const FdoCaught caught(e); // busy or read-only: the noted rows stay candidates
        }
        if (!own)
            sqlite3_busy_timeout(db.handle(), kBusyTimeoutMs);
    }
}

// Inside the caller's transaction, a new row of a tracked column is left noted as stale and
// the column is indexed once, when the transaction commits (or earlier, by a query that
// needs it): a batch of rows then goes into the index together.
void DeferIndexing(const std::shared_ptr<Db>& db, const std::shared_ptr<const ClassInfo>& info,
                   size_t column) {
    const std::string& key = info->columns[column].rtree;
    if (db->Deferred(key))
        return;
    Db* handle = db.get(); // the work belongs to the database itself
    db->Defer(key, [handle, info, column] {
        const ColumnInfo& col = info->columns[column];
        try {
            // The rows a paused note trigger left are indexed here with the noted ones, so the
            // trigger comes back without writing notes that would be taken at once.
            const std::string trigger = col.rtree + "_insert";
            sqlite3_int64 last = std::numeric_limits<sqlite3_int64>::max();
            const bool paused = handle->Paused(trigger, last);
            const auto stale = StaleRows(*handle, *info, col, last);
            if (!stale.empty())
                InTransaction(*handle, [&] { IndexStaleRows(*handle, *info, col, stale); });
            if (paused)
                handle->CaughtUp(trigger);
        } catch (FdoException* e) {
            const FdoCaught caught(e); // the rows stay noted, and so candidates of every query
        }
    });
}

std::vector<std::pair<int, WriteValue>> CollectValues(const ClassInfo& info,
                                                      FdoPropertyValueCollection* values) {
    std::vector<std::pair<int, WriteValue>> out;
    out.reserve(static_cast<size_t>(values->GetCount()));
    size_t next = 0;
    for (FdoInt32 i = 0; i < values->GetCount(); ++i) {
        FdoPtr<FdoPropertyValue> pv = values->GetItem(i);
        FdoPtr<FdoIdentifier> name = pv ? pv->GetName() : nullptr;
        if (!name)
            ThrowCommand(L"A property value has no name.");
        // Values usually come in column order: the next column is tried first.
        int col = next < info.columns.size() && info.columns[next].name == name->GetText()
                      ? static_cast<int>(next)
                      : ColumnOf(info, name);
        next = static_cast<size_t>(col) + 1;
        FdoPtr<FdoValueExpression> v = pv->GetValue();
        WriteValue w = ToWriteValue(info.columns[static_cast<size_t>(col)], v);
        bool replaced = false;
        for (auto& e : out)
            if (e.first == col) {
                e.second = std::move(w);
                replaced = true;
                break;
            }
        if (!replaced)
            out.emplace_back(col, std::move(w));
    }
    return out;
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

/// Holds the connection's implicit transaction while the command lives.
class WriterHold {
public:
    void Attach(const std::shared_ptr<Db>& db) {
        if (m_db == db)
            return;
        Detach();
        m_db = db;
        m_db->AttachWriter();
    }
    void Detach() {
        if (m_db)
            m_db->DetachWriter();
        m_db.reset();
    }
    ~WriterHold() { Detach(); }

private:
    std::shared_ptr<Db> m_db;
};

class InsertCommand : public ValuesCommand<ClassCommand<FdoIInsert>>, public FdoIDirectInsert {
public:
    using ValuesCommand::ValuesCommand;

    FdoIFeatureReader* Execute() override {
        std::shared_ptr<Db> db = WritableDatabase(m_connection);
        std::shared_ptr<const ClassInfo> info = Class();
        CheckWritable(*info);
        auto values = CollectValues(*info, m_values);
        return Write(db, info, values);
    }

    void SetPropertyNames(FdoString* const* names, FdoInt32 count) override {
        m_direct.clear();
        m_directNames.clear();
        m_directInfo.reset();
        for (FdoInt32 i = 0; i < count; ++i)
            m_directNames.emplace_back(names[i] ? names[i] : L"");
        MapDirect(Class());
    }
    void SetNull(FdoInt32 position) override { Direct(position).bind.kind = Cell::Null; }
    void SetInteger(FdoInt32 position, FdoInt64 value) override {
        Cell& c = Direct(position).bind;
        c.kind = Cell::Int;
        c.i = value;
    }
    void SetDouble(FdoInt32 position, double value) override {
        Cell& c = Direct(position).bind;
        c.kind = Cell::Real;
        c.d = value;
    }
    void SetString(FdoInt32 position, FdoString* value) override {
        Cell& c = Direct(position).bind;
        if (!value) {
            c.kind = Cell::Null;
            return;
        }
        c.kind = Cell::Text;
        ToUtf8(value, c.bytes);
    }
    void SetDateTime(FdoInt32 position, const FdoDateTime& value) override {
        Cell& c = Direct(position).bind;
        c.kind = Cell::Text;
        c.bytes = DateTimeToText(value);
    }
    void SetLob(FdoInt32 position, const FdoByte* data, FdoInt32 size, bool text) override {
        Cell& c = Direct(position).bind;
        c.kind = text ? Cell::Text : Cell::Blob;
        c.bytes.assign(reinterpret_cast<const char*>(data),
                       data && size > 0 ? static_cast<size_t>(size) : 0);
    }
    void SetGeometry(FdoInt32 position, const FdoByte* fgf, FdoInt32 size) override {
        WriteValue& w = Direct(position);
        w.bind.kind = Cell::Blob;
        w.bind.bytes.assign(reinterpret_cast<const char*>(fgf),
                            fgf && size > 0 ? static_cast<size_t>(size) : 0);
        m_directGeometry[static_cast<size_t>(position)] = true;
    }
    FdoIFeatureReader* ExecuteRow() override {
        // Every position is null again for the next row, however this one ends.
        struct Clear {
            InsertCommand& command;
            ~Clear() {
                for (auto& v : command.m_direct) {
                    v.second.bind.kind = Cell::Null;
                    v.second.bind.bytes.clear();
                    v.second.hasBox = false;
                }
                command.m_directGeometry.assign(command.m_directGeometry.size(), false);
            }
        } clear{*this};
        std::shared_ptr<Db> db = WritableDatabase(m_connection);
        const std::shared_ptr<const ClassInfo>& info = RowClass();
        CheckWritable(*info);
        if (info != m_directInfo)
            MapDirect(info);
        for (size_t i = 0; i < m_direct.size(); ++i) {
            auto& v = m_direct[i];
            FinishWriteValue(info->columns[static_cast<size_t>(v.first)], v.second,
                             m_directGeometry[i]);
        }
        return Write(db, info, m_direct);
    }

protected:
    ~InsertCommand() override {
        m_stmt = Stmt();
        m_hold.Detach();
    }

private:
    // The class of the direct rows, looked up again only for another class name or after the
    // classes were forgotten: every row of a batch names the same class.
    const std::shared_ptr<const ClassInfo>& RowClass() {
        FdoIdentifier* name = m_class.Get();
        const std::uint64_t generation = m_connection->SchemaGeneration();
        if (!m_rowClass || !name || name != m_rowClassName || generation != m_rowGeneration ||
            m_rowClassText != name->GetText()) {
            m_rowClass = Class();
            m_rowClassName = name;
            m_rowClassText = name->GetText();
            m_rowGeneration = generation;
        }
        return m_rowClass;
    }
    // The columns of the direct rows' properties in `info`, the current class; the values
    // set for the coming row stay.
    void MapDirect(const std::shared_ptr<const ClassInfo>& info) {
        std::vector<int> columns;
        columns.reserve(m_directNames.size());
        for (const std::wstring& name : m_directNames) {
            FdoPtr<FdoIdentifier> id = FdoIdentifier::Create(name.c_str());
            columns.push_back(ColumnOf(*info, id.p));
        }
        m_direct.resize(columns.size());
        for (size_t i = 0; i < columns.size(); ++i)
            m_direct[i].first = columns[i];
        m_directGeometry.resize(m_direct.size(), false);
        m_directInfo = info;
    }
    WriteValue& Direct(FdoInt32 position) {
        if (position < 0 || static_cast<size_t>(position) >= m_direct.size())
            ThrowCommand(L"No property is set at position " + std::to_wstring(position) + L".");
        // A value of any other kind set after a geometry replaces it.
        m_directGeometry[static_cast<size_t>(position)] = false;
        return m_direct[static_cast<size_t>(position)].second;
    }

    FdoIFeatureReader* Write(const std::shared_ptr<Db>& db,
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
            for (size_t i = 0; i < values.size(); ++i) {
                const Cell& bind = values[i].second.bind;
                const bool value = bind.kind != Cell::Null;
                if (value)
                    BindOne(m_stmt, static_cast<int>(i) + 1, bind);
                else if (m_bound[i])
                    m_stmt.BindNull(static_cast<int>(i) + 1);
                m_bound[i] = value;
            }
            try {
                m_stmt.Step();
            } catch (...) {
                m_stmt.Rewind();
                throw;
            }
            m_stmt.Rewind();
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

    // The highest row id of the class's table, where the catch-ups of paused triggers start.
    static sqlite3_int64 LastRowId(Db& db, const ClassInfo& info) {
        Stmt last(db.handle(), "SELECT max(" + info.rowid + ") FROM " + Quote(info.name));
        last.Step();
        return last.Int(0);
    }
    // A batch of rows in the caller's transaction goes without the triggers that note each new
    // geometry as stale: past a few rows of a column, its trigger is paused until something
    // could see the notes, and the rows above the table's last id then get theirs at once.
    static void PauseNotes(Db& db, const ClassInfo& info,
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
    // The same for the triggers a caller declared for the table: past a few rows of the
    // table, those whose text is the declared one are paused, and their catch-ups take the
    // rows above the table's last id. Only where the new row's identity is its row id: an
    // identity read back after the insert could see what the triggers would have written.
    static void PauseDeclared(Db& db, const ClassInfo& info, const std::string& table) {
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
    // A row that would land where the catch-ups of the declared triggers do not look, given
    // an id of its own at or below their mark, comes after the triggers are back. Lowering
    // the mark instead would take the rows between it and the old mark again, which the
    // triggers have seen already. So does a row given the highest id there is: SQLite would
    // give the rows after it random ids, below the mark too.
    static void ResumeBeforeOwnId(Db& db, const ClassInfo& info, const std::string& table,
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
    // A row given an id at or below the table's last id when a trigger was paused is not
    // among those the catch-up notes: it is noted now, as the trigger would have.
    static void NoteBelowPause(Db& db, const ClassInfo& info, sqlite3_int64 rowid) {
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

    // The new row's identity, read back unless it is the rowid itself.
    std::unique_ptr<RowSource> IdentityOf(Db& db, const ClassInfo& info, sqlite3_int64 rowid,
                                          const std::vector<std::pair<int, WriteValue>>& values) {
        std::vector<Row> rows;
        Row row(info.columns.size() + 1);
        if (info.identity.size() == 1 &&
            info.columns[static_cast<size_t>(info.identity[0])].rowidAlias) {
            Cell& id = row[static_cast<size_t>(info.identity[0])];
            id.kind = Cell::Int;
            id.i = rowid;
            rows.push_back(std::move(row));
        } else if (info.rowid.empty()) {
            // No name to read the row back by: the identity is what was written.
            for (const auto& v : values)
                row[static_cast<size_t>(v.first)] = v.second.bind;
            rows.push_back(std::move(row));
        } else {
            Stmt& s = db.Cached("SELECT " + ColumnList(info) + " FROM " + Quote(info.name) +
                                " WHERE " + info.rowid + "=?");
            s.BindInt(1, rowid);
            try {
                if (s.Step()) {
                    for (int i = 0; i < sqlite3_column_count(s.get()); ++i)
                        row[static_cast<size_t>(i)] = ReadCell(s.get(), i);
                    rows.push_back(std::move(row));
                }
            } catch (...) {
                s.Reset();
                throw;
            }
            s.Reset();
        }
        return std::make_unique<MemorySource>(std::move(rows));
    }
    FdoClassDefinition* IdentityClass(const ClassInfo& info) {
        if (!m_identity)
            m_identity = MakeClassDefinition(info, &info.identity);
        return m_identity;
    }
    // Rows of a class whose R*Trees all follow its triggers need no savepoint around the
    // insert: the statement notes the row as stale with it, so a failed envelope only waits.
    static bool IndexesItself(const ClassInfo& info) {
        for (const ColumnInfo& c : info.columns)
            if (c.geometry && !c.rtree.empty() && !c.tracked)
                return false;
        return true;
    }

    WriterHold m_hold;
    std::vector<std::wstring> m_directNames;
    std::vector<std::pair<int, WriteValue>> m_direct;
    std::vector<bool> m_directGeometry;
    std::shared_ptr<const ClassInfo> m_directInfo;
    std::shared_ptr<const ClassInfo> m_rowClass;
    FdoIdentifier* m_rowClassName = nullptr; // compared only, never used
    std::wstring m_rowClassText;
    std::uint64_t m_rowGeneration = 0;
    std::shared_ptr<const ClassInfo> m_info;
    // The table's name as the database keeps it, for the bookkeeping of paused triggers.
    std::string m_table;
    bool m_indexesItself = true;
    std::vector<int> m_columns;
    std::shared_ptr<Db> m_db;
    Stmt m_stmt;
    std::vector<bool> m_bound; // the parameters of m_stmt that hold a value, not NULL
    FdoPtr<FdoClassDefinition> m_identity;
};

class UpdateCommand : public ValuesCommand<FilterCommand<FdoIUpdate>> {
public:
    using ValuesCommand::ValuesCommand;

    FdoInt32 Execute() override {
        std::shared_ptr<Db> db = WritableDatabase(m_connection);
        std::shared_ptr<const ClassInfo> info = Class();
        CheckWritable(*info);
        BeforeChanging(*db, *info);
        auto values = CollectValues(*info, m_values);
        for (auto& v : values)
            if (info->columns[static_cast<size_t>(v.first)].autoGenerated)
                ThrowCommand(L"The identity property '" +
                             info->columns[static_cast<size_t>(v.first)].name +
                             L"' cannot be changed.");
        m_hold.Attach(db);
        db->BeginImplicit();
        // A filter naming one row by its id (as a program writing back features it read
        // does, row after row) needs no search for the rows: the UPDATE finds it or not.
        sqlite3_int64 single = 0;
        const bool byId = !values.empty() && RowOfIdFilter(*info, m_filter, single);
        std::vector<sqlite3_int64> ids =
            byId ? std::vector<sqlite3_int64>{single} : MatchingRows(db, info, m_filter);
        if (values.empty() || ids.empty())
            return static_cast<FdoInt32>(ids.size());
        // A caller writing rows one by one sets the same columns every time: the text is
        // made again only when they change.
        std::vector<int> columns;
        bool indexed = false;
        for (auto& v : values) {
            columns.push_back(v.first);
            indexed = indexed || info->columns[static_cast<size_t>(v.first)].geometry;
        }
        if (info != m_sqlClass || columns != m_sqlColumns) {
            std::string sql = "UPDATE " + Quote(info->name) + " SET ";
            for (size_t i = 0; i < values.size(); ++i)
                sql += (i ? ", " : "") +
                       Quote(info->columns[static_cast<size_t>(values[i].first)].name) + "=?";
            m_sql = sql + " WHERE " + info->rowid + "=?";
            m_sqlClass = info;
            m_sqlColumns = columns;
        }
        FdoInt32 changed = 0;
        auto body = [&] {
            Stmt& s = db->Cached(m_sql);
            std::vector<Cell> binds;
            for (auto& v : values)
                binds.push_back(v.second.bind);
            for (sqlite3_int64 id : ids) {
                BindAll(s, binds);
                s.BindInt(static_cast<int>(binds.size()) + 1, id);
                s.StepOnce();
                const int rows = sqlite3_changes(db->handle());
                changed += rows;
                if (rows == 0)
                    continue; // named by id, and not there: nothing to index
                for (auto& v : values) {
                    const ColumnInfo& col = info->columns[static_cast<size_t>(v.first)];
                    // A tracked column's update trigger drops the old envelope only when the
                    // geometry changed: a geometry written again unchanged keeps it, so it is
                    // always replaced here.
                    if (col.geometry)
                        IndexGeometry(*db, *info, col, id, &v.second, true);
                }
            }
        };
        // One row and no index to follow is one statement, all-or-nothing by itself (what
        // its triggers do included): no savepoint around it.
        if (ids.size() == 1 && !indexed)
            body();
        else
            InTransaction(*db, body);
        return changed;
    }

protected:
    ~UpdateCommand() override { m_hold.Detach(); }

private:
    WriterHold m_hold;
    std::shared_ptr<const ClassInfo> m_sqlClass;
    std::vector<int> m_sqlColumns;
    std::string m_sql;
};

class DeleteCommand : public FilterCommand<FdoIDelete> {
public:
    using FilterCommand::FilterCommand;
    FdoInt32 Execute() override {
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
            Stmt& s =
                db->Cached("DELETE FROM " + Quote(info->name) + " WHERE " + info->rowid + "=?");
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

protected:
    ~DeleteCommand() override = default;

private:
    // A filter SQL decides alone, on a class whose rows need nothing done beside their delete
    // triggers, is one DELETE: the statement does what the delete of each matching row by id
    // does, without a step per row (clearing a change journal deletes every id it read).
    // False when the rows have to be deleted one by one.
    bool DeleteInOneStatement(Db& db, const ClassInfo& info, FdoInt32& deleted) {
        ChangeableRowId(info);
        for (const ColumnInfo& col : info.columns)
            if (col.geometry && !col.tracked)
                return false;
        Selection sel = BuildSelection(info, m_filter);
        if (!sel.residual.empty() || !sel.prefilters.empty() || sel.candidates ||
            !sel.indexed.empty())
            return false;
        Stmt& s = db.Cached("DELETE FROM " + Quote(info.name) +
                            (sel.where.empty() ? std::string() : " WHERE " + sel.where));
        BindAll(s, sel.binds);
        s.StepOnce();
        deleted = sqlite3_changes(db.handle());
        return true;
    }
};

// --- schema and spatial contexts ---------------------------------------------------

class DescribeSchemaCommand : public provider_support::DescribeSchemaCommandBase<Connection> {
public:
    using DescribeSchemaCommandBase::DescribeSchemaCommandBase;
    FdoFeatureSchemaCollection* Execute() override {
        return Schemas(
            m_connection->Classes(), [](const ClassInfo& info) { return info.schema; }, nullptr);
    }

protected:
    ~DescribeSchemaCommand() override = default;
};

class ApplySchemaCommand : public Command<FdoIApplySchema> {
public:
    using Command::Command;
    FdoFeatureSchema* GetFeatureSchema() override { return m_schema.AddRefPtr(); }
    void SetFeatureSchema(FdoFeatureSchema* value) override { m_schema = FdoSafeAddRef(value); }
    void SetIgnoreStates(bool value) override { m_ignore = value; }
    bool GetIgnoreStates() override { return m_ignore; }
    void Execute() override {
        std::shared_ptr<Db> db = m_connection->Database();
        // Tables may change or go: paused triggers are back first.
        db->ResumeTriggers();
        m_connection->ForgetClasses();
        ApplySchema(*db, m_schema, m_ignore);
        m_connection->ForgetClasses();
    }

protected:
    ~ApplySchemaCommand() override = default;

private:
    FdoPtr<FdoFeatureSchema> m_schema;
    bool m_ignore = false;
};

class CreateSpatialContextCommand : public Command<FdoICreateSpatialContext> {
public:
    using Command::Command;
    FdoString* GetName() override { return m_sc.name.c_str(); }
    void SetName(FdoString* v) override { m_sc.name = v ? v : L""; }
    FdoString* GetDescription() override { return m_sc.description.c_str(); }
    void SetDescription(FdoString* v) override { m_sc.description = v ? v : L""; }
    FdoString* GetCoordinateSystem() override { return m_sc.coordSys.c_str(); }
    void SetCoordinateSystem(FdoString* v) override { m_sc.coordSys = v ? v : L""; }
    FdoString* GetCoordinateSystemWkt() override { return m_sc.wkt.c_str(); }
    void SetCoordinateSystemWkt(FdoString* v) override { m_sc.wkt = v ? v : L""; }
    FdoSpatialContextExtentType GetExtentType() override { return m_sc.extentType; }
    void SetExtentType(FdoSpatialContextExtentType v) override { m_sc.extentType = v; }
    FdoByteArray* GetExtent() override {
        return m_sc.hasExtent ? FdoByteArray::Create(m_sc.extent.data(),
                                                     static_cast<FdoInt32>(m_sc.extent.size()))
                              : nullptr;
    }
    void SetExtent(FdoByteArray* v) override {
        m_sc.hasExtent = v != nullptr;
        m_sc.extent.clear();
        if (v)
            m_sc.extent.assign(v->GetData(), v->GetData() + v->GetCount());
    }
    double GetXYTolerance() override { return m_sc.xyTolerance; }
    void SetXYTolerance(double v) override { m_sc.xyTolerance = v; }
    double GetZTolerance() override { return m_sc.zTolerance; }
    void SetZTolerance(double v) override { m_sc.zTolerance = v; }
    bool GetUpdateExisting() override { return m_update; }
    void SetUpdateExisting(bool v) override { m_update = v; }
    void Execute() override {
        std::shared_ptr<Db> db = m_connection->Database();
        CreateSpatialContext(*db, m_sc, m_update);
        m_connection->ForgetClasses();
    }

protected:
    ~CreateSpatialContextCommand() override = default;

private:
    SpatialContextInfo m_sc;
    bool m_update = false;
};

class CreateDataStoreCommand : public Command<FdoICreateDataStore> {
public:
    explicit CreateDataStoreCommand(Connection* c) : Command(c) {
        m_properties = new PropertyDictionary();
        std::wstring file;
        bool meta = true;
        try {
            c->ParsedTarget(file, meta);
        } catch (FdoException* e) {
            const FdoCaught caught(e); // the properties are set by the caller then
            meta = true;
        }
        m_properties->Define(L"File", file.c_str(), true);
        m_properties->Define(L"UseFdoMetadata", meta ? L"TRUE" : L"FALSE", false);
    }
    FdoIDataStorePropertyDictionary* GetDataStoreProperties() override {
        return m_properties.AddRefPtr();
    }
    void Execute() override {
        std::wstring file = m_properties->GetProperty(L"File");
        std::wstring meta = m_properties->GetProperty(L"UseFdoMetadata");
        if (file.empty())
            ThrowCommand(L"The data store property File is empty.");
        if (file.find(L'"') != std::wstring::npos)
            ThrowCommand(L"The file path contains a double quote, which a connection string "
                         L"cannot carry; choose a path without '\"'.");
        bool useMeta = meta == L"TRUE" || meta == L"true" || meta == L"True" || meta == L"1" ||
                       meta == L"yes" || meta == L"YES";
        std::shared_ptr<Db> db = Db::Create(ToUtf8(file));
        try {
            db->useMetadata = useMeta;
            InTransaction(*db, [&] { CreateMetadataTables(*db, useMeta); });
        } catch (...) {
            db.reset();
            std::remove(ToUtf8(file).c_str());
            throw;
        }
    }

protected:
    ~CreateDataStoreCommand() override = default;

private:
    FdoPtr<PropertyDictionary> m_properties;
};

// --- SQL -------------------------------------------------------------------------

class SqlCommand : public Command<FdoISQLCommand> {
public:
    using Command::Command;
    FdoString* GetSQLStatement() override { return m_sql.c_str(); }
    void SetSQLStatement(FdoString* value) override { m_sql = value ? value : L""; }
    FdoInt32 ExecuteNonQuery() override {
        std::shared_ptr<Db> db = m_connection->Database();
        if (m_sql.empty())
            ThrowCommand(L"No SQL statement was set.");
        // The statements may write: open readers of this connection let go first. They may
        // read or change anything, the notes of paused triggers and the triggers included.
        db->SpoolReaders();
        db->ResumeTriggers();
        // The statements may change the tables: the next command reads them again.
        m_connection->ForgetClasses();
        const std::string text = ToUtf8(m_sql);
        sqlite3* h = db->handle();
        const char* next = text.c_str();
        FdoInt32 changed = 0;
        while (next && *next) {
            sqlite3_stmt* raw = nullptr;
            const char* tail = nullptr;
            if (sqlite3_prepare_v2(h, next, -1, &raw, &tail) != SQLITE_OK) {
                sqlite3_finalize(raw);
                ThrowCommand(L"SQLite statement failed: " +
                             FromUtf8(std::string(sqlite3_errmsg(h))));
            }
            next = tail;
            if (!raw)
                continue; // only a comment or blanks
            std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(raw, sqlite3_finalize);
            const int before = sqlite3_total_changes(h);
            int rc = SQLITE_ROW;
            while (rc == SQLITE_ROW)
                rc = sqlite3_step(raw);
            if (rc != SQLITE_DONE)
                ThrowCommand(L"SQLite statement failed: " +
                             FromUtf8(std::string(sqlite3_errmsg(h))));
            // Rows of the statement itself, not those its triggers wrote.
            if (sqlite3_total_changes(h) != before)
                changed += sqlite3_changes(h);
        }
        return changed;
    }

protected:
    ~SqlCommand() override = default;

private:
    std::wstring m_sql;
};

} // namespace

const std::vector<FdoInt32>& CommandTypes() {
    static const std::vector<FdoInt32> types = {FdoCommandType_Select,
                                                FdoCommandType_Insert,
                                                FdoCommandType_Delete,
                                                FdoCommandType_Update,
                                                FdoCommandType_DescribeSchema,
                                                FdoCommandType_ApplySchema,
                                                FdoCommandType_CreateSpatialContext,
                                                FdoCommandType_GetSpatialContexts,
                                                FdoCommandType_SelectAggregates,
                                                FdoCommandType_CreateDataStore,
                                                FdoCommandType_ExtendedSelect,
                                                FdoCommandType_SQLCommand};
    return types;
}

FdoICommand* MakeCommand(Connection* c, FdoInt32 type) {
    switch (type) {
    case FdoCommandType_Select:
    case FdoCommandType_ExtendedSelect:
        return new SelectCommand(c);
    case FdoCommandType_Insert:
        return new InsertCommand(c);
    case FdoCommandType_Delete:
        return new DeleteCommand(c);
    case FdoCommandType_Update:
        return new UpdateCommand(c);
    case FdoCommandType_DescribeSchema:
        return new DescribeSchemaCommand(c);
    case FdoCommandType_ApplySchema:
        return new ApplySchemaCommand(c);
    case FdoCommandType_CreateSpatialContext:
        return new CreateSpatialContextCommand(c);
    case FdoCommandType_GetSpatialContexts:
        return new provider_support::GetSpatialContextsCommand<Connection>(c);
    case FdoCommandType_SelectAggregates:
        return new AggregatesCommand(c);
    case FdoCommandType_CreateDataStore:
        return new CreateDataStoreCommand(c);
    case FdoCommandType_SQLCommand:
        return new SqlCommand(c);
    default:
        return nullptr;
    }
}

} // namespace sqlite_provider
