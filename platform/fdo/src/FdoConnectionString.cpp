// Connection strings, connection exceptions and the text writer for configurations.
#include "Fdo/FdoConnectionString.h"
#include "Fdo/FdoIConnection.h"
#include "Fdo/FdoIoTextWriter.h"
#include "NumberText.h"

#include <cwctype>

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

bool IsSecretKey(const std::wstring& key) {
    static const wchar_t* const secrets[] = {L"Password", L"PWD", L"Passwd", L"Pass"};
    std::wstring k = Trim(key);
    for (const wchar_t* s : secrets)
        if (SameIgnoringCase(k, s))
            return true;
    return false;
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

std::wstring FdoConnectionString::Mask(FdoString* text) {
    // Tolerant of malformed text: whatever follows a password key up to the
    // end of its part is hidden, quoted or not.
    std::wstring out;
    if (!text)
        return out;
    std::wstring s(text);
    size_t i = 0;
    while (i < s.size()) {
        size_t eq = i;
        while (eq < s.size() && s[eq] != L'=' && s[eq] != L';')
            ++eq;
        if (eq >= s.size() || s[eq] == L';') {
            out += s.substr(i, eq - i);
            if (eq < s.size())
                out += L';';
            i = eq + 1;
            continue;
        }
        std::wstring key = s.substr(i, eq - i);
        size_t v = eq + 1;
        while (v < s.size() && std::iswspace(static_cast<wint_t>(s[v])))
            ++v;
        size_t end;
        if (v < s.size() && s[v] == L'"') {
            size_t close = s.find(L'"', v + 1);
            end = close == std::wstring::npos ? s.size() : s.find(L';', close);
        } else {
            end = s.find(L';', v);
        }
        if (end == std::wstring::npos)
            end = s.size();
        out += key;
        out += L'=';
        out += IsSecretKey(key) ? std::wstring(L"*****") : s.substr(eq + 1, end - eq - 1);
        if (end < s.size())
            out += L';';
        i = end + 1;
    }
    return out;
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
