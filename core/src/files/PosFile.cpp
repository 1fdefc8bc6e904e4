/*
 * Reads and writes a small text record: a fixed header line, then "key = value" lines for SRS and
 * Offset. Load fills a record passed in by the caller, and save writes one out. Both treat text as
 * single bytes, with Widen turning each byte into one character and Narrow reversing that.
 */
#include "svcore/files/PosFile.h"

#include <fstream>
#include <map>
#include <sstream>

#include "svcore/text/StringUtils.h"
#include "svcore/text/Utf8.h"

namespace orv {

namespace {

const char kHeader[] = "#ZTV_ModelSettings_V1.0";

std::wstring Widen(const std::string& bytes) {
    std::wstring w;
    w.reserve(bytes.size());
    // Going through unsigned char keeps byte 0xE9 at 0xE9; a signed char would be sign-extended.
    for (unsigned char b : bytes)
        w += static_cast<wchar_t>(b);
    return w;
}

// Keeps only the low eight bits of a character, so the text must have passed WritableAsBytes
// first.
std::string Narrow(const std::wstring& text) {
    std::string s;
    s.reserve(text.size());
    for (wchar_t c : text)
        s += static_cast<char>(static_cast<unsigned char>(c));
    return s;
}

bool WritableAsBytes(const std::wstring& text) {
    for (wchar_t c : text)
        if (static_cast<uint32_t>(c) > 0xFF || c == L'\r' || c == L'\n' || c == L'\0')
            return false;
    return true;
}

// Line without its end: LF or CR LF.
bool ReadLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

} // namespace

PosFile::PosFile() : version(Version1_0) {}
PosFile::PosFile(const PosFile& other) = default;
PosFile& PosFile::operator=(const PosFile& other) = default;
PosFile::~PosFile() = default;

bool PosFile::Load(const std::wstring& path, PosFile& record) {
    // Stays VersionNone until the header matches; on failure offset and srs keep the values they
    // came with.
    record.version = VersionNone;
    std::ifstream in(W2A_SLOW(path), std::ios::in | std::ios::binary);
    if (!in)
        return false;
    std::string line;
    if (!ReadLine(in, line) || line != kHeader)
        return false;
    record.version = Version1_0;

    std::map<std::wstring, std::wstring> values;
    while (ReadLine(in, line)) {
        std::wstring text = Widen(line);
        const size_t hash = text.find(L'#');
        if (hash != std::wstring::npos)
            text.erase(hash);
        const size_t eq = text.find(L'=');
        if (eq == std::wstring::npos)
            continue;
        const std::wstring key = StringUtils::Trim(text.substr(0, eq));
        if (key.empty())
            continue;
        // A repeated key replaces the earlier value, so the last line counts.
        values[key] = StringUtils::Trim(text.substr(eq + 1));
    }
    // The loop also ends at the end of the file; only bad() tells a read error from that.
    if (in.bad()) {
        record.version = VersionNone;
        return false;
    }

    const auto offset = values.find(L"Offset");
    if (offset != values.end())
        record.offset = StringUtils::String2Vector(offset->second, record.offset);
    const auto srs = values.find(L"SRS");
    if (srs != values.end())
        record.srs = srs->second;
    return true;
}

bool PosFile::save(const std::wstring& path) const {
    // Tested before the file is opened, because opening with trunc empties an existing file.
    if (!WritableAsBytes(srs))
        return false;
    std::ostringstream text;
    text << kHeader << "\r\n";
    if (!srs.empty())
        text << "SRS = " << Narrow(srs) << "\r\n";
    if (offset.x() != 0 || offset.y() != 0 || offset.z() != 0) {
        text.precision(15);
        text << "Offset = " << offset.x() << ", " << offset.y() << ", " << offset.z() << "\r\n";
    }
    std::ofstream out(W2A_SLOW(path), std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    const std::string bytes = text.str();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the last bytes, so a write error at that point still shows in fail().
    out.close();
    return !out.fail();
}

} // namespace orv
