/*
 * Converts text between wide characters and bytes in a named code set. UTF-8 branches off at once
 * to the svutf8 engine, and other code sets go through iconv. Both directions share one pattern:
 * iconv converts as far as it can, the buffer grows when full, and a rejected unit is replaced by
 * hand before conversion resumes behind it. Failure is not reported: a code set that iconv does
 * not know gives an empty result, just like empty input.
 */
#include "CodePage.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

#include "svutf8/Utf8Engine.h"

namespace orv {
namespace codepage {

const char* const kCp1252 = "CP1252";
const char* const kUtf8 = "UTF-8";

namespace {

// Owns one iconv descriptor. iconv_open signals failure with the value -1, so ok() has to be
// checked before get() is used. Copying is forbidden because two owners would close the same
// descriptor.
class Iconv {
public:
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok())
            iconv_close(m_cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

bool IsUtf8(const char* codeSet) {
    return strcasecmp(codeSet, "UTF-8") == 0 || strcasecmp(codeSet, "UTF8") == 0;
}

bool IsCp1252(const char* codeSet) {
    return strcasecmp(codeSet, "CP1252") == 0 || strcasecmp(codeSet, "WINDOWS-1252") == 0;
}

// The five bytes code page 1252 leaves unassigned; they map to the C1 controls of the same
// value so that every byte survives a round trip.
bool IsCp1252Unassigned(unsigned v) {
    return v == 0x81 || v == 0x8D || v == 0x8F || v == 0x90 || v == 0x9D;
}

} // namespace

std::string LocaleCodeSet() {
    // The answer follows the current LC_CTYPE setting. It is copied into a string because later
    // calls may overwrite the buffer of nl_langinfo. The fallback names plain ASCII.
    const char* cs = nl_langinfo(CODESET);
    return (cs && *cs) ? std::string(cs) : std::string("ANSI_X3.4-1968");
}

std::string FromWide(const wchar_t* text, size_t n, const char* codeSet) {
    std::string out;
    if (n == 0)
        return out;
    // UTF-8 (also when it is the locale's code set) follows the project's one engine, so
    // that a text encodes alike in every layer.
    if (IsUtf8(codeSet))
        return svutf8::ToUtf8(text, text + n);
    const bool cp1252 = IsCp1252(codeSet);
    Iconv cd(codeSet, "WCHAR_T");
    if (!cd.ok())
        return out;
    // A first guess of four bytes per character plus some room, so 5 characters start with 36
    // bytes. E2BIG below doubles it when that is too little.
    out.resize(n * 4 + 16);
    char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(text));
    size_t inLeft = n * sizeof(wchar_t);
    size_t used = 0;
    while (inLeft > 0) {
        // Computed afresh each round, because a resize may have moved the buffer; the offset in
        // used stays valid.
        char* outPtr = &out[used];
        size_t outLeft = out.size() - used;
        const size_t rc = iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft);
        used = out.size() - outLeft;
        if (rc != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // A character the code set cannot hold (or an invalid code point): replace it.
        wchar_t wc;
        // After an error iconv leaves the input pointer at the character it rejected.
        std::memcpy(&wc, in, sizeof(wc));
        std::string rep = "?";
        // The control U+0081 goes out as byte 0x81, which ToWide turns back into U+0081.
        if (cp1252 && IsCp1252Unassigned(static_cast<unsigned>(wc)))
            rep.assign(1, static_cast<char>(wc));
        if (out.size() - used < rep.size() + 8)
            out.resize(out.size() * 2 + rep.size());
        out.replace(used, rep.size(), rep);
        used += rep.size();
        in += sizeof(wchar_t);
        inLeft -= sizeof(wchar_t);
        // Null arguments put the descriptor back into its initial state before the next character.
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state.
    for (;;) {
        // Stateful code sets such as ISO-2022-JP may need a closing escape sequence; without it,
        // text appended later would be misread.
        char* outPtr = &out[used];
        size_t outLeft = out.size() - used;
        const size_t rc = iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft);
        used = out.size() - outLeft;
        if (rc != static_cast<size_t>(-1) || errno != E2BIG)
            break;
        out.resize(out.size() * 2);
    }
    out.resize(used);
    return out;
}

std::wstring ToWide(const char* text, size_t n, const char* codeSet) {
    std::wstring out;
    if (n == 0)
        return out;
    if (IsUtf8(codeSet))
        return svutf8::FromUtf8(text, text + n);
    const bool cp1252 = IsCp1252(codeSet);
    Iconv cd("WCHAR_T", codeSet);
    if (!cd.ok())
        return out;
    out.resize(n + 4);
    char* in = const_cast<char*>(text);
    size_t inLeft = n;
    size_t used = 0; // in wide units
    while (inLeft > 0) {
        char* outPtr = reinterpret_cast<char*>(&out[used]);
        // iconv counts bytes while used counts wide units, hence the factor here and the division
        // below.
        size_t outLeft = (out.size() - used) * sizeof(wchar_t);
        const size_t rc = iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft);
        used = out.size() - outLeft / sizeof(wchar_t);
        if (rc != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        if (out.size() - used < 2)
            out.resize(out.size() * 2);
        const unsigned char b = static_cast<unsigned char>(*in);
        // EINVAL means the input ends inside a multibyte sequence. One replacement stands for the
        // whole rest, as no more bytes will come to complete it.
        if (errno == EINVAL) {
            // A sequence cut off by the end of the input.
            out[used++] = L'\xFFFD';
            break;
        }
        // Only one byte is skipped, so decoding can pick up again at the very next one.
        out[used++] = (cp1252 && IsCp1252Unassigned(b)) ? static_cast<wchar_t>(b) : L'\xFFFD';
        ++in;
        --inLeft;
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(used);
    return out;
}

} // namespace codepage
} // namespace orv
