#pragma once

#include <cstddef>
#include <string>

#include "svcore/SvCoreExport.h"

namespace orv {

// A file written inside a folder whose content may come from someone else (a model's files
// folder copied from a colleague or cloned from a server). The file's path stays inside the
// folder: no "..", no symbolic link on the way or in the file's place, so that a write never
// lands outside through a link the folder carries. The bytes go to a temporary file beside
// the target, which is renamed over it once complete: after a crash the target is the old
// file or the new one, never part of one.
//
// Every write of the system into a model's folder goes through this class.
class SVCORE_EXPORT FolderFile {
public:
    // `path`: relative to `folder`, or absolute and inside it (in either slash form). Folders
    // between the two that do not exist are made.
    FolderFile(const std::wstring& folder, const std::wstring& path);
    // A file opened and not committed is removed; the target stays as it was.
    ~FolderFile();
    FolderFile(const FolderFile&) = delete;
    FolderFile& operator=(const FolderFile&) = delete;

    // Checks the path and opens the temporary file. False, logged at ERROR with the path and
    // the reason, when the path leaves the folder, meets a symbolic link, or the file cannot
    // be made.
    bool open();
    // Appends bytes to the temporary file. False on a write error (commit then fails).
    bool write(const void* data, std::size_t size);
    bool write(const std::string& bytes) { return write(bytes.data(), bytes.size()); }
    // Puts the bytes on disk and renames the temporary file over the target. False, logged,
    // when anything failed: the target then stays as it was.
    bool commit();
    // Why the last step failed; empty after success.
    const std::wstring& error() const { return m_error; }
    // The target as an absolute path in slash form (empty when the path was refused).
    const std::wstring& target() const { return m_target; }

    // open, write and commit in one.
    static bool Write(const std::wstring& folder, const std::wstring& path, const void* data,
                      std::size_t size, std::wstring* error = nullptr);
    static bool Write(const std::wstring& folder, const std::wstring& path,
                      const std::string& bytes, std::wstring* error = nullptr);

    // Empty when `path` (relative to `folder`, or absolute) is a place inside `folder` this
    // class may write to as things stand now; otherwise the reason it may not.
    static std::wstring Refusal(const std::wstring& folder, const std::wstring& path);

private:
    bool fail(const std::wstring& why);
    void discard();

    std::wstring m_folder;
    std::wstring m_path;
    std::wstring m_target;
    std::wstring m_error;
    std::string m_name;     // the target's name in its folder
    std::string m_tempName; // the temporary file's name in the same folder
    int m_dir = -1;         // the target's folder, opened without following links
    int m_fd = -1;          // the temporary file
    bool m_failed = false;
};

} // namespace orv
