#include "OgrFilter.h"

#include "FilterParts.h"
#include "RowEvaluator.h"

#include "Fdo/FdoCondition.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace ogr_provider {

namespace {

// --- attribute filter text ------------------------------------------------------

// A text literal OGR and every SQL dialect behind it read the same way:
// single quotes doubled; backslashes and control characters (which some
// servers treat as escapes) keep the condition in memory instead.
bool Unsafe(wchar_t c) {
    return c == L'\\' || c < 0x20 || c == 0x7F;
}

bool QuoteText(const std::wstring& s, std::string& out) {
    for (wchar_t c : s)
        if (Unsafe(c))
            return false;
    out = "'";
    for (char ch : ToUtf8(s)) {
        if (ch == '\'')
            out += '\'';
        out += ch;
    }
    out += "'";
    return true;
}

class Writer final : public provider_support::FilterWriter {
public:
    Writer(const ClassInfo& info, const Dialect& dialect) : m_info(info), m_dialect(dialect) {}

private:
    bool Condition(FdoFilter* f, std::string& out) override {
        if (auto* c = dynamic_cast<FdoComparisonCondition*>(f)) {
            // LIKE differs in case handling between OGR and the servers.
            static const char* const ops[] = {" = ", " <> ", " > ", " >= ", " < ", " <= "};
            int op = c->GetOperation();
            if (op < 0 || op > 5)
                return false;
            FdoPtr<FdoExpression> l = c->GetLeftExpression(), r = c->GetRightExpression();
            std::string ls, rs;
            bool lt = false, rt = false;
            if (!l || !r || !Operand(l, ls, lt) || !Operand(r, rs, rt) || lt != rt)
                return false;
            out = "(" + ls + ops[op] + rs + ")";
            return true;
        }
        if (auto* in = dynamic_cast<FdoInCondition*>(f)) {
            FdoPtr<FdoIdentifier> p = in->GetPropertyName();
            FdoPtr<FdoValueExpressionCollection> values = in->GetValues();
            std::string ps, list;
            bool pt = false;
            if (!p || !Identifier(p, ps, pt) || values->GetCount() == 0)
                return false;
            for (FdoInt32 i = 0; i < values->GetCount(); ++i) {
                FdoPtr<FdoValueExpression> v = values->GetItem(i);
                std::string vs;
                bool vt = false;
                if (!Literal(v, vs, vt) || vt != pt)
                    return false;
                list += (i ? ", " : "") + vs;
            }
            out = "(" + ps + " IN (" + list + "))";
            return true;
        }
        if (auto* n = dynamic_cast<FdoNullCondition*>(f)) {
            FdoPtr<FdoIdentifier> p = n->GetPropertyName();
            std::string ps;
            bool pt = false;
            // The id is never null: its test stays in memory.
            if (!p || !Identifier(p, ps, pt) ||
                m_info.columns[static_cast<size_t>(ColumnOf(m_info, p))].identity)
                return false;
            out = "(" + ps + " IS NULL)";
            return true;
        }
        return false; // LIKE, spatial and distance conditions
    }

    // `text` tells text operands from numbers: a comparison of the two kinds
    // stays in memory, since dialects disagree on it.
    bool Operand(FdoExpression* e, std::string& out, bool& text) {
        if (auto* id = dynamic_cast<FdoIdentifier*>(e))
            return Identifier(id, out, text);
        return Literal(e, out, text);
    }

    // Only attribute fields of the layer, spelled as the layer spells them.
    bool Identifier(FdoIdentifier* id, std::string& out, bool& text) {
        if (dynamic_cast<FdoComputedIdentifier*>(id))
            return false;
        const ColumnInfo& c = m_info.columns[static_cast<size_t>(ColumnOf(m_info, id))];
        if (c.identity) {
            if (m_dialect.fid.empty())
                return false;
            text = false;
            out = m_dialect.fid;
            return true;
        }
        if (c.geometry || c.type == FdoDataType_BLOB || c.type == FdoDataType_DateTime ||
            c.type == FdoDataType_Boolean)
            return false;
        for (wchar_t ch : c.name)
            if (ch == L'"' || Unsafe(ch))
                return false;
        text = c.type == FdoDataType_String;
        out = "\"" + ToUtf8(c.name) + "\"";
        return true;
    }

    bool Literal(FdoExpression* e, std::string& out, bool& text) {
        auto* dv = dynamic_cast<FdoDataValue*>(e);
        if (!dv || dv->IsNull())
            return false;
        text = dv->GetDataType() == FdoDataType_String;
        char buf[64];
        switch (dv->GetDataType()) {
        case FdoDataType_Byte:
        case FdoDataType_Int16:
        case FdoDataType_Int32:
        case FdoDataType_Int64: {
            Cell c;
            LiteralToCell(dv, c);
            std::snprintf(buf, sizeof buf, "%" PRId64, c.i);
            out = buf;
            return true;
        }
        case FdoDataType_Double:
        case FdoDataType_Decimal:
        case FdoDataType_Single: {
            Cell c;
            LiteralToCell(dv, c);
            if (!std::isfinite(c.d))
                return false;
            // The shortest text that reads back as the value, in every locale.
            const auto r = std::to_chars(buf, buf + sizeof buf, c.d);
            if (r.ec != std::errc())
                return false;
            out.assign(buf, r.ptr);
            if (out.find_first_of(".eE") == std::string::npos)
                out += ".0";
            return true;
        }
        case FdoDataType_String:
            return QuoteText(static_cast<FdoStringValue*>(dv)->GetString(), out);
        default:
            return false; // booleans, dates and large objects differ between dialects
        }
    }

    const ClassInfo& m_info;
    const Dialect& m_dialect;
};

} // namespace

Dialect DialectOf(const char* driver, const char* fidColumn) {
    Dialect d;
    const std::string name = driver ? driver : "";
    if (name == "MySQL") {
        d.sends = false;
        return d;
    }
    if (fidColumn && *fidColumn) {
        for (const char* p = fidColumn; *p; ++p)
            if (*p == '"' || Unsafe(static_cast<unsigned char>(*p)))
                return d;
        d.fid = std::string("\"") + fidColumn + "\"";
        return d;
    }
    // File drivers whose layers filter with OGR's own SQL, which knows the
    // special field FID.
    static const char* const kOgrSql[] = {
        "ESRI Shapefile", "GeoJSON", "GeoJSONSeq",   "CSV", "FlatGeobuf", "GML", "KML",
        "LIBKML",         "GPX",     "MapInfo File", "DXF"};
    for (const char* k : kOgrSql)
        if (name == k)
            d.fid = "FID";
    return d;
}

Selection BuildSelection(const ClassInfo& info, FdoFilter* filter, const Dialect& dialect) {
    Selection sel;
    if (!filter)
        return sel;
    std::vector<std::string> texts;
    for (FdoPtr<FdoFilter>& part : provider_support::Conjuncts(filter)) {
        std::string text;
        Writer writer(info, dialect);
        if (dialect.sends && writer.Filter(part, text)) {
            texts.push_back(text);
            continue;
        }
        sel.residual.push_back(part);
        // OGR's spatial filter keeps the features whose geometry (not only
        // its envelope) meets the rectangle: a sound first cut for every
        // condition that needs the geometries to meet, never for one on
        // envelopes. The exact test runs here.
        provider_support::EnvelopeSearch search;
        if (!provider_support::AsEnvelopeSearch(part, search) ||
            ColumnOf(info, search.property.Get()) != info.geometry)
            continue;
        if (auto* sc = dynamic_cast<FdoSpatialCondition*>(part.Get());
            sc && sc->GetOperation() == FdoSpatialOperations_EnvelopeIntersects) {
            double x0, y0, x1, y1;
            if (!search.Extent(x0, y0, x1, y1))
                sel.none = true;
            continue;
        }
        double x0, y0, x1, y1;
        if (!search.Extent(x0, y0, x1, y1)) {
            sel.none = true;
            continue;
        }
        if (sel.hasBox) {
            x0 = std::max(x0, sel.minX);
            y0 = std::max(y0, sel.minY);
            x1 = std::min(x1, sel.maxX);
            y1 = std::min(y1, sel.maxY);
            if (x0 > x1 || y0 > y1)
                sel.none = true;
        }
        sel.hasBox = true;
        sel.minX = x0;
        sel.minY = y0;
        sel.maxX = x1;
        sel.maxY = y1;
    }
    for (size_t i = 0; i < texts.size(); ++i)
        sel.attributeFilter += (i ? " AND " : "") + texts[i];
    return sel;
}

Selection InMemory(FdoFilter* filter) {
    Selection sel;
    if (filter)
        sel.residual.push_back(FdoPtr<FdoFilter>(FdoSafeAddRef(filter)));
    return sel;
}

bool Meets(const ClassInfo& info, const Selection& selection, const Row& row) {
    return provider_support::RowMeetsAll(selection.residual, info, row,
                                         provider_support::DateLiterals::AsDates);
}

} // namespace ogr_provider
