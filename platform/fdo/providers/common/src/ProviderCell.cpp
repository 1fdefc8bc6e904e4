#include "ProviderCell.h"
#include "ProviderText.h"

#include "Fdo/FdoDataValue.h"
#include "Fdo/FdoGeometryValue.h"
#include "Fdo/FdoPtr.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <tuple>

namespace provider_support {

namespace {

// The C locale, for number texts that must not follow the process's LC_NUMERIC (a Qt
// program takes it from the environment: "2.5" would read as 2 under a decimal comma).
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// The calling thread in the C locale while it lives.
class CNumbers {
public:
    CNumbers() : m_old(uselocale(CLocale())) {}
    ~CNumbers() { uselocale(m_old); }
    CNumbers(const CNumbers&) = delete;
    CNumbers& operator=(const CNumbers&) = delete;

private:
    locale_t m_old;
};

void AssignBytes(FdoByteArray* bytes, Cell& c) {
    if (bytes)
        c.bytes.assign(reinterpret_cast<const char*>(bytes->GetData()),
                       static_cast<size_t>(bytes->GetCount()));
}

} // namespace

bool DataValueToCell(FdoExpression* e, Cell& c) {
    c = Cell();
    auto* dv = dynamic_cast<FdoDataValue*>(e);
    if (!dv)
        return false;
    if (dv->IsNull())
        return true;
    switch (dv->GetDataType()) {
    case FdoDataType_Boolean:
        c.kind = Cell::Int;
        c.i = static_cast<FdoBooleanValue*>(dv)->GetBoolean() ? 1 : 0;
        return true;
    case FdoDataType_Byte:
        c.kind = Cell::Int;
        c.i = static_cast<FdoByteValue*>(dv)->GetByte();
        return true;
    case FdoDataType_Int16:
        c.kind = Cell::Int;
        c.i = static_cast<FdoInt16Value*>(dv)->GetInt16();
        return true;
    case FdoDataType_Int32:
        c.kind = Cell::Int;
        c.i = static_cast<FdoInt32Value*>(dv)->GetInt32();
        return true;
    case FdoDataType_Int64:
        c.kind = Cell::Int;
        c.i = static_cast<FdoInt64Value*>(dv)->GetInt64();
        return true;
    case FdoDataType_Double:
        c.kind = Cell::Real;
        c.d = static_cast<FdoDoubleValue*>(dv)->GetDouble();
        return true;
    case FdoDataType_Decimal:
        c.kind = Cell::Real;
        c.d = static_cast<FdoDecimalValue*>(dv)->GetDecimal();
        return true;
    case FdoDataType_Single:
        c.kind = Cell::Real;
        c.d = static_cast<FdoSingleValue*>(dv)->GetSingle();
        return true;
    case FdoDataType_String: {
        FdoString* s = static_cast<FdoStringValue*>(dv)->GetString();
        c.kind = Cell::Text;
        c.bytes = ToUtf8(s);
        return true;
    }
    case FdoDataType_DateTime:
        c.kind = Cell::Date;
        c.dt = static_cast<FdoDateTimeValue*>(dv)->GetDateTime();
        return true;
    case FdoDataType_BLOB:
    case FdoDataType_CLOB: {
        FdoPtr<FdoByteArray> a = static_cast<FdoLOBValue*>(dv)->GetData();
        c.kind = dv->GetDataType() == FdoDataType_CLOB ? Cell::Text : Cell::Blob;
        AssignBytes(a, c);
        return true;
    }
    }
    return false;
}

bool LiteralToCell(FdoExpression* e, Cell& c) {
    if (auto* g = dynamic_cast<FdoGeometryValue*>(e)) {
        c = Cell();
        FdoPtr<FdoByteArray> a = g->GetGeometry();
        if (a) {
            c.kind = Cell::Blob;
            AssignBytes(a, c);
        }
        return true;
    }
    return DataValueToCell(e, c);
}

std::string CellText(const Cell& c) {
    if (c.kind == Cell::Int)
        return std::to_string(c.i);
    if (c.kind == Cell::Real)
        return RealText("%.17g", c.d);
    return c.bytes;
}

std::string RealText(const char* format, double value) {
    CNumbers c;
    char buf[512];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

double TextToReal(const char* text) {
    return text ? strtod_l(text, nullptr, CLocale()) : 0;
}

std::optional<int> CompareCells(const Cell& a, const Cell& b) {
    if (a.kind == Cell::Null || b.kind == Cell::Null)
        return std::nullopt;
    if (a.Numeric() && b.Numeric()) {
        if (a.kind == Cell::Int && b.kind == Cell::Int)
            return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
        double x = a.AsReal(), y = b.AsReal();
        if (std::isnan(x) || std::isnan(y))
            return std::nullopt;
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if ((a.kind == Cell::Text || a.kind == Cell::Blob) &&
        (b.kind == Cell::Text || b.kind == Cell::Blob)) {
        int r = a.bytes.compare(b.bytes);
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    if (a.kind == Cell::Date && b.kind == Cell::Date) {
        auto key = [](const FdoDateTime& d) {
            return std::make_tuple(d.year, d.month, d.day, d.hour, d.minute, d.seconds);
        };
        return key(a.dt) < key(b.dt) ? -1 : key(b.dt) < key(a.dt) ? 1 : 0;
    }
    return std::nullopt;
}

std::string DateTimeToText(const FdoDateTime& dt) {
    char buf[64];
    std::string out;
    if (dt.year != -1) {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", dt.year, dt.month, dt.day);
        out = buf;
    }
    if (dt.hour != -1) {
        if (!out.empty())
            out += ' ';
        double whole = static_cast<double>(static_cast<int>(dt.seconds));
        if (static_cast<double>(dt.seconds) == whole)
            std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", dt.hour, dt.minute,
                          static_cast<int>(dt.seconds));
        else {
            CNumbers c;
            std::snprintf(buf, sizeof buf, "%02d:%02d:%06.3f", dt.hour, dt.minute,
                          static_cast<double>(dt.seconds));
        }
        out += buf;
    }
    return out;
}

bool TextToDateTime(const std::string& text, FdoDateTime& dt) {
    CNumbers c;
    dt = FdoDateTime();
    int y, mo, d, h, mi, n = 0;
    double s = 0;
    const char* p = text.c_str();
    if (std::sscanf(p, "%d-%d-%d%n", &y, &mo, &d, &n) == 3 && n >= 8) {
        dt.year = static_cast<FdoInt16>(y);
        dt.month = static_cast<FdoInt8>(mo);
        dt.day = static_cast<FdoInt8>(d);
        p += n;
        if (*p == 0)
            return true;
        if (*p != ' ' && *p != 'T')
            return false;
        ++p;
    }
    n = 0;
    if (std::sscanf(p, "%d:%d:%lf%n", &h, &mi, &s, &n) == 3 && p[n] == 0) {
        dt.hour = static_cast<FdoInt8>(h);
        dt.minute = static_cast<FdoInt8>(mi);
        dt.seconds = static_cast<FdoFloat>(s);
        return true;
    }
    return false;
}

} // namespace provider_support
