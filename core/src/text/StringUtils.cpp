/*
 * Converts strings to and from numbers, booleans, colours, vectors, matrices and code pages, and
 * trims, splits, compares and escapes text. The functions keep no state of their own, but several
 * depend on the current C locale. Code-page conversions cut the text at its first NUL and hand it
 * to codepage. Parsers come in two styles: some return a default value on failure, others return a
 * bool and fill an out parameter.
 */
#include "svcore/text/StringUtils.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <iomanip>
#include <sstream>
#include <unordered_set>
#include <vector>

#include <uuid/uuid.h>

#include "CodePage.h"
#include "svutf8/Utf8Engine.h"

namespace orv {

namespace {

// Length up to the first NUL: what a C library routine would see.
size_t CLength(const std::wstring& s) {
    const size_t p = s.find(L'\0');
    return p == std::wstring::npos ? s.size() : p;
}

size_t CLength(const std::string& s) {
    const size_t p = s.find('\0');
    return p == std::string::npos ? s.size() : p;
}

// Gives 0 to 15, or -1 for a character that is no hex digit.
int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

bool ScanDouble(const std::wstring& text, double& out) {
    // Leading white space is skipped and trailing text ignored, so "1.5abc" reads as 1.5. The
    // decimal point is that of the C locale.
    return std::swscanf(text.c_str(), L"%lf", &out) == 1;
}

// Pieces between the separator characters; an empty text has none.
std::vector<std::wstring> SplitAt(const std::wstring& text, wchar_t sep) {
    // Empty pieces are kept: "a,,b" gives three pieces and "a," gives two, the last one empty.
    std::vector<std::wstring> pieces;
    if (text.empty())
        return pieces;
    size_t start = 0;
    for (;;) {
        const size_t p = text.find(sep, start);
        if (p == std::wstring::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, p - start));
        start = p + 1;
    }
}

template <int N>
Mat<N, double> ParseMat(const std::wstring& text, wchar_t columnSeparator, wchar_t rowSeparator) {
    // Returned as it is constructed whenever the number of pieces does not fit.
    Mat<N, double> identity;
    std::vector<std::wstring> pieces;
    // With one separator for both uses, the text is a flat list of N * N numbers. With two, each
    // row must have exactly N columns, so "1,0;0,1" fits N = 2 while "1,0,0;1" is refused.
    if (columnSeparator == rowSeparator) {
        pieces = SplitAt(text, columnSeparator);
        if (pieces.size() != static_cast<size_t>(N * N))
            return identity;
    } else {
        const std::vector<std::wstring> rows = SplitAt(text, rowSeparator);
        if (rows.size() != static_cast<size_t>(N))
            return identity;
        for (const std::wstring& row : rows) {
            const std::vector<std::wstring> cols = SplitAt(row, columnSeparator);
            if (cols.size() != static_cast<size_t>(N))
                return identity;
            // Appending row after row leaves the pieces in the same order as the flat list.
            pieces.insert(pieces.end(), cols.begin(), cols.end());
        }
    }
    Mat<N, double> m;
    for (int i = 0; i < N * N; ++i) {
        double v = 0.0;
        // An unreadable piece counts as 0 and does not reject the whole matrix.
        if (!ScanDouble(pieces[i], v))
            v = 0.0;
        m.data()[i] = v;
    }
    return m;
}

template <int N>
std::wstring FormatMat(const Mat<N, double>& m, wchar_t columnSeparator, wchar_t rowSeparator) {
    std::wostringstream os;
    // Fifteen significant digits: decimal numbers of up to that length survive a trip through
    // double.
    os.precision(15);
    for (int r = 0; r < N; ++r) {
        if (r > 0)
            os << rowSeparator;
        for (int c = 0; c < N; ++c) {
            if (c > 0)
                os << columnSeparator;
            os << m(r, c);
        }
    }
    return os.str();
}

// Stops at the first text that cannot be read and reports its index; the values before it have
// already reached the sink. A sink that returns false ends the loop early, which still counts as
// success. On success failedIndex is not written.
template <class T, class Scan>
bool ScanArray(const IDataArray<const std::wstring>& texts, IEnumerate<T>& sink,
               unsigned& failedIndex, Scan scan) {
    for (uint32_t i = 0; i < texts.size(); ++i) {
        T v{};
        if (!scan(texts[i], v)) {
            failedIndex = i;
            return false;
        }
        if (!sink.Enumerate(v))
            return true;
    }
    return true;
}

// The single-byte lower-case mapping; only units below U+0100 fold.
wchar_t FoldByte(wchar_t c) {
    // tolower is defined only for values of an unsigned char and EOF, so anything else must be
    // kept away from it. How 0x80 to 0xFF fold depends on the C locale.
    if (c >= 0 && c < 0x100)
        return static_cast<wchar_t>(std::tolower(static_cast<int>(c)));
    return c;
}

// Reads n characters from both sides, so callers check the lengths first.
bool EqualFolded(const wchar_t* a, const wchar_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (FoldByte(a[i]) != FoldByte(b[i]))
            return false;
    return true;
}

bool IsWSpace(wchar_t c) {
    return std::iswspace(static_cast<wint_t>(c)) != 0;
}

} // namespace

// ---- Code pages ----------------------------------------------------------------------------

std::string StringUtils::WString2AcpString(const std::wstring& text) {
    // The code set is looked up on each call, so the result follows later changes of the locale.
    return codepage::FromWide(text.c_str(), CLength(text), codepage::LocaleCodeSet().c_str());
}

// "Ansi" always means code page 1252 here, whatever the locale is.
std::string StringUtils::WString2AnsiString(const std::wstring& text) {
    return codepage::FromWide(text.c_str(), CLength(text), codepage::kCp1252);
}

std::string StringUtils::WString2Utf8String(const std::wstring& text) {
    return codepage::FromWide(text.c_str(), CLength(text), codepage::kUtf8);
}

std::wstring StringUtils::AcpString2WString(const std::string& text) {
    return codepage::ToWide(text.c_str(), CLength(text), codepage::LocaleCodeSet().c_str());
}

std::wstring StringUtils::AnsiString2WString(const std::string& text) {
    return codepage::ToWide(text.c_str(), CLength(text), codepage::kCp1252);
}

std::wstring StringUtils::Utf8String2WString(const std::string& text) {
    return codepage::ToWide(text.c_str(), CLength(text), codepage::kUtf8);
}

void StringUtils::Utf8String2WString(std::wstring& out, const char* text) {
    // Null or empty text leaves out as it was; it is not cleared.
    if (!text || !*text)
        return;
    out = codepage::ToWide(text, std::char_traits<char>::length(text), codepage::kUtf8);
}

bool StringUtils::SupportedInAcp(const std::wstring& text) {
    // The conversion stops at the first NUL, so the comparison has to use the same cut; otherwise
    // a text with an embedded NUL could never match.
    const std::wstring cut = text.substr(0, CLength(text));
    // A character that the locale cannot hold comes back as "?" and so breaks the equality.
    return AcpString2WString(WString2AcpString(cut)) == cut;
}

// ---- Numbers, booleans, colours, vectors, matrices -----------------------------------------

std::wstring StringUtils::Int2String(int64_t value, unsigned width, wchar_t fill) {
    std::wostringstream os;
    // Width is a minimum and 0 means no padding: 42 with width 5 and fill '0' gives "00042", while
    // a longer number is not cut.
    if (width != 0) {
        os.width(width);
        if (fill != L' ')
            os.fill(fill);
    }
    os << value;
    return os.str();
}

int64_t StringUtils::String2Int(const std::wstring& text, int64_t defaultValue) {
    if (text.empty())
        return defaultValue;
    std::wistringstream is(text);
    int64_t v = 0;
    // Just the start has to be a number, so "12abc" gives 12. A number too large for 64 bits fails
    // and gives the default.
    if (!(is >> v))
        return defaultValue;
    return v;
}

bool StringUtils::String2IntC(const std::wstring& text, int64_t& out) {
    // int64_t need not be long long, the type %lld writes to, so the value goes through a local.
    // On failure out stays untouched.
    long long v = 0;
    if (std::swscanf(text.c_str(), L"%lld", &v) != 1)
        return false;
    out = static_cast<int64_t>(v);
    return true;
}

bool StringUtils::String2IntC(const std::wstring& text, int& out) {
    return std::swscanf(text.c_str(), L"%d", &out) == 1;
}

double StringUtils::String2Double(const std::wstring& text, double defaultValue) {
    double v = 0.0;
    return ScanDouble(text, v) ? v : defaultValue;
}

bool StringUtils::String2DoubleC(const std::wstring& text, double& out) {
    return std::swscanf(text.c_str(), L"%lf", &out) == 1;
}

bool StringUtils::String2FloatC(const std::wstring& text, float& out) {
    return std::swscanf(text.c_str(), L"%f", &out) == 1;
}

bool StringUtils::String2DoubleC(const IDataArray<const std::wstring>& texts,
                                 IEnumerate<double>& sink, unsigned& failedIndex) {
    // The lambda selects the overload for a single text; the bare name of an overloaded function
    // could not be passed to the template.
    return ScanArray<double>(texts, sink, failedIndex,
                             [](const std::wstring& t, double& v) { return String2DoubleC(t, v); });
}

bool StringUtils::String2FloatC(const IDataArray<const std::wstring>& texts,
                                IEnumerate<float>& sink, unsigned& failedIndex) {
    return ScanArray<float>(texts, sink, failedIndex,
                            [](const std::wstring& t, float& v) { return String2FloatC(t, v); });
}

std::wstring StringUtils::Double2String(double value, int precision) {
    // NaN has no number to show and is written as "0".
    if (std::isnan(value))
        return L"0";
    std::wostringstream os;
    // A negative precision means up to 15 significant digits without trailing zeros, otherwise it
    // is the number of decimals: 0.1 gives "0.1" with -1 and "0.10" with 2.
    if (precision < 0)
        os.precision(15);
    else
        os << std::fixed << std::setprecision(precision);
    os << value;
    return os.str();
}

std::wstring StringUtils::Bool2String(bool value, bool numeric) {
    if (numeric)
        return value ? L"1" : L"0";
    return value ? L"true" : L"false";
}

// One leading '!' inverts the value, so "!Yes" gives false. A word that is not recognised gives
// the default as it is, even after a '!'. White space is not trimmed, so " true" is not
// recognised.
bool StringUtils::String2Bool(const std::wstring& text, bool defaultValue) {
    if (text.empty())
        return defaultValue;
    std::wstring t = ToLowerCase(text);
    bool negate = false;
    if (t[0] == L'!') {
        negate = true;
        t.erase(0, 1);
    }
    if (t == L"true" || t == L"yes" || t == L"y" || t == L"1")
        return !negate;
    if (t == L"false" || t == L"no" || t == L"n" || t == L"0")
        return negate;
    return defaultValue;
}

std::wstring StringUtils::Color2String(const Color4B& color) {
    static const wchar_t digits[] = L"0123456789ABCDEF";
    // The pattern sets the length; all places after the 'x' are overwritten.
    std::wstring s = L"xRRGGBBAA";
    for (int i = 0; i < 4; ++i) {
        // Byte i fills places 1 + 2i and 2 + 2i, high digit first: the second byte goes to places
        // 3 and 4.
        s[1 + 2 * i] = digits[color[i] >> 4];
        s[2 + 2 * i] = digits[color[i] & 0x0F];
    }
    return s;
}

bool StringUtils::String2Color(Color4B& out, const std::wstring& text) {
    const size_t n = text.size();
    // The length covers the leading 'x' or '#' plus six or eight hex digits.
    if ((n != 7 && n != 9) || (text[0] != L'x' && text[0] != L'#'))
        return false;
    // Without alpha digits the colour is opaque: "#FF8000" gives 255, 128, 0, 255. Bytes are
    // gathered here first, so out does not change when a later digit is bad.
    unsigned char bytes[4] = {0, 0, 0, 255};
    const int count = n == 9 ? 4 : 3;
    for (int i = 0; i < count; ++i) {
        const int hi = HexDigit(text[1 + 2 * i]);
        const int lo = HexDigit(text[2 + 2 * i]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    out = Color4B(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}

bool StringUtils::IsColor(const std::wstring& text) {
    Color4B c;
    return String2Color(c, text);
}

Vec3d StringUtils::String2Vector(const std::wstring& text, const Vec3d& defaultValue) {
    Vec3d v = defaultValue;
    // Components that cannot be read keep their default: "1, 2" leaves z alone. The blank in the
    // format also matches no space, so "1,2,3" reads in full.
    std::swscanf(text.c_str(), L"%lf, %lf, %lf", &v[0], &v[1], &v[2]);
    return v;
}

std::wstring StringUtils::Mat2d2String(const Mat2d& m, wchar_t columnSeparator,
                                       wchar_t rowSeparator) {
    return FormatMat<2>(m, columnSeparator, rowSeparator);
}

std::wstring StringUtils::Mat3d2String(const Mat3d& m, wchar_t columnSeparator,
                                       wchar_t rowSeparator) {
    return FormatMat<3>(m, columnSeparator, rowSeparator);
}

std::wstring StringUtils::Mat4d2String(const Mat4d& m, wchar_t columnSeparator,
                                       wchar_t rowSeparator) {
    return FormatMat<4>(m, columnSeparator, rowSeparator);
}

Mat2d StringUtils::String2Mat2d(const std::wstring& text, wchar_t columnSeparator,
                                wchar_t rowSeparator) {
    return ParseMat<2>(text, columnSeparator, rowSeparator);
}

Mat3d StringUtils::String2Mat3d(const std::wstring& text, wchar_t columnSeparator,
                                wchar_t rowSeparator) {
    return ParseMat<3>(text, columnSeparator, rowSeparator);
}

Mat4d StringUtils::String2Mat4d(const std::wstring& text, wchar_t columnSeparator,
                                wchar_t rowSeparator) {
    return ParseMat<4>(text, columnSeparator, rowSeparator);
}

// ---- Text handling -------------------------------------------------------------------------

std::wstring StringUtils::TrimLeft(const std::wstring& text) {
    size_t b = 0;
    while (b < text.size() && IsWSpace(text[b]))
        ++b;
    // For blank text b equals the size, which substr accepts, giving an empty string.
    return text.substr(b);
}

std::wstring StringUtils::TrimRight(const std::wstring& text) {
    // Counts one past the last kept character, so it can reach 0 without wrapping around.
    size_t e = text.size();
    while (e > 0 && IsWSpace(text[e - 1]))
        --e;
    return text.substr(0, e);
}

std::wstring StringUtils::Trim(const std::wstring& text) {
    return TrimLeft(TrimRight(text));
}

std::wstring StringUtils::EllipsesShorten(const std::wstring& text, unsigned maximum,
                                          EllipsesPos position) {
    const std::wstring t = Trim(text);
    const size_t len = t.size();
    // The length is measured after trimming. With a maximum of 3 or less the dots would leave no
    // room for text, so the trimmed text comes back whole, even if it is longer.
    if (maximum <= 3 || maximum >= len)
        return t;
    // For "abcdefghij" and a maximum of 7, four characters stay: "...ghij", "abcd..." or
    // "ab...ij".
    const size_t keep = maximum - 3;
    switch (position) {
    case EllipsesStart:
        return L"..." + t.substr(len - keep);
    case EllipsesEnd:
        return t.substr(0, keep) + L"...";
    case EllipsesMiddle: {
        // With an odd count the tail gets the extra character: five kept characters split into 2
        // and 3.
        const size_t h = keep / 2;
        return t.substr(0, h) + L"..." + t.substr(len - (keep - h));
    }
    }
    return t;
}

// Returns true when a separator was applied, even if it did not occur and the whole text is the
// single piece. Empty text sends nothing to the sink; an empty separator sends the whole text but
// returns false.
bool StringUtils::Split(const std::wstring& text, const std::wstring& separator,
                        IEnumerate<const wchar_t*>& sink) {
    if (text.empty())
        return false;
    if (separator.empty()) {
        const wchar_t* whole = text.c_str();
        sink.Enumerate(whole);
        return false;
    }
    size_t start = 0;
    for (;;) {
        const size_t p = text.find(separator, start);
        // Lives for one round of the loop, so a sink that keeps the piece must copy the
        // characters, not the pointer.
        const std::wstring piece =
            text.substr(start, p == std::wstring::npos ? std::wstring::npos : p - start);
        const wchar_t* s = piece.c_str();
        // The sink's answer is ignored here, so it cannot end the split early as it can in
        // ScanArray.
        sink.Enumerate(s);
        if (p == std::wstring::npos)
            return true;
        start = p + separator.size();
    }
}

std::wstring StringUtils::Replace(const std::wstring& text, const std::wstring& what,
                                  const std::wstring& with) {
    // An empty pattern would match at every position without moving start forward, and the loop
    // would not end.
    if (what.empty())
        return text;
    std::wstring out;
    out.reserve(text.size());
    size_t start = 0;
    for (;;) {
        const size_t p = text.find(what, start);
        if (p == std::wstring::npos) {
            out.append(text, start, std::wstring::npos);
            return out;
        }
        out.append(text, start, p - start);
        out.append(with);
        // The search goes on behind the match in the original text, so inserted text is not
        // searched again: replacing "a" with "aa" in "aba" gives "aabaa".
        start = p + what.size();
    }
}

std::wstring StringUtils::ToLowerCase(const std::wstring& text) {
    std::wstring s(text);
    // Maps one character to one character by the rules of the C locale, so the length never
    // changes.
    for (wchar_t& c : s)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return s;
}

std::wstring StringUtils::ToUpperCase(const std::wstring& text) {
    std::wstring s(text);
    for (wchar_t& c : s)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return s;
}

bool StringUtils::StartsWith(const std::wstring& text, const std::wstring& prefix,
                             bool caseSensitive) {
    // Besides giving the answer, this keeps EqualFolded from reading past the end of the shorter
    // text. An empty prefix matches any text.
    if (text.size() < prefix.size())
        return false;
    if (caseSensitive)
        return text.compare(0, prefix.size(), prefix) == 0;
    return EqualFolded(text.data(), prefix.data(), prefix.size());
}

bool StringUtils::EndsWith(const std::wstring& text, const std::wstring& suffix,
                           bool caseSensitive) {
    if (text.size() < suffix.size())
        return false;
    // Cannot wrap around, because shorter texts have already returned.
    const size_t off = text.size() - suffix.size();
    if (caseSensitive)
        return text.compare(off, suffix.size(), suffix) == 0;
    return EqualFolded(text.data() + off, suffix.data(), suffix.size());
}

bool StringUtils::Contains(const std::wstring& text, const std::wstring& part, bool caseSensitive) {
    if (text.size() < part.size())
        return false;
    if (caseSensitive)
        return text.find(part) != std::wstring::npos;
    // Folds with towlower, which reaches beyond U+00FF where the locale knows the letters;
    // StartsWith and EndsWith fold single-byte values only.
    return ToLowerCase(text).find(ToLowerCase(part)) != std::wstring::npos;
}

// Returns true and leaves name alone when it is free. Otherwise name becomes the first free
// numbered form and the result is false.
bool StringUtils::IsNameUnique(const IDataArray<const std::wstring>& names, std::wstring& name) {
    // A name of the form "<base><white space>(<digits>)" continues counting from <digits>.
    std::wstring base = name;
    // Counting starts at 1 and is raised before use, so the first duplicate of "Tree" becomes
    // "Tree (2)".
    uint32_t n = 1;
    const size_t len = name.size();
    if (len >= 4 && name[len - 1] == L')') {
        // Walks back to the first digit. In "Tree (7)" it stops at place 6, which leaves the base
        // "Tree" and the number 7, so the next try is "Tree (8)".
        size_t d = len - 1;
        while (d > 0 && name[d - 1] >= L'0' && name[d - 1] <= L'9')
            --d;
        const size_t digits = len - 1 - d;
        // d must be at least 2 to leave room for the bracket and the white space in front of the
        // digits.
        if (digits > 0 && d >= 2 && name[d - 1] == L'(' && IsWSpace(name[d - 2])) {
            base = name.substr(0, d - 2);
            // Digits too long for 64 bits read as 0, so counting then starts at 1.
            n = static_cast<uint32_t>(static_cast<uint64_t>(String2Int(name.substr(d, digits), 0)) &
                                      0xFFFFFFFFu);
        }
    }
    // A set, so that each new candidate does not need another pass over all names.
    std::unordered_set<std::wstring> taken;
    for (const std::wstring& s : names)
        taken.insert(s);
    bool unique = true;
    while (taken.count(name) != 0) {
        ++n;
        name = base + L" (" + std::to_wstring(n) + L")";
        unique = false;
    }
    return unique;
}

std::wstring StringUtils::xmlEncode(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    // One pass over the input, so the '&' of an entity just written is not escaped again. Text
    // that is already encoded is encoded once more: "&lt;" becomes "&amp;lt;".
    for (wchar_t c : text) {
        switch (c) {
        case L'"':
            out += L"&quot;";
            break;
        case L'&':
            out += L"&amp;";
            break;
        case L'\'':
            out += L"&apos;";
            break;
        case L'<':
            out += L"&lt;";
            break;
        case L'>':
            out += L"&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Keeps letters, digits and the unreserved marks, and writes other characters as percent escapes.
// With keepReserved the delimiters of a URL also stay, which suits a whole address; without it
// "a/b" becomes "a%2Fb", as a single component needs.
std::string StringUtils::urlEncode(const std::wstring& text, bool keepReserved) {
    static const std::wstring unreserved = L"!'()*-._~";
    static const std::wstring reserved = L"$&+,/:;=?@";
    std::wstring out;
    wchar_t buf[8];
    const wchar_t* const end = text.c_str() + CLength(text);
    // The header has no increment because each branch moves p itself, the last one through
    // NextWide, which may take two units.
    for (const wchar_t* p = text.c_str(); p < end;) {
        const wchar_t c = *p;
        if (std::iswalnum(static_cast<wint_t>(c)) || unreserved.find(c) != std::wstring::npos ||
            (keepReserved && reserved.find(c) != std::wstring::npos)) {
            out += c;
            ++p;
        } else if (static_cast<uint32_t>(c) < 0x100) {
            // The doubled percent sign prints one, so a space becomes "%20".
            std::swprintf(buf, 8, L"%%%02X", static_cast<unsigned>(c));
            out += buf;
            ++p;
        } else {
            // Beyond one byte a single escape cannot carry the character: escape its UTF-8
            // bytes, as URLs expect (a surrogate pair is one character, as the engine reads it).
            char utf8[4];
            // The euro sign U+20AC has the UTF-8 bytes E2 82 AC and becomes "%E2%82%AC".
            const int len = svutf8::Encode(svutf8::NextWide(p, end), utf8);
            for (int k = 0; k < len; ++k) {
                // The cast through unsigned char stops a signed char from being sign-extended,
                // which would print E2 as FFFFFFE2.
                std::swprintf(buf, 8, L"%%%02X",
                              static_cast<unsigned>(static_cast<unsigned char>(utf8[k])));
                out += buf;
            }
        }
    }
    return WString2Utf8String(out);
}

std::wstring StringUtils::CreateGUID() {
    uuid_t id;
    uuid_generate(id);
    // 36 characters plus the closing NUL that uuid_unparse_upper writes. The NUL is left out of
    // the result, which has hyphens but no braces.
    char text[37];
    uuid_unparse_upper(id, text);
    return std::wstring(text, text + 36);
}

} // namespace orv
