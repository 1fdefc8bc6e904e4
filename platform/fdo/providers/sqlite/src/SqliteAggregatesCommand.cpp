#include "SqliteAggregatesCommand.h"
#include "SqliteCommandSupport.h"
#include "SqliteEnvelopeIndex.h"
#include "SqliteReaders.h"

#include "AggregateCalls.h"

#include "Fdo/FdoSpatialUtility.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace sqlite_provider {

namespace {

using provider_support::AggregateCall;
using provider_support::ReadAggregateCalls;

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

enum Kind { CountAll, CountColumn, Extents, Min, Max, Sum, Avg };

struct Agg {
    std::wstring name;
    Kind kind;
    int column;
    // Min and Max of text, date and time columns compare the stored values.
    bool ordered = false;
};

// The aggregate a call asks for, checked against the property it names.
Agg ReadAggregate(const ClassInfo& info, const AggregateCall& call) {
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
        ThrowCommand(L"The aggregate function '" + name + L"' is not supported by this provider.");
    Agg agg{call.alias, kind, column};
    if (kind == Extents && !info.columns[static_cast<size_t>(column)].geometry)
        ThrowCommand(L"SpatialExtents needs a geometry property.");
    if (kind >= Min) {
        const ColumnInfo& col = info.columns[static_cast<size_t>(column)];
        if (col.geometry)
            ThrowCommand(L"'" + name + L"' needs a data property.");
        const bool orderable = col.type == FdoDataType_String || col.type == FdoDataType_CLOB ||
                               col.type == FdoDataType_DateTime;
        agg.ordered = (kind == Min || kind == Max) && orderable;
        if (!agg.ordered && !IsNumeric(col.type))
            ThrowCommand(L"'" + name + L"' needs a " +
                         (kind == Min || kind == Max ? L"numeric, text or date" : L"numeric") +
                         L" property; '" + col.name + L"' is not one.");
    }
    return agg;
}

// What the rows give each aggregate so far.
struct Tally {
    explicit Tally(size_t n)
        : out(n), minx(n, DBL_MAX), miny(n, DBL_MAX), maxx(n, -DBL_MAX), maxy(n, -DBL_MAX),
          total(n, 0.0), counts(n, 0), seen(n, false) {}

    std::vector<Cell> out;
    std::vector<double> minx, miny, maxx, maxy, total;
    std::vector<sqlite3_int64> counts;
    std::vector<bool> seen;

    void Add(const Agg& a, size_t i, const Row& row) {
        if (a.kind == CountAll) {
            ++counts[i];
            return;
        }
        const Cell& c = row[static_cast<size_t>(a.column)];
        if (c.kind == Cell::Null)
            return;
        ++counts[i];
        if (a.kind == Extents)
            AddExtent(i, c);
        else if (a.ordered)
            AddOrdered(a, i, c);
        else
            AddNumber(i, c);
    }

private:
    void AddExtent(size_t i, const Cell& c) {
        if (c.kind != Cell::Blob)
            return;
        double x0, y0, x1, y1;
        if (FdoSpatialUtility::GetExtents(reinterpret_cast<const FdoByte*>(c.bytes.data()),
                                          static_cast<FdoInt32>(c.bytes.size()), x0, y0, x1, y1)) {
            minx[i] = std::min(minx[i], x0);
            miny[i] = std::min(miny[i], y0);
            maxx[i] = std::max(maxx[i], x1);
            maxy[i] = std::max(maxy[i], y1);
            seen[i] = true;
        }
    }

    void AddOrdered(const Agg& a, size_t i, const Cell& c) {
        const int order = seen[i] ? StoredOrder(c, out[i]) : 0;
        if (!seen[i] || (a.kind == Min ? order < 0 : order > 0))
            out[i] = c;
        seen[i] = true;
    }

    void AddNumber(size_t i, const Cell& c) {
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
};

// Counts alone, with no filter left to evaluate here: one query answers them all.
void CountInSql(Db& db, const ClassInfo& info, const Selection& sel, const std::vector<Agg>& aggs,
                Tally& tally) {
    std::string sql = "SELECT ";
    for (size_t i = 0; i < aggs.size(); ++i)
        sql +=
            (i ? ", " : "") +
            (aggs[i].kind == CountAll
                 ? std::string("count(*)")
                 : "count(" + Quote(info.columns[static_cast<size_t>(aggs[i].column)].name) + ")");
    sql += " FROM " + Quote(info.name);
    if (!sel.where.empty())
        sql += " WHERE " + sel.where;
    Stmt s(db.handle(), sql);
    BindAll(s, sel.binds);
    s.Step();
    for (size_t i = 0; i < aggs.size(); ++i)
        tally.counts[i] = s.Int(static_cast<int>(i));
}

// The reader's column of one aggregate, its value left in the tally's out.
ReaderColumn ResultColumn(const ClassInfo& info, const Agg& a, size_t i, Tally& tally) {
    Cell& c = tally.out[i];
    ReaderColumn col{a.name, false, FdoDataType_Double, static_cast<int>(i)};
    switch (a.kind) {
    case CountAll:
    case CountColumn:
        col.type = FdoDataType_Int64;
        c.kind = Cell::Int;
        c.i = tally.counts[i];
        break;
    case Extents:
        col.geometry = true;
        if (tally.seen[i]) {
            // The extent as a closed XY polygon of five points.
            const double minx = tally.minx[i], miny = tally.miny[i];
            const double maxx = tally.maxx[i], maxy = tally.maxy[i];
            int32_t head[4] = {3, 0, 1, 5};
            double pts[10] = {minx, miny, maxx, miny, maxx, maxy, minx, maxy, minx, miny};
            c.kind = Cell::Blob;
            c.bytes.assign(reinterpret_cast<const char*>(head), sizeof head);
            c.bytes.append(reinterpret_cast<const char*>(pts), sizeof pts);
        }
        break;
    default:
        if (a.ordered) {
            // The stored value itself, of the column's type (a date as its text).
            col.type = info.columns[static_cast<size_t>(a.column)].type;
        } else if (tally.seen[i]) {
            c.kind = Cell::Real;
            c.d = a.kind == Min   ? tally.minx[i]
                  : a.kind == Max ? tally.maxx[i]
                  : a.kind == Sum ? tally.total[i]
                                  : tally.total[i] / static_cast<double>(tally.counts[i]);
        }
    }
    return col;
}

} // namespace

FdoIDataReader* AggregatesCommand::Execute() {
    if (m_distinct)
        ThrowCommand(L"Distinct aggregates are not supported by this provider.");
    std::shared_ptr<Db> db = m_connection->Database();
    std::shared_ptr<const ClassInfo> info = Class();
    BeforeReading(*db, *info);
    std::vector<Agg> aggs;
    for (const AggregateCall& call : ReadAggregateCalls(*info, m_properties.Get(), L"."))
        aggs.push_back(ReadAggregate(*info, call));
    Selection sel = BuildSelection(*info, m_filter);
    RefreshEnvelopes(*db, *info, sel);
    Tally tally(aggs.size());
    bool sqlOnly = sel.residual.empty();
    for (const Agg& a : aggs)
        sqlOnly = sqlOnly && (a.kind == CountAll || a.kind == CountColumn);
    if (sqlOnly && !aggs.empty()) {
        CountInSql(*db, *info, sel, aggs, tally);
    } else {
        StmtSource source(db, info, sel, SelectSql(*info, sel));
        Row row;
        while (source.Next(row))
            for (size_t i = 0; i < aggs.size(); ++i)
                tally.Add(aggs[i], i, row);
    }
    std::vector<ReaderColumn> columns;
    for (size_t i = 0; i < aggs.size(); ++i)
        columns.push_back(ResultColumn(*info, aggs[i], i, tally));
    std::vector<Row> rows{tally.out};
    return new DataReader(std::make_unique<MemorySource>(std::move(rows)), std::move(columns),
                          ValueTyping::Dynamic);
}

} // namespace sqlite_provider
