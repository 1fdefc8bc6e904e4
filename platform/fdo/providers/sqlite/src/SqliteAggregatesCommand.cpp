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

} // namespace

FdoIDataReader* AggregatesCommand::Execute() {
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
            const bool orderable = col.type == FdoDataType_String || col.type == FdoDataType_CLOB ||
                                   col.type == FdoDataType_DateTime;
            agg.ordered = (kind == Min || kind == Max) && orderable;
            if (!agg.ordered && !IsNumeric(col.type))
                ThrowCommand(L"'" + name + L"' needs a " +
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
                              Quote(info->columns[static_cast<size_t>(aggs[i].column)].name) + ")");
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
                    double x0, y0, x1, y1;
                    if (FdoSpatialUtility::GetExtents(
                            reinterpret_cast<const FdoByte*>(c.bytes.data()),
                            static_cast<FdoInt32>(c.bytes.size()), x0, y0, x1, y1)) {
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

} // namespace sqlite_provider
