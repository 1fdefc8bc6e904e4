/*
 * Gives tests a temporary folder that lasts as long as its object, helpers to build paths and
 * files inside it, and a function that reads a file back. Contents are written and read in binary
 * mode, so bytes come back unchanged.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace svtest {

// A fresh folder under the temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/svcore-test-XXXXXX";
        // mkdtemp replaces the X characters in the buffer itself, so pattern then holds the real
        // name. On failure m_path stays empty, and the destructor does nothing.
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (m_path.empty())
            return;
        // Make everything writable again so that read-only fixtures can go.
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            // Changing permissions follows symbolic links, so a link could alter a file outside
            // the folder.
            if (!it->is_symlink())
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(m_path, ec);
    }
    // With a copy, two objects would remove the same folder, the first while the other still uses
    // it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::wstring wpath() const { return std::filesystem::path(m_path).wstring(); }
    std::string sub(const std::string& name) const { return m_path + "/" + name; }
    std::wstring wsub(const std::string& name) const {
        return std::filesystem::path(sub(name)).wstring();
    }

    void write(const std::string& name, const std::string& content) const {
        // Creates parent folders first, so a name such as "a/b.txt" works.
        std::filesystem::create_directories(std::filesystem::path(sub(name)).parent_path());
        std::ofstream(sub(name), std::ios::binary) << content;
    }
    void mkdir(const std::string& name) const { std::filesystem::create_directories(sub(name)); }

private:
    std::string m_path;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace svtest
