/*
 * Stores typed values as text under string keys and parses them back on request. The setters
 * format a value and pass it to Store, while the typed getters start from the raw text lookup and
 * return false when the key is missing or the text does not parse. Whole maps and lists become a
 * single text, one entry per line, with line feeds in values escaped. As such a text is itself a
 * valid value, maps and lists can be nested inside a bag.
 */
#include "svcore/runtime/PropertyBag.h"

#include <cwchar>
#include <sstream>

#include "svcore/text/NumberFormat.h"
#include "svcore/text/StringUtils.h"

namespace orv {

namespace {

std::wstring Number(double v) {
    return NumberFormat::General(v, 6);
}

// Calls f(begin, end) for each line; the empty text is one empty line, and a final line
// feed is followed by one more empty line.
template <class F> bool ForEachLine(const std::wstring& text, F f) {
    // "a\nb" gives the ranges 0..1 and 2..3, and "a\n" gives 0..1 and the empty 2..2. A false
    // result from f ends the walk and is passed on.
    size_t start = 0;
    for (;;) {
        const size_t p = text.find(L'\n', start);
        const size_t end = p == std::wstring::npos ? text.size() : p;
        if (!f(start, end))
            return false;
        if (p == std::wstring::npos)
            return true;
        start = p + 1;
    }
}

} // namespace

PropertyBag::PropertyBag() = default;
PropertyBag::PropertyBag(const PropertyBag& other) = default;
PropertyBag& PropertyBag::operator=(const PropertyBag& other) = default;
PropertyBag::~PropertyBag() = default;

unsigned PropertyBag::Size() const {
    return static_cast<unsigned>(m_values.size());
}

bool PropertyBag::IsEmpty() const {
    return m_values.empty();
}

bool PropertyBag::Contains(const wchar_t* key) const {
    return key && m_values.count(key) != 0;
}

// The pointers refer to the bag's own keys, so the sink must copy what it wants to keep and must
// not change the bag. It stops the walk by returning false.
void PropertyBag::GetKeys(IEnumerate<const wchar_t*>& sink) const {
    for (const auto& kv : m_values) {
        const wchar_t* k = kv.first.c_str();
        if (!sink.Enumerate(k))
            break;
    }
}

// Replaces an earlier value of the same key; a null key is ignored.
void PropertyBag::Store(const wchar_t* key, const std::wstring& text) {
    if (key)
        m_values[key] = text;
}

// Returns null for a null or absent key, which the typed getters rely on. The pointer refers to
// the stored text and may dangle once that value is set again.
const wchar_t* PropertyBag::GetValue(const wchar_t* key) const {
    if (!key)
        return nullptr;
    const auto it = m_values.find(key);
    return it == m_values.end() ? nullptr : it->second.c_str();
}

// ---- Setting -------------------------------------------------------------------------------

void PropertyBag::SetValue(const wchar_t* key, bool value) {
    Store(key, value ? L"true" : L"false");
}

void PropertyBag::SetValue(const wchar_t* key, int value) {
    Store(key, std::to_wstring(value));
}

void PropertyBag::SetValue(const wchar_t* key, int64_t value) {
    Store(key, std::to_wstring(value));
}

void PropertyBag::SetValue(const wchar_t* key, float value) {
    Store(key, Number(value));
}

void PropertyBag::SetValue(const wchar_t* key, double value) {
    Store(key, Number(value));
}

void PropertyBag::SetValue(const wchar_t* key, const std::wstring& value) {
    Store(key, value);
}

void PropertyBag::SetValue(const wchar_t* key, const wchar_t* value) {
    // Null text is stored as empty text, so the key exists afterwards.
    Store(key, value ? std::wstring(value) : std::wstring());
}

void PropertyBag::SetValue(const wchar_t* key, const Vec2d& value) {
    // The brackets, comma and space must stay in step with the scan pattern in the matching
    // getter.
    Store(key, L"(" + Number(value.x()) + L", " + Number(value.y()) + L")");
}

void PropertyBag::SetValue(const wchar_t* key, const Vec3d& value) {
    Store(key,
          L"(" + Number(value.x()) + L", " + Number(value.y()) + L", " + Number(value.z()) + L")");
}

void PropertyBag::SetValue(const wchar_t* key, const Color4B& value) {
    Store(key, StringUtils::Color2String(value));
}

void PropertyBag::SetValue(const wchar_t* key, const IDataArray<const std::wstring>& list) {
    Store(key, Encode(list));
}

void PropertyBag::SetValue(const wchar_t* key, const Map& map) {
    Store(key, Encode(map));
}

// ---- Getting -------------------------------------------------------------------------------

bool PropertyBag::GetValue(const wchar_t* key, bool& out) const {
    const wchar_t* t = GetValue(key);
    if (!t)
        return false;
    // Only the two exact words written by the bool setter are accepted; "1" or "True" fails and
    // leaves out unchanged.
    if (std::wcscmp(t, L"true") == 0) {
        out = true;
        return true;
    }
    if (std::wcscmp(t, L"false") == 0) {
        out = false;
        return true;
    }
    return false;
}

bool PropertyBag::GetValue(const wchar_t* key, int& out) const {
    const wchar_t* t = GetValue(key);
    int v = 0;
    // Scans a leading number and ignores what follows: "12px" gives 12 and "3.7" gives 3. The
    // local v keeps out unchanged on failure.
    if (!t || std::swscanf(t, L"%d", &v) != 1)
        return false;
    out = v;
    return true;
}

bool PropertyBag::GetValue(const wchar_t* key, int64_t& out) const {
    const wchar_t* t = GetValue(key);
    long long v = 0;
    if (!t || std::swscanf(t, L"%lld", &v) != 1)
        return false;
    out = static_cast<int64_t>(v);
    return true;
}

bool PropertyBag::GetValue(const wchar_t* key, float& out) const {
    const wchar_t* t = GetValue(key);
    float v = 0;
    if (!t || std::swscanf(t, L"%f", &v) != 1)
        return false;
    out = v;
    return true;
}

bool PropertyBag::GetValue(const wchar_t* key, double& out) const {
    const wchar_t* t = GetValue(key);
    double v = 0;
    if (!t || std::swscanf(t, L"%lf", &v) != 1)
        return false;
    out = v;
    return true;
}

bool PropertyBag::GetValue(const wchar_t* key, std::wstring& out) const {
    const wchar_t* t = GetValue(key);
    if (!t)
        return false;
    // Copies the stored string rather than t, which would end at the first null character.
    out = m_values.find(key)->second;
    return true;
}

bool PropertyBag::GetValue(const wchar_t* key, Vec2d& out) const {
    const wchar_t* t = GetValue(key);
    // Components scanned before a failure stay in out.
    return t && std::swscanf(t, L"(%lf, %lf)", &out[0], &out[1]) == 2;
}

bool PropertyBag::GetValue(const wchar_t* key, Vec3d& out) const {
    const wchar_t* t = GetValue(key);
    // Only converted numbers are counted, so "(1, 2, x)" returns false but has already set the
    // first two components.
    return t && std::swscanf(t, L"(%lf, %lf, %lf)", &out[0], &out[1], &out[2]) == 3;
}

bool PropertyBag::GetValue(const wchar_t* key, Color4B& out) const {
    const wchar_t* t = GetValue(key);
    if (!t)
        return false;
    if (StringUtils::String2Color(out, t))
        return true;
    // Older texts hold four fractions.
    float c[4];
    if (std::swscanf(t, L"(%f, %f, %f, %f)", &c[0], &c[1], &c[2], &c[3]) != 4)
        return false;
    out = Color4B::FromFloat(Vec4f(c[0], c[1], c[2], c[3]), 255.f);
    return true;
}

bool PropertyBag::GetValue(const wchar_t* key, IEnumerate<const wchar_t*>& list) const {
    const wchar_t* t = GetValue(key);
    if (!t)
        return false;
    // A true result means that the key exists: the list decoder has no failing input.
    return Decode(m_values.find(key)->second, list);
}

bool PropertyBag::GetValue(const wchar_t* key, Map& map) const {
    const wchar_t* t = GetValue(key);
    if (!t)
        return false;
    return Decode(m_values.find(key)->second, map);
}

// ---- Encoding ------------------------------------------------------------------------------

std::wstring PropertyBag::Escape(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size() + 8);
    for (wchar_t c : text) {
        // Text ends at the first null character; Unescape applies the same rule.
        if (c == L'\0')
            break;
        if (c == L'\n')
            out += L"#>";
        else if (c == L'#')
            out += L"##";
        else if (c == L'>')
            out += L">>";
        else
            out += c;
    }
    return out;
}

// Reverses Escape from left to right. A lone '#' or '>' is copied as it is, so text that was not
// escaped mostly survives.
std::wstring PropertyBag::Unescape(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    size_t n = text.find(L'\0');
    if (n == std::wstring::npos)
        n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const wchar_t c = text[i];
        const wchar_t next = i + 1 < n ? text[i + 1] : L'\0';
        if (c == L'#' && next == L'>') {
            out += L'\n';
            // Skips the pair's second character. Without this, "##>>" would have its second '#'
            // paired with '>' and read as a line feed instead of giving "#>".
            ++i;
        } else if (c == L'#' && next == L'#') {
            out += L'#';
            ++i;
        } else if (c == L'>' && next == L'>') {
            out += L'>';
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::wstring PropertyBag::Encode(const PropertyBag& bag) {
    return Encode(bag.m_values);
}

// Writes key=value lines with a line feed between entries but none at the end; a="1" and b="x#y"
// give "a=1" and "b=x##y". Keys are not escaped, so a key can be read back only if it holds
// neither '=' nor a line feed.
std::wstring PropertyBag::Encode(const Map& map) {
    std::wstring out;
    bool first = true;
    for (const auto& kv : map) {
        if (!first)
            out += L'\n';
        first = false;
        out += kv.first;
        out += L'=';
        out += Escape(kv.second);
    }
    return out;
}

// An empty list and a list of one empty string both give empty text, which Decode reads as one
// empty item.
std::wstring PropertyBag::Encode(const IDataArray<const std::wstring>& list) {
    std::wstring out;
    for (uint32_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            out += L'\n';
        out += Escape(list[i]);
    }
    return out;
}

bool PropertyBag::Decode(const std::wstring& text, PropertyBag& bag) {
    return Decode(text, bag.m_values);
}

// Replaces the map's content. One line without '=' fails the whole text and leaves the map empty
// rather than half filled.
bool PropertyBag::Decode(const std::wstring& text, Map& map) {
    map.clear();
    const bool ok = ForEachLine(text, [&](size_t b, size_t e) {
        // Blank lines are skipped, so empty text decodes to an empty map.
        if (b == e)
            return true;
        const size_t eq = text.find(L'=', b);
        // The search is not bounded by the line, so a hit at or after e belongs to a later line.
        if (eq == std::wstring::npos || eq >= e)
            return false;
        // Splits at the first '=': "a=b=c" gives key "a" and value "b=c". When a key repeats, the
        // last line wins.
        map[text.substr(b, eq - b)] = Unescape(text.substr(eq + 1, e - eq - 1));
        return true;
    });
    if (!ok)
        map.clear();
    return ok;
}

bool PropertyBag::Decode(const std::wstring& text, IEnumerate<const wchar_t*>& list) {
    ForEachLine(text, [&](size_t b, size_t e) {
        const std::wstring item = Unescape(text.substr(b, e - b));
        // The pointer is valid only during the call, as item is destroyed after each line.
        const wchar_t* s = item.c_str();
        return list.Enumerate(s);
    });
    // A sink that stops early does not count as a failure.
    return true;
}

} // namespace orv
