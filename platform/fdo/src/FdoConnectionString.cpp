// Connection strings, connection exceptions and the text writer for configurations.
#include "Fdo/FdoConnectionString.h"
#include "Fdo/FdoIConnection.h"
#include "Fdo/FdoIoTextWriter.h"
#include "NumberText.h"

#include <algorithm>
#include <cwctype>
#include <utility>
#include <vector>

FdoConnectionException* FdoConnectionException::Create(FdoString* message, FdoException* cause) {
    return new FdoConnectionException(message, cause);
}

FdoCommandException* FdoCommandException::Create(FdoString* message, FdoException* cause) {
    return new FdoCommandException(message, cause);
}

FdoSchemaException* FdoSchemaException::Create(FdoString* message, FdoException* cause) {
    return new FdoSchemaException(message, cause);
}

namespace {

std::wstring Trim(const std::wstring& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::iswspace(static_cast<wint_t>(s[b])))
        ++b;
    while (e > b && std::iswspace(static_cast<wint_t>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

bool SameIgnoringCase(const std::wstring& a, const wchar_t* b) {
    size_t n = 0;
    for (; b[n]; ++n)
        if (n >= a.size() ||
            std::towlower(static_cast<wint_t>(a[n])) != std::towlower(static_cast<wint_t>(b[n])))
            return false;
    return n == a.size();
}

const wchar_t* const kSecretKeys[] = {L"Password", L"Passwd", L"Pass", L"PWD"};

bool IsSecretKey(const std::wstring& key) {
    std::wstring k = Trim(key);
    for (const wchar_t* s : kSecretKeys)
        if (SameIgnoringCase(k, s))
            return true;
    return false;
}

bool IsNameChar(wchar_t c) {
    return std::iswalnum(static_cast<wint_t>(c)) || c == L'_';
}

// Where the first password key of a text starts, with the position just after its '=';
// npos when it has none. A key counts wherever it stands, so that malformed text (an open
// quote, a GDAL name with spaces or commas between its pairs) hides its secrets too.
size_t FirstSecretKey(const std::wstring& s, size_t from, size_t& valueAt) {
    for (size_t i = from; i < s.size(); ++i) {
        if (i > 0 && IsNameChar(s[i - 1]))
            continue;
        for (const wchar_t* key : kSecretKeys) {
            size_t n = 0;
            while (key[n] && i + n < s.size() &&
                   std::towlower(static_cast<wint_t>(s[i + n])) ==
                       std::towlower(static_cast<wint_t>(key[n])))
                ++n;
            if (key[n])
                continue;
            size_t eq = i + n;
            while (eq < s.size() && std::iswspace(static_cast<wint_t>(s[eq])))
                ++eq;
            if (eq < s.size() && s[eq] == L'=') {
                valueAt = eq + 1;
                return i;
            }
        }
    }
    return std::wstring::npos;
}

// Where the driver prefix of a data-source name ends (just after its ':'), or the name of one
// of GDAL's virtual file systems that starts a path ("/vsicurl/", "/vsicurl?"), whose URL may
// carry a user's password as well; 0 for other text.
size_t DataSourcePrefixEnd(const std::wstring& s) {
    if (s.compare(0, 4, L"/vsi") == 0) {
        size_t end = 4;
        while (end < s.size() && IsNameChar(s[end]))
            ++end;
        if (end > 4 && end < s.size() && (s[end] == L'/' || s[end] == L'?'))
            return end + 1;
        return 0;
    }
    size_t prefix = 0;
    while (prefix < s.size() && IsNameChar(s[prefix]))
        ++prefix;
    // One letter is a drive ("C:"), not a driver.
    if (prefix > 1 && prefix < s.size() && s[prefix] == L':')
        return prefix + 1;
    return 0;
}

// The places of the passwords in the user information of URLs: "scheme://user:password@host".
void AddUrlPasswordRanges(const std::wstring& s, std::vector<std::pair<size_t, size_t>>& ranges) {
    for (size_t u = s.find(L"://"); u != std::wstring::npos; u = s.find(L"://", u + 3)) {
        const size_t start = u + 3;
        size_t stop = s.find_first_of(L"/?#", start);
        if (stop == std::wstring::npos)
            stop = s.size();
        const size_t user = s.rfind(L'@', stop);
        if (user == std::wstring::npos || user < start)
            continue;
        const size_t colon = s.find(L':', start);
        if (colon != std::wstring::npos && colon + 1 < user)
            ranges.emplace_back(colon + 1, user);
    }
}

// The places [first, second) of the secrets a data-source name carries, in order and apart.
std::vector<std::pair<size_t, size_t>> EmbeddedSecretRanges(const std::wstring& s) {
    std::vector<std::pair<size_t, size_t>> ranges;
    const size_t prefixEnd = DataSourcePrefixEnd(s);
    if (prefixEnd == 0)
        return ranges;
    // Password keys of "key=value" lists: PostgreSQL's "password=x", MySQL's ",password=x".
    size_t valueAt = 0;
    for (size_t key = FirstSecretKey(s, prefixEnd, valueAt); key != std::wstring::npos;
         key = FirstSecretKey(s, valueAt, valueAt)) {
        size_t v = valueAt;
        while (v < s.size() && std::iswspace(static_cast<wint_t>(s[v])))
            ++v;
        size_t end = v;
        if (v < s.size() && (s[v] == L'"' || s[v] == L'\'')) {
            ++v;
            end = s.find(s[v - 1], v);
            if (end == std::wstring::npos)
                end = s.size();
        } else {
            while (end < s.size() && s[end] != L';' && s[end] != L',' &&
                   !std::iswspace(static_cast<wint_t>(s[end])))
                ++end;
        }
        if (end > v)
            ranges.emplace_back(v, end);
        valueAt = std::max(valueAt, end);
    }
    // "DRIVER:user/password@service" (ODBC, Oracle), not a URL nor a "key=value" list.
    const size_t at = s.find(L'@', prefixEnd);
    const size_t slash = s.find(L'/', prefixEnd);
    const size_t url = s.find(L"://", prefixEnd - 1);
    // The user holds no '=': a "key=value" list with a '/' and an '@' in it is not this form,
    // but a user name with a space in it is.
    const bool plainUser = slash != std::wstring::npos &&
                           s.substr(prefixEnd, slash - prefixEnd).find(L'=') == std::wstring::npos;
    // A path of a virtual file system is folders and a file: its own '/' and '@' are no user.
    const bool virtualPath = s.compare(0, 4, L"/vsi") == 0;
    if (!virtualPath && at != std::wstring::npos && plainUser && slash < at &&
        (url == std::wstring::npos || url > at) && slash + 1 < at)
        ranges.emplace_back(slash + 1, at);
    AddUrlPasswordRanges(s, ranges);
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<size_t, size_t>> merged;
    for (const auto& r : ranges) {
        if (!merged.empty() && r.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }
    return merged;
}

// The text with the passwords of the user information of its URLs replaced.
std::wstring MaskUrls(const std::wstring& text, const std::wstring& hidden) {
    std::vector<std::pair<size_t, size_t>> ranges;
    AddUrlPasswordRanges(text, ranges);
    std::sort(ranges.begin(), ranges.end());
    std::wstring out = text;
    for (auto r = ranges.rbegin(); r != ranges.rend(); ++r)
        out.replace(r->first, r->second - r->first, hidden);
    return out;
}

void AddSecret(std::vector<std::wstring>& out, std::wstring secret) {
    secret = Trim(secret);
    if (!secret.empty())
        out.push_back(secret);
}

[[noreturn]] void Bad(const wchar_t* why) {
    throw FdoConnectionException::Create(
        (std::wstring(L"Invalid connection string: ") + why + L".").c_str());
}

} // namespace

FdoConnectionString::Pairs FdoConnectionString::Parse(FdoString* text) {
    Pairs pairs;
    if (!text)
        return pairs;
    std::wstring s(text);
    size_t i = 0;
    while (i < s.size()) {
        size_t eq = i;
        while (eq < s.size() && s[eq] != L'=' && s[eq] != L';')
            ++eq;
        std::wstring key = Trim(s.substr(i, eq - i));
        if (eq >= s.size() || s[eq] == L';') {
            if (!key.empty())
                Bad(L"a part has no '='");
            i = eq + 1; // empty part, e.g. a trailing ';'
            continue;
        }
        if (key.empty())
            Bad(L"a part has an empty name");
        size_t v = eq + 1;
        while (v < s.size() && std::iswspace(static_cast<wint_t>(s[v])))
            ++v;
        std::wstring value;
        if (v < s.size() && s[v] == L'"') {
            size_t close = s.find(L'"', v + 1);
            if (close == std::wstring::npos)
                Bad(L"a quoted value is not closed");
            value = s.substr(v + 1, close - v - 1);
            size_t after = close + 1;
            while (after < s.size() && std::iswspace(static_cast<wint_t>(s[after])))
                ++after;
            if (after < s.size() && s[after] != L';')
                Bad(L"text follows a quoted value (a value cannot contain a double quote)");
            i = after + 1;
        } else {
            size_t semi = s.find(L';', v);
            if (semi == std::wstring::npos)
                semi = s.size();
            value = Trim(s.substr(v, semi - v));
            if (value.find(L'"') != std::wstring::npos)
                Bad(L"a value contains a double quote");
            i = semi + 1;
        }
        pairs.emplace_back(key, value);
    }
    return pairs;
}

const std::wstring* FdoConnectionString::Find(const Pairs& pairs, FdoString* key) {
    for (const auto& p : pairs)
        if (key && SameIgnoringCase(p.first, key))
            return &p.second;
    return nullptr;
}

std::vector<FdoConnectionString::Part> FdoConnectionString::Split(FdoString* text,
                                                                  bool* wellFormed) {
    std::vector<Part> parts;
    bool ok = true;
    const std::wstring s = text ? text : L"";
    size_t i = 0;
    for (;;) {
        // One part: up to a ';' outside double quotes.
        size_t end = i;
        bool quoted = false;
        while (end < s.size() && (quoted || s[end] != L';')) {
            if (s[end] == L'"')
                quoted = !quoted;
            ++end;
        }
        if (quoted)
            ok = false;
        Part part;
        part.text = s.substr(i, end - i);
        const size_t eq = part.text.find(L'=');
        if (eq != std::wstring::npos) {
            part.hasEquals = true;
            part.key = Trim(part.text.substr(0, eq));
            std::wstring value = Trim(part.text.substr(eq + 1));
            if (!value.empty() && value[0] == L'"') {
                const size_t close = value.find(L'"', 1);
                if (close == std::wstring::npos || close + 1 != value.size())
                    ok = false;
                value =
                    value.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
            } else if (value.find(L'"') != std::wstring::npos) {
                ok = false;
            }
            part.value = value;
            if (part.key.empty())
                ok = false;
        } else if (!Trim(part.text).empty()) {
            ok = false;
        }
        parts.push_back(part);
        if (end >= s.size())
            break;
        i = end + 1;
    }
    if (wellFormed)
        *wellFormed = ok;
    return parts;
}

bool FdoConnectionString::IsPasswordKey(FdoString* key) {
    return key && IsSecretKey(key);
}

bool FdoConnectionString::IsDataSourceName(FdoString* text) {
    if (!text)
        return false;
    const std::wstring s(text);
    const size_t prefixEnd = DataSourcePrefixEnd(s);
    return prefixEnd > 0 && s.find_first_of(L"=;") > prefixEnd;
}

std::wstring FdoConnectionString::MaskEmbedded(FdoString* text, FdoString* placeholder) {
    std::wstring out = text ? text : L"";
    if (!IsDataSourceName(out.c_str()))
        return out;
    const std::wstring hidden = placeholder ? placeholder : L"";
    const auto ranges = EmbeddedSecretRanges(out);
    for (auto r = ranges.rbegin(); r != ranges.rend(); ++r)
        out.replace(r->first, r->second - r->first, hidden);
    return out;
}

std::wstring FdoConnectionString::Mask(FdoString* text) {
    return Mask(text, L"*****", false);
}

std::wstring FdoConnectionString::Mask(FdoString* text, FdoString* placeholder, bool keepEmpty) {
    if (!text)
        return std::wstring();
    const std::wstring s(text);
    const std::wstring hidden = placeholder ? placeholder : L"*****";
    if (IsDataSourceName(text))
        return MaskEmbedded(text, hidden.c_str());
    bool wellFormed = true;
    const std::vector<Part> parts = Split(text, &wellFormed);
    if (!wellFormed) {
        // What the text meant cannot be known: the passwords of URLs are hidden, and
        // everything from the first password key on.
        const std::wstring urlsHidden = MaskUrls(s, hidden);
        size_t valueAt = 0;
        const size_t key = FirstSecretKey(urlsHidden, 0, valueAt);
        if (key == std::wstring::npos)
            return urlsHidden;
        return urlsHidden.substr(0, valueAt) + hidden;
    }
    std::wstring out;
    for (size_t i = 0; i < parts.size(); ++i) {
        const Part& p = parts[i];
        if (i > 0)
            out += L';';
        const size_t eq = p.text.find(L'=');
        if (p.hasEquals && IsSecretKey(p.key) && !(keepEmpty && p.value.empty())) {
            out += p.text.substr(0, eq + 1) + hidden;
        } else if (p.hasEquals && IsDataSourceName(p.value.c_str())) {
            // A key whose value is a data-source name: "DataSource=PG:... password=x".
            const std::wstring value = MaskEmbedded(p.value.c_str(), hidden.c_str());
            if (value == p.value)
                out += p.text;
            else if (Trim(p.text.substr(eq + 1)).rfind(L'"', 0) == 0)
                out += p.text.substr(0, eq + 1) + L'"' + value + L'"';
            else
                out += p.text.substr(0, eq + 1) + value;
        } else {
            // A URL anywhere else ("Comment=from http://user:pw@host") is hidden as Scrub
            // hides it.
            out += MaskUrls(p.text, hidden);
        }
    }
    return out;
}

std::vector<std::wstring> FdoConnectionString::Secrets(FdoString* text) {
    std::vector<std::wstring> out;
    if (!text)
        return out;
    const std::wstring s(text);
    bool wellFormed = true;
    const std::vector<Part> parts = Split(text, &wellFormed);
    for (const Part& p : parts)
        if (p.hasEquals && IsSecretKey(p.key))
            AddSecret(out, p.value);
    // Password keys anywhere: the value runs to the next separator of any of the forms, or
    // to its closing quote. A malformed connection string also gives everything after its
    // first key.
    size_t valueAt = 0;
    bool first = true;
    for (size_t key = FirstSecretKey(s, 0, valueAt); key != std::wstring::npos;
         key = FirstSecretKey(s, valueAt, valueAt)) {
        size_t v = valueAt;
        while (v < s.size() && std::iswspace(static_cast<wint_t>(s[v])))
            ++v;
        if (first && !wellFormed)
            AddSecret(out, s.substr(v));
        first = false;
        if (v < s.size() && (s[v] == L'"' || s[v] == L'\'')) {
            const size_t close = s.find(s[v], v + 1);
            AddSecret(out, s.substr(v + 1, close == std::wstring::npos ? std::wstring::npos
                                                                       : close - v - 1));
            continue;
        }
        size_t end = v;
        while (end < s.size() && s[end] != L';' && s[end] != L',' &&
               !std::iswspace(static_cast<wint_t>(s[end])))
            ++end;
        AddSecret(out, s.substr(v, end - v));
    }
    // The secrets of data-source names are found where Mask finds them: in the whole text or
    // in a key's value. URLs in any other part give their passwords too, each part on its own
    // so that a user information never runs on into the next part.
    const auto addRanges = [&out](const std::wstring& t,
                                  const std::vector<std::pair<size_t, size_t>>& ranges) {
        for (const auto& r : ranges)
            AddSecret(out, t.substr(r.first, r.second - r.first));
    };
    if (IsDataSourceName(text))
        addRanges(s, EmbeddedSecretRanges(s));
    for (const Part& p : parts) {
        if (p.hasEquals && IsDataSourceName(p.value.c_str()))
            addRanges(p.value, EmbeddedSecretRanges(p.value));
        std::vector<std::pair<size_t, size_t>> urls;
        AddUrlPasswordRanges(p.text, urls);
        addRanges(p.text, urls);
    }
    // Longer secrets first, so that one holding another is replaced whole.
    std::sort(out.begin(), out.end(), [](const std::wstring& a, const std::wstring& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::wstring FdoConnectionString::Scrub(FdoString* message,
                                        const std::vector<std::wstring>& secrets) {
    std::wstring out = message ? message : L"";
    static const std::wstring kHidden = L"*****";
    for (const std::wstring& secret : secrets) {
        if (secret.empty())
            continue;
        for (size_t at = out.find(secret); at != std::wstring::npos;
             at = out.find(secret, at + kHidden.size()))
            out.replace(at, secret.size(), kHidden);
    }
    return out;
}

std::wstring FdoConnectionString::Scrub(FdoString* message, FdoString* source) {
    return Scrub(message, Secrets(source));
}

FdoIoTextWriter* FdoIoTextWriter::Create(FdoIoStream* stream) {
    if (!stream)
        throw FdoException::Create(L"FdoIoTextWriter needs a stream.");
    return new FdoIoTextWriter(stream);
}

FdoIoTextWriter::~FdoIoTextWriter() {
    FDO_SAFE_RELEASE(m_stream);
}

void FdoIoTextWriter::Write(FdoString* text) {
    if (!text)
        return;
    std::string utf8 = fdo_internal::WideToUtf8(text);
    m_stream->Write(reinterpret_cast<const FdoByte*>(utf8.data()), utf8.size());
}

void FdoIoTextWriter::WriteLine(FdoString* text) {
    Write(text);
    Write(L"\n");
}

bool FdoConnectionString::Write(const Pairs& pairs, FdoString* separator, std::wstring& out,
                                size_t* refused) {
    std::wstring text;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const std::wstring& value = pairs[i].second;
        if (value.find(L'"') != std::wstring::npos) {
            if (refused)
                *refused = i;
            return false;
        }
        if (i > 0 && separator)
            text += separator;
        text += pairs[i].first;
        text += L'=';
        const bool edgeBlank =
            !value.empty() && (std::iswspace(static_cast<wint_t>(value.front())) ||
                               std::iswspace(static_cast<wint_t>(value.back())));
        if (edgeBlank || value.find_first_of(L";=") != std::wstring::npos) {
            text += L'"';
            text += value;
            text += L'"';
        } else {
            text += value;
        }
    }
    out = std::move(text);
    return true;
}
