/*
 * Converts values between FDO expressions, the providers' Cell and text, and compares cells.
 * Literals and data values become cells of a few kinds, which CellText and CompareCells then work
 * on without knowing the FDO type. Number and date texts use the C locale whatever the process has
 * set. Dates have a quick path for the usual form in each direction and fall back to the C
 * library's formatter or scanner for the rest.
 */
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
    // Made once on first use and kept for the life of the process, so threads can share it and no
    // caller frees it.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// The calling thread in the C locale while it lives.
class CNumbers {
public:
    // uselocale changes only the calling thread and returns its former locale, which the
    // destructor puts back, so nested guards unwind correctly.
    CNumbers() : m_old(uselocale(CLocale())) {}
    ~CNumbers() { uselocale(m_old); }
    CNumbers(const CNumbers&) = delete;
    CNumbers& operator=(const CNumbers&) = delete;

private:
    locale_t m_old;
};

// A null array leaves the cell's bytes as they are, which is empty for the freshly reset cells
// passed here.
void AssignBytes(FdoByteArray* bytes, Cell& c) {
    if (bytes)
        c.bytes.assign(reinterpret_cast<const char*>(bytes->GetData()),
                       static_cast<size_t>(bytes->GetCount()));
}

} // namespace

// True means that `e` was a data value and `c` now describes it, a null value included; false
// means that it is no data value or is of a type not listed below.
bool DataValueToCell(FdoExpression* e, Cell& c) {
    // Resets the cell first, so that one reused from row to row keeps nothing of the previous
    // value.
    c = Cell();
    // The expression type names the class (a cast per value of every written row is dear).
    if (!e || e->GetExpressionType() != FdoExpressionItemType_DataValue)
        return false;
    // The static casts from here on rest on GetExpressionType and GetDataType naming the real
    // class; a wrong answer from either would make them undefined.
    auto* dv = static_cast<FdoDataValue*>(e);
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
        // CLOB bytes are taken over as they stand, without the conversion that String values go
        // through.
        c.kind = dv->GetDataType() == FdoDataType_CLOB ? Cell::Text : Cell::Blob;
        AssignBytes(a, c);
        return true;
    }
    }
    return false;
}

// Also accepts geometry values, which become blobs of their bytes. A geometry value without bytes
// gives a default cell and still returns true.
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
    // Seventeen significant digits are enough to read the same double back, at the price of texts
    // such as 0.10000000000000001 for 0.1.
    if (c.kind == Cell::Real)
        return RealText("%.17g", c.d);
    // Text and blob cells give their raw bytes. The date field is not read here; DateTimeToText
    // writes dates.
    return c.bytes;
}

std::string RealText(const char* format, double value) {
    CNumbers c;
    char buf[512];
    // snprintf cuts a result that would not fit, so the text has at most 511 characters.
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

double TextToReal(const char* text) {
    // Reads the leading number and ignores what follows it; null, or text that starts with no
    // number, gives 0.
    return text ? strtod_l(text, nullptr, CLocale()) : 0;
}

// Gives -1, 0 or 1, or no value when the two cells have no order: either is null, a number is NaN,
// or the kinds do not go together, such as text with a number.
std::optional<int> CompareCells(const Cell& a, const Cell& b) {
    if (a.kind == Cell::Null || b.kind == Cell::Null)
        return std::nullopt;
    if (a.Numeric() && b.Numeric()) {
        // Two integers are compared as such, because doubles cannot tell 9007199254740992 from
        // 9007199254740993.
        if (a.kind == Cell::Int && b.kind == Cell::Int)
            return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
        double x = a.AsReal(), y = b.AsReal();
        if (std::isnan(x) || std::isnan(y))
            return std::nullopt;
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if ((a.kind == Cell::Text || a.kind == Cell::Blob) &&
        (b.kind == Cell::Text || b.kind == Cell::Blob)) {
        // A bytewise comparison, which for UTF-8 is the order of code points and not that of any
        // language; a text sorts after its own prefix.
        int r = a.bytes.compare(b.bytes);
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    if (a.kind == Cell::Date && b.kind == Cell::Date) {
        // The fields run from the most to the least significant. An absent part is marked by -1,
        // so a bare date sorts before midnight of the same day.
        auto key = [](const FdoDateTime& d) {
            return std::make_tuple(d.year, d.month, d.day, d.hour, d.minute, d.seconds);
        };
        return key(a.dt) < key(b.dt) ? -1 : key(b.dt) < key(a.dt) ? 1 : 0;
    }
    return std::nullopt;
}

namespace {

// Fills from the right and pads with zeros: 7 in width 2 gives "07". Digits beyond the width are
// lost and a negative value gives no digits, so callers rule out both first.
void PutDigits(char* out, int value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10)
        out[i] = static_cast<char>('0' + value % 10);
}

// The common stamp, with every field in its calendar range and the seconds a whole number of
// milliseconds away from a tie, written without the formatter (one per row of an import).
// Anything else returns false and goes through snprintf, whose text this matches.
bool PlainDateTimeText(const FdoDateTime& dt, std::string& out) {
    const bool hasDate = dt.year != -1, hasTime = dt.hour != -1;
    if (hasDate && (dt.year < 0 || dt.year > 9999 || dt.month < 0 || dt.day < 0))
        return false;
    if (!hasDate && !hasTime)
        return false;
    // The seconds are tested with negated comparisons, so NaN fails them as well and goes to the
    // formatter.
    if (hasTime && (dt.hour < 0 || dt.minute < 0 || !(dt.seconds >= 0.0f) || !(dt.seconds < 60.0f)))
        return false;
    // Room for the longest form, "2024-01-02 03:04:05.678", which has 23 characters; no NUL is
    // stored, as assign gets the length.
    char buf[23];
    int n = 0;
    if (hasDate) {
        PutDigits(buf, dt.year, 4);
        buf[4] = '-';
        PutDigits(buf + 5, dt.month, 2);
        buf[7] = '-';
        PutDigits(buf + 8, dt.day, 2);
        n = 10;
    }
    if (!hasTime) {
        out.assign(buf, static_cast<size_t>(n));
        return true;
    }
    // A float times 1000 is exact in a double, so the rounding below is the formatter's
    // except at a tie, which is left to it.
    const double ms = static_cast<double>(dt.seconds) * 1000.0;
    const double whole = std::floor(ms);
    const bool integral = ms == whole;
    // 0.0625 s is 62.5 ms, exactly between two results, so the formatter decides.
    if (!integral && ms - whole == 0.5)
        return false;
    // Rounds to the nearest millisecond before splitting, so the carry reaches the seconds: 5.9996
    // becomes 6000 ms and is written "06.000".
    const int total = static_cast<int>(ms - whole > 0.5 ? whole + 1 : whole);
    if (hasDate)
        buf[n++] = ' ';
    PutDigits(buf + n, dt.hour, 2);
    buf[n + 2] = ':';
    PutDigits(buf + n + 3, dt.minute, 2);
    buf[n + 5] = ':';
    // A whole second is written without decimals, as the formatter's "%02d" does.
    if (static_cast<double>(dt.seconds) == std::floor(static_cast<double>(dt.seconds))) {
        PutDigits(buf + n + 6, static_cast<int>(dt.seconds), 2);
        out.assign(buf, static_cast<size_t>(n + 8));
        return true;
    }
    PutDigits(buf + n + 6, total / 1000, 2);
    buf[n + 8] = '.';
    PutDigits(buf + n + 9, total % 1000, 3);
    out.assign(buf, static_cast<size_t>(n + 12));
    return true;
}

} // namespace

std::string DateTimeToText(const FdoDateTime& dt) {
    char buf[64];
    std::string out;
    // PlainDateTimeText has two places for each of these fields and does not check their upper
    // limits itself, so larger values must be kept from it.
    if (dt.month < 100 && dt.day < 100 && dt.hour < 100 && dt.minute < 100 &&
        PlainDateTimeText(dt, out))
        return out;
    // A year of -1 means no date and an hour of -1 no time; with both absent the text is empty.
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
            // Keeps the decimal separator a point; the whole-second form above has none and needs
            // no guard.
            CNumbers c;
            std::snprintf(buf, sizeof buf, "%02d:%02d:%06.3f", dt.hour, dt.minute,
                          static_cast<double>(dt.seconds));
        }
        out += buf;
    }
    return out;
}

namespace {

// Stops at the first character that is no digit. The terminating NUL is one, so a text that is too
// short is not read past its end.
bool Digits(const char* p, int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        value = value * 10 + (p[i] - '0');
    }
    return true;
}

// The text this provider writes ("YYYY-MM-DD HH:MM:SS[.fff]", either part alone), read
// without the scanner; what it does not recognise goes through sscanf, which reads these
// texts alike.
bool PlainTextToDateTime(const std::string& text, FdoDateTime& dt) {
    const char* p = text.c_str();
    size_t n = text.size();
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    // Without dashes at these places the text is taken as a time alone, and the date fields become
    // -1 below.
    if (n >= 10 && p[4] == '-' && p[7] == '-') {
        if (!Digits(p, 4, y) || !Digits(p + 5, 2, mo) || !Digits(p + 8, 2, d))
            return false;
        if (n == 10) {
            dt = FdoDateTime(static_cast<FdoInt16>(y), static_cast<FdoInt8>(mo),
                             static_cast<FdoInt8>(d));
            return true;
        }
        if (p[10] != ' ' && p[10] != 'T')
            return false;
        // Steps over the date and its separator, with `n` kept as the length still left:
        // "2024-03-05T10:20:30.5" has 21 characters and leaves 10 for "10:20:30.5".
        p += 11;
        n -= 11;
    } else {
        y = mo = d = -1;
    }
    if (n < 8 || p[2] != ':' || p[5] != ':' || !Digits(p, 2, h) || !Digits(p + 3, 2, mi))
        return false;
    int whole = 0;
    if (!Digits(p + 6, 2, whole))
        return false;
    double seconds = whole;
    if (n > 8) {
        if (p[8] != '.' || n == 9)
            return false;
        // Allowing digits alone keeps out forms strtod would also take, such as an exponent.
        for (size_t i = 9; i < n; ++i)
            if (p[i] < '0' || p[i] > '9')
                return false;
        // Plain decimal digits read as the scanner's "%lf" reads them.
        char* end = nullptr;
        // Reads from the whole seconds on, so "30.5" is converted in one step; the end check then
        // makes sure that the entire text was used.
        seconds = strtod_l(p + 6, &end, CLocale());
        if (end != p + n)
            return false;
    }
    dt = FdoDateTime(static_cast<FdoInt16>(y), static_cast<FdoInt8>(mo), static_cast<FdoInt8>(d),
                     static_cast<FdoInt8>(h), static_cast<FdoInt8>(mi),
                     static_cast<FdoFloat>(seconds));
    return true;
}

} // namespace

// Use `dt` only after true: on false the scanner path may already have filled in the date fields.
bool TextToDateTime(const std::string& text, FdoDateTime& dt) {
    if (PlainTextToDateTime(text, dt))
        return true;
    CNumbers c;
    // Fields the text does not give keep the values of a default FdoDateTime.
    dt = FdoDateTime();
    int y, mo, d, h, mi, n = 0;
    double s = 0;
    const char* p = text.c_str();
    // The scanner also takes unpadded fields; "2024-1-2" has exactly the 8 characters required. A
    // text with no such date leaves `p` at the start, to be tried as a time.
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
    // The time must reach the end of the text, so "10:20:30x" is refused; %n adds nothing to the
    // count of 3.
    if (std::sscanf(p, "%d:%d:%lf%n", &h, &mi, &s, &n) == 3 && p[n] == 0) {
        dt.hour = static_cast<FdoInt8>(h);
        dt.minute = static_cast<FdoInt8>(mi);
        dt.seconds = static_cast<FdoFloat>(s);
        return true;
    }
    return false;
}

} // namespace provider_support
