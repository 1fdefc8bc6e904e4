#pragma once

// A private temporary folder for a test or benchmark, and whole-file reads and writes.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <unistd.h>

namespace svtest {

// UTF-8 to wide text; a byte that starts no valid sequence becomes U+FFFD.
inline std::wstring WidenUtf8(const std::string& text) {
    std::wstring out;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p;
        int extra = lead < 0x80         ? 0
                    : (lead >> 5) == 6  ? 1
                    : (lead >> 4) == 14 ? 2
                    : (lead >> 3) == 30 ? 3
                                        : -1;
        std::uint32_t c = extra == 0   ? lead
                          : extra == 1 ? (lead & 0x1Fu)
                          : extra == 2 ? (lead & 0x0Fu)
                                       : (lead & 0x07u);
        bool valid = extra >= 0 && end - p > extra;
        for (int i = 1; valid && i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                valid = false;
            else
                c = (c << 6) | (p[i] & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF are no characters.
        static const std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (valid && (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
            valid = false;
        out.push_back(valid ? static_cast<wchar_t>(c) : L'\uFFFD');
        p += valid ? extra + 1 : 1;
    }
    return out;
}

// A fresh folder under the temporary folder ($TMPDIR, else /tmp), removed with everything in
// it at the end, read-only files and folders included. path() is empty when none could be made.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "svtest") {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TempDir() {
        if (m_path.empty())
            return;
        std::error_code ec;
        // Make everything writable again so that read-only fixtures can go.
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_symlink())
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::wstring wpath() const { return WidenUtf8(m_path); }
    // A path inside the folder ("" gives the folder with a trailing slash).
    std::string sub(const std::string& name) const { return m_path + "/" + name; }
    std::wstring wsub(const std::string& name) const { return WidenUtf8(sub(name)); }

    // Writes a file inside the folder, making the folders on its way.
    void write(const std::string& name, const std::string& content) const;
    void mkdir(const std::string& name) const { std::filesystem::create_directories(sub(name)); }

private:
    std::string m_path;
};

// The bytes of a file; empty when it cannot be read.
inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes a whole file, making the folders on its way; false when it could not be written.
inline bool WriteText(const std::string& path, const std::string& content) {
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);
    std::ofstream out(path, std::ios::binary);
    out << content;
    out.close();
    return !out.fail();
}

inline void TempDir::write(const std::string& name, const std::string& content) const {
    WriteText(sub(name), content);
}

} // namespace svtest
