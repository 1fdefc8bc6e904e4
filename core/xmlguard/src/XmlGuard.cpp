#include "svxmlguard/XmlGuard.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <utility>

#include <sys/stat.h>

namespace orv {

namespace {

enum class Verdict { Pass, TooDeep, Entities };

// The code units of a document of one width and byte order.
template <int Width, bool BigEndian> class Units {
public:
    Units(const unsigned char* bytes, std::size_t size) : m_bytes(bytes), m_size(size / Width) {}

    std::size_t size() const { return m_size; }
    // A unit; 0 past the end (a NUL is no markup, so the scan treats both alike).
    char32_t operator[](std::size_t i) const {
        if (i >= m_size)
            return 0;
        const unsigned char* p = m_bytes + i * Width;
        char32_t value = 0;
        for (int b = 0; b < Width; ++b)
            value |= char32_t(p[BigEndian ? b : Width - 1 - b]) << (8 * (Width - 1 - b));
        return value;
    }

private:
    const unsigned char* m_bytes;
    std::size_t m_size;
};

bool IsSpace(char32_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The scan proper. Every helper moves the position forward only, so each unit is looked at a
// bounded number of times (at most once per letter of the longest token compared there).
template <class U> class Scanner {
public:
    Scanner(const U& units, int maxDepth) : u(units), n(units.size()), m_maxDepth(maxDepth) {}

    Verdict run(std::size_t i) {
        std::size_t depth = 0;
        while (i < n) {
            if (u[i] != '<') {
                ++i;
                continue;
            }
            if (at(i, "<!--")) {
                i = past(i + 4, "-->");
            } else if (at(i, "<![CDATA[")) {
                i = past(i + 9, "]]>");
            } else if (at(i, "<!DOCTYPE")) {
                bool entities = false;
                i = doctype(i + 9, entities);
                if (entities)
                    return Verdict::Entities;
            } else if (at(i, "<?")) {
                i = past(i + 2, "?>");
            } else if (at(i, "</")) {
                if (depth > 0)
                    --depth;
                i = tagEnd(i + 2).first;
            } else if (at(i, "<!")) {
                i = tagEnd(i + 2).first; // no markup of a document's content; the parser refuses it
            } else {
                const auto end = tagEnd(i + 1);
                if (depth + 1 > static_cast<std::size_t>(m_maxDepth))
                    return Verdict::TooDeep;
                if (!end.second)
                    ++depth;
                i = end.first;
            }
        }
        return Verdict::Pass;
    }

private:
    bool at(std::size_t i, const char* token) const {
        for (; *token; ++token, ++i)
            if (u[i] != static_cast<unsigned char>(*token))
                return false;
        return true;
    }

    // The position after the next terminator, or the end.
    std::size_t past(std::size_t i, const char* terminator) const {
        const std::size_t length = std::strlen(terminator);
        for (; i + length <= n; ++i)
            if (at(i, terminator))
                return i + length;
        return n;
    }

    // The position after the '>' that ends a tag or declaration (quoted values may hold '>'),
    // and whether a '/' came right before it.
    std::pair<std::size_t, bool> tagEnd(std::size_t i) const {
        char32_t quote = 0;
        char32_t previous = 0;
        for (; i < n; ++i) {
            const char32_t c = u[i];
            if (quote) {
                if (c == quote) {
                    quote = 0;
                    previous = c;
                }
                continue;
            }
            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                return {i + 1, previous == '/'};
            previous = c;
        }
        return {n, false};
    }

    std::size_t quoted(std::size_t i) const {
        const char32_t quote = u[i];
        for (++i; i < n; ++i)
            if (u[i] == quote)
                return i + 1;
        return n;
    }

    // A document type declaration after "<!DOCTYPE": its external identifier and internal
    // subset, up to its '>'. An entity declaration in the subset sets entities.
    std::size_t doctype(std::size_t i, bool& entities) const {
        while (i < n) {
            const char32_t c = u[i];
            if (c == '"' || c == '\'') {
                i = quoted(i);
            } else if (c == '[') {
                i = subset(i + 1, entities);
                if (entities)
                    return n;
            } else if (c == '>') {
                return i + 1;
            } else {
                ++i;
            }
        }
        return n;
    }

    std::size_t subset(std::size_t i, bool& entities) const {
        while (i < n) {
            const char32_t c = u[i];
            if (c == ']')
                return i + 1;
            if (c == '"' || c == '\'') {
                i = quoted(i);
            } else if (at(i, "<!--")) {
                i = past(i + 4, "-->");
            } else if (at(i, "<?")) {
                i = past(i + 2, "?>");
            } else if (at(i, "<!ENTITY")) {
                entities = true;
                return n;
            } else if (c == '<') {
                i = tagEnd(i + 1).first;
            } else {
                ++i;
            }
        }
        return n;
    }

    const U& u;
    const std::size_t n;
    const int m_maxDepth;
};

template <int Width, bool BigEndian>
Verdict ScanUnits(const unsigned char* bytes, std::size_t size, std::size_t skip, int maxDepth) {
    const Units<Width, BigEndian> units(bytes + skip, size - skip);
    return Scanner<Units<Width, BigEndian>>(units, maxDepth).run(0);
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Encodings in which every byte below 0x80 is the ASCII character and no byte of a multi-byte
// sequence is one of the markup characters the scan looks for.
bool KeepsAsciiMarkup(const std::string& encoding) {
    const std::string e = Lower(encoding);
    static const char* const exact[] = {
        "utf-8",     "utf8", "us-ascii",   "ascii",     "koi8-r",  "koi8-u",
        "shift_jis", "sjis", "euc-jp",     "euc-kr",    "gb2312",  "gbk",
        "gb18030",   "big5", "big5-hkscs", "macintosh", "macroman"};
    for (const char* name : exact)
        if (e == name)
            return true;
    static const char* const prefixes[] = {"iso-8859-", "iso8859-", "iso_8859-",
                                           "windows-",  "cp125",    "latin"};
    for (const char* prefix : prefixes)
        if (StartsWith(e, prefix) && e.size() > std::strlen(prefix))
            return true;
    return false;
}

// The encoding an XML declaration at the start of a byte-wide document names; empty when it
// names none.
std::string DeclaredEncoding(const unsigned char* bytes, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(bytes);
    if (size < 5 || std::memcmp(text, "<?xml", 5) != 0)
        return std::string();
    // A declaration is short; one that goes on for pages names no encoding worth reading.
    const std::size_t limit = size < 4096 ? size : 4096;
    const std::string declaration(text, limit);
    const std::size_t end = declaration.find("?>");
    const std::size_t key = declaration.find("encoding");
    if (key == std::string::npos || (end != std::string::npos && key > end))
        return std::string();
    std::size_t i = key + 8;
    while (i < limit && IsSpace(static_cast<unsigned char>(declaration[i])))
        ++i;
    if (i >= limit || declaration[i] != '=')
        return std::string();
    ++i;
    while (i < limit && IsSpace(static_cast<unsigned char>(declaration[i])))
        ++i;
    if (i >= limit || (declaration[i] != '"' && declaration[i] != '\''))
        return std::string();
    const std::size_t close = declaration.find(declaration[i], i + 1);
    if (close == std::string::npos)
        return std::string();
    return declaration.substr(i + 1, close - i - 1);
}

std::string Refusal(const std::string& name, const std::string& why) {
    return "The XML document \"" + name + "\" is not read: " + why;
}

std::string SizeText(std::uint64_t bytes) {
    const std::uint64_t mib = std::uint64_t(1) << 20;
    if (bytes >= mib && bytes % mib == 0)
        return std::to_string(bytes / mib) + " MiB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

std::string XmlGuard::CheckSize(std::uint64_t size, const std::string& name,
                                const XmlGuardLimits& limits) {
    if (size <= limits.maxBytes)
        return std::string();
    return Refusal(name, "it holds " + std::to_string(size) + " bytes, more than the " +
                             SizeText(limits.maxBytes) + " such a document may hold.");
}

std::string XmlGuard::Check(const char* data, std::size_t size, const std::string& name,
                            const XmlGuardLimits& limits) {
    std::string refused = CheckSize(size, name, limits);
    if (!refused.empty())
        return refused;
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    auto starts = [&](std::initializer_list<unsigned char> prefix) {
        if (size < prefix.size())
            return false;
        return std::equal(prefix.begin(), prefix.end(), b);
    };
    // Without a byte-order mark, the zero bytes of the first ASCII characters (a '<' or a
    // blank) tell the width and byte order.
    const bool four = size >= 4;
    const bool zero[4] = {four && b[0] == 0, four && b[1] == 0, four && b[2] == 0,
                          four && b[3] == 0};
    Verdict verdict;
    const int depth = limits.maxDepth;
    if (starts({0x00, 0x00, 0xFE, 0xFF})) {
        verdict = ScanUnits<4, true>(b, size, 4, depth);
    } else if (starts({0xFF, 0xFE, 0x00, 0x00})) {
        verdict = ScanUnits<4, false>(b, size, 4, depth);
    } else if (starts({0xFE, 0xFF})) {
        verdict = ScanUnits<2, true>(b, size, 2, depth);
    } else if (starts({0xFF, 0xFE})) {
        verdict = ScanUnits<2, false>(b, size, 2, depth);
    } else if (four && zero[0] && zero[1] && zero[2] && !zero[3]) {
        verdict = ScanUnits<4, true>(b, size, 0, depth);
    } else if (four && !zero[0] && zero[1] && zero[2] && zero[3]) {
        verdict = ScanUnits<4, false>(b, size, 0, depth);
    } else if (four && zero[0] && !zero[1] && zero[2] && !zero[3]) {
        verdict = ScanUnits<2, true>(b, size, 0, depth);
    } else if (four && !zero[0] && zero[1] && !zero[2] && zero[3]) {
        verdict = ScanUnits<2, false>(b, size, 0, depth);
    } else if (starts({0x4C, 0x6F, 0xA7, 0x94})) {
        return Refusal(name, "it is written in EBCDIC, which the program does not read.");
    } else {
        const std::size_t skip = starts({0xEF, 0xBB, 0xBF}) ? 3 : 0;
        const std::string encoding = DeclaredEncoding(b + skip, size - skip);
        if (!encoding.empty() && !KeepsAsciiMarkup(encoding))
            return Refusal(name, "its encoding \"" + encoding + "\" is not one the program reads.");
        verdict = ScanUnits<1, false>(b, size, skip, depth);
    }
    switch (verdict) {
    case Verdict::TooDeep:
        return Refusal(name, "its elements nest more than " + std::to_string(limits.maxDepth) +
                                 " levels deep.");
    case Verdict::Entities:
        return Refusal(name, "it declares entities in its document type declaration (DTD), "
                             "which documents of the program's formats never do.");
    case Verdict::Pass:
        break;
    }
    return std::string();
}

bool XmlGuard::ReadFile(const std::string& path, std::string& bytes, std::string& error,
                        const XmlGuardLimits& limits) {
    bytes.clear();
    error.clear();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
        error = "The XML document \"" + path + "\" cannot be read.";
        return false;
    }
    // A regular file's size is known before it is read; a pipe's is counted while it is.
    if (S_ISREG(info.st_mode)) {
        error = CheckSize(static_cast<std::uint64_t>(info.st_size), path, limits);
        if (!error.empty())
            return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "The XML document \"" + path + "\" cannot be read.";
        return false;
    }
    // Read in blocks up to one byte past the limit: a file that grew since its size was taken
    // is still held to it.
    char block[65536];
    while (in) {
        in.read(block, sizeof block);
        bytes.append(block, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > limits.maxBytes)
            break;
    }
    if (in.bad()) {
        bytes.clear();
        error = "The XML document \"" + path + "\" cannot be read.";
        return false;
    }
    error = Check(bytes.data(), bytes.size(), path, limits);
    if (!error.empty()) {
        bytes.clear();
        return false;
    }
    return true;
}

} // namespace orv
