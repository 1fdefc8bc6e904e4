#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "svcore/SvCoreExport.h"
#include "svcore/runtime/Enumerate.h"

namespace orv {

// The one place that asks the file system questions and builds path texts. Paths built here
// use forward slashes ("slash form"); both separators are accepted on input. Failures are
// logged at ERROR and reported by results unless an operation says otherwise.
class SVCORE_EXPORT File {
public:
    enum Flags {
        MatchFullPath = 1,
        MatchFiles = 2,
        MatchFolders = 4,
        MatchRecursive = 8,
        MatchIgnoreCase = 16,
        MatchHidden = 32,
        CopyDirReplaceTarget = 64
    };

    static bool Exists(const std::wstring& path);
    // A drive ("C:"), two leading separators, or a leading "/".
    static bool IsAbsolute(const std::wstring& path);
    static bool IsDir(const std::wstring& path);
    static bool IsFile(const std::wstring& path);

    static bool IsExtensionName(const wchar_t* path, const wchar_t* extension, bool ignoreCase);
    static std::wstring EnsureExtensionName(const std::wstring& path, const std::wstring& extension,
                                            bool ignoreCase);
    static std::wstring GetExtensionName(const std::wstring& path, bool toLower);
    static std::wstring ReplaceExtensionName(const std::wstring& path,
                                             const std::wstring& extension);
    static std::wstring FileName(const std::wstring& path);
    static std::wstring BaseName(const std::wstring& path);
    static std::wstring PathName(const std::wstring& path);

    static std::wstring ConcatPaths(const std::wstring& first, const std::wstring& second);
    static void NormalizedPath(const std::wstring& path, std::vector<std::wstring>& out);
    static std::wstring NormalizedPathString(const std::wstring& path);
    static std::wstring MakeFileUrl(const std::wstring& path);
    // These two throw std::filesystem::filesystem_error when the working folder is gone.
    static std::wstring AbsoluteFilePath(const std::wstring& path);
    static std::wstring AbsoluteDir(const std::wstring& path);
    static std::wstring RelativeFilePath(const std::wstring& baseFolder, const std::wstring& path);
    static bool IsRootFolderOf(const std::wstring& rootFolder, const std::wstring& path);
    static bool Equals(const std::wstring& first, const std::wstring& second);
    static bool HasInvalidPathChars(const std::wstring& path, bool nameOnly);

    static bool MakePath(const std::wstring& path);
    static bool CheckCreateDirectory(const std::wstring& path);
    static bool Remove(const std::wstring& path);
    static bool Rename(const std::wstring& from, const std::wstring& to);
    static bool Copy(const std::wstring& from, const std::wstring& to, bool failIfExists);
    // Recursive deletion removes symbolic links themselves and never follows them.
    static bool DeleteFolder(const std::wstring& path, bool recursive);
    static bool CopyDir(const std::wstring& sourceFolder, const std::wstring& targetFolder,
                        int flags);
    // Reports matching entries to the sink (the text lives only during the call). Folders
    // reached through symbolic links are reported but not descended into.
    static void MatchingEntries(IEnumerate<const wchar_t*>& sink, const std::wstring& folder,
                                const std::wstring& pattern, int flags);
    static bool RemoveReadOnlyAttribute(const std::wstring& path);

    static std::wstring LastModifiedDateTime(const std::wstring& path);
    // These two throw std::filesystem::filesystem_error for a missing file.
    static int64_t CompareLastModifiedDateTime(const std::wstring& first,
                                               const std::wstring& second);
    static void SyncLastModifiedDateTime(const std::wstring& source, const std::wstring& target);
    static int64_t Size(const std::wstring& path);

    static std::wstring TempPath();
    // Creates the file exclusively (mode 0600) and returns its name, so no other process can
    // take the name; the caller overwrites or removes it.
    static std::wstring TempFileName(const wchar_t* folder, const wchar_t* prefix,
                                     const wchar_t* extension);
    static std::wstring UniquePath(const std::wstring& path);
    static std::wstring ApplicationFolder();
    // Throws std::filesystem::filesystem_error when the working folder cannot be had.
    static std::wstring InitialPath();

    File& operator=(const File&) { return *this; }

private:
    File() {}
};

} // namespace orv
