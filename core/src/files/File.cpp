/*
 * Offers path text handling and file-system operations on wide strings for POSIX systems. Paths
 * may use either separator; Native turns them into UTF-8 paths for the system and Wide turns
 * results back. Functions such as NormalizedPath and RelativeFilePath work on the text alone,
 * without looking at the disk. Most disk operations log a failure and answer false, empty or -1,
 * but AbsoluteFilePath and the functions that compare or copy modification times let
 * filesystem_error out. DeleteTree and Walk do the recursive work for DeleteFolder and
 * MatchingEntries, and CopyDir builds on both of these.
 */
#include "svcore/files/File.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
// GCC 12 warns about its own std::function inside std::regex at -O1 (a known false positive).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/StringUtils.h"
#include "svcore/text/Utf8.h"

#include "files/PathText.h"

namespace fs = std::filesystem;

namespace orv {

namespace {

using pathtext::AppendPath;
using pathtext::IsSeparator;
using pathtext::SlashForm;

// The file-system path of a text: UTF-8, either separator.
fs::path Native(const std::wstring& path) {
    return fs::path(W2A_SLOW(SlashForm(path)));
}

std::wstring Wide(const fs::path& path) {
    return A2W_SLOW(path.string());
}

// The text of a file-system error: the operation, the system's message and the path(s).
std::wstring ErrorText(const char* operation, const std::error_code& ec, const fs::path& first,
                       const fs::path* second = nullptr) {
    std::string text =
        std::string(operation) + ": " + ec.message() + ": \"" + first.string() + "\"";
    if (second)
        text += ", \"" + second->string() + "\"";
    return A2W_SLOW(text);
}

std::wstring ErrorText(const fs::filesystem_error& e) {
    return A2W_SLOW(e.what());
}

// The second code arises when a parent in the path is a plain file, as in notes.txt/x; the name
// cannot exist then either.
bool IsNotFound(const std::error_code& ec) {
    return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

// Status of a name (following links); not-found is no error, other errors are logged.
fs::file_status StatusLogged(const std::wstring& path) {
    std::error_code ec;
    const fs::path p = Native(path);
    fs::file_status status = fs::status(p, ec);
    if (ec && !IsNotFound(ec))
        ORV_LOG_ERROR(ErrorText("status", ec, p));
    // After an error the status is neither folder nor file, so IsDir and IsFile both answer false.
    return status;
}

// The last element as the path object names it: "." after a trailing separator, the root
// for a path of separators only.
std::wstring LastElement(const std::wstring& path) {
    const std::wstring p = SlashForm(path);
    if (p.empty())
        return p;
    // Tested before the trailing separator, since a path of separators alone would otherwise come
    // out as a dot.
    if (p.find_first_not_of(L'/') == std::wstring::npos)
        return L"/";
    if (p.back() == L'/')
        return L".";
    size_t slash = p.rfind(L'/');
    if (slash != std::wstring::npos)
        return p.substr(slash + 1);
    // Without a slash, a drive prefix is cut off: C:data.txt gives data.txt, while a bare C: stays
    // whole.
    if (p.size() > 2 && p[1] == L':')
        return p.substr(2);
    return p;
}

// Accepts txt and .txt alike. Empty stays empty, which IsExtensionName takes as no demand and
// ReplaceExtensionName as removal.
std::wstring DottedExtension(const std::wstring& extension) {
    if (extension.empty() || extension[0] == L'.')
        return extension;
    return L"." + extension;
}

bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && StringUtils::ToLowerCase(a) == StringUtils::ToLowerCase(b);
}

// Adds write permission for the owner alone and leaves the other bits as they are. On a symbolic
// link it acts on the target. Failure is reported but not logged.
bool RemoveReadOnly(const fs::path& path) {
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
    return !ec;
}

// Looks at the name itself rather than at what a link points to, so a dangling link counts as
// existing. Remove and DeleteFolder depend on this to handle such links.
bool SymlinkExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Deletes a folder tree without ever following a symbolic link: a link is removed itself.
// Throws filesystem_error at the first failure; what was deleted stays deleted.
void DeleteTree(const fs::path& folder) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(folder, ec);
    if (!fs::exists(status))
        return;
    if (fs::is_symlink(status)) {
        fs::remove(folder); // the link itself, never what it points to
        return;
    }
    // Entries of a folder without write permission cannot be removed on POSIX.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
    // The entries are collected first so that nothing is deleted while the folder is still being
    // iterated.
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder), end; it != end; ++it)
        entries.push_back(it->path());
    for (const fs::path& entry : entries) {
        const fs::file_status entryStatus = fs::symlink_status(entry);
        if (fs::is_symlink(entryStatus)) {
            fs::remove(entry);
        } else if (fs::is_directory(entryStatus)) {
            DeleteTree(entry);
        } else if (fs::is_regular_file(entryStatus)) {
            RemoveReadOnly(entry);
            fs::remove(entry);
        }
    }
    // This succeeds only on an empty folder. Entries of other kinds, such as sockets or pipes, are
    // passed over by the loop and make this call throw.
    fs::remove(folder);
}

// The settings shared by every level of one walk. Sink and expression are borrowed from
// MatchingEntries, which outlives the walk; a null expression lets every name match.
struct WalkContext {
    IEnumerate<const wchar_t*>* sink;
    const std::wregex* expression;
    int flags;
};

// Lists one folder; relative is the folder's path relative to the listed base ("" for it).
void Walk(const WalkContext& context, const std::wstring& folder, const std::wstring& relative) {
    std::vector<std::wstring> names;
    for (fs::directory_iterator it(Native(folder)), end; it != end; ++it)
        names.push_back(A2W_SLOW(it->path().filename().string()));
    // A fixed order, independent of how the file system stores the folder.
    std::sort(names.begin(), names.end());
    for (const std::wstring& name : names) {
        const std::wstring path = File::ConcatPaths(folder, name);
        const fs::path native = Native(path);
        std::error_code ec;
        const fs::file_status linkStatus = fs::symlink_status(native, ec);
        // Without MatchHidden, names starting with a dot are passed over together with their
        // contents, and so are entries whose status cannot be read.
        if (!(context.flags & File::MatchHidden) && (ec || name[0] == L'.'))
            continue;
        // A link is classified by its target, so a linked file can match MatchFiles. A dangling
        // link is neither file nor folder and is not reported.
        fs::file_status status = fs::is_symlink(linkStatus) ? fs::status(native, ec) : linkStatus;
        const bool isFolder = fs::is_directory(status);
        const bool isFile = fs::is_regular_file(status);
        // Inside the base folder the name stands alone; one level down, b in folder a becomes a/b.
        const std::wstring relativePath = relative.empty() ? name : relative + L"/" + name;
        if (((context.flags & File::MatchFolders) && isFolder) ||
            ((context.flags & File::MatchFiles) && isFile)) {
            // The pattern must match the whole name, not the path. A folder that fails it is not
            // reported but is still descended into below, so *.txt finds files in any subfolder
            // when MatchRecursive is set.
            if (!context.expression || std::regex_match(name, *context.expression)) {
                const std::wstring& reported =
                    (context.flags & File::MatchFullPath) ? path : relativePath;
                const wchar_t* text = reported.c_str();
                if (!context.sink->Enumerate(text))
                    return;
            }
        }
        // Linked folders are not descended into: a link may lead out of the tree or into a
        // cycle.
        if ((context.flags & File::MatchRecursive) && isFolder && !fs::is_symlink(linkStatus))
            Walk(context, path, relativePath);
    }
}

// Returns an empty string if the time cannot be broken down or the result does not fit.
// UniquePath's format gives 21 characters for a four-digit year, well within the 32.
std::wstring FormatUtcStamp(const char* format) {
    const time_t now = std::time(nullptr);
    tm broken{};
    if (!gmtime_r(&now, &broken))
        return std::wstring();
    char text[32];
    const size_t size = std::strftime(text, sizeof(text), format, &broken);
    if (size == 0)
        return std::wstring();
    return A2W_SLOW(std::string(text, size));
}

} // namespace

std::wstring File::ConcatPaths(const std::wstring& first, const std::wstring& second) {
    return pathtext::ConcatPaths(first, second);
}

bool File::Exists(const std::wstring& path) {
    if (path.empty())
        return false;
    // access follows links, so a dangling link does not exist here, although SymlinkExists would
    // report it.
    return ::access(W2A_SLOW(SlashForm(path)).c_str(), F_OK) == 0;
}

// Judges by the text alone. A leading slash, a colon in second place and two leading backslashes
// count as absolute; a single leading backslash does not.
bool File::IsAbsolute(const std::wstring& path) {
    if (path.empty() || path[0] == L'\0')
        return false;
    if (path[0] == L'/')
        return true;
    if (path.size() >= 2 && path[1] == L':')
        return true;
    return path.size() >= 2 && IsSeparator(path[0]) && path[1] == path[0];
}

bool File::IsDir(const std::wstring& path) {
    return fs::is_directory(StatusLogged(path));
}

bool File::IsFile(const std::wstring& path) {
    return fs::is_regular_file(StatusLogged(path));
}

// An empty or null extension matches every path, and a null path is taken as empty. The test is on
// the end of the text, so tar.gz matches a.tar.gz.
bool File::IsExtensionName(const wchar_t* path, const wchar_t* extension, bool ignoreCase) {
    const std::wstring ext = DottedExtension(extension ? extension : L"");
    if (ext.empty())
        return true;
    return StringUtils::EndsWith(path ? path : L"", ext, !ignoreCase);
}

std::wstring File::EnsureExtensionName(const std::wstring& path, const std::wstring& extension,
                                       bool ignoreCase) {
    if (IsExtensionName(path.c_str(), extension.c_str(), ignoreCase))
        return path;
    // The extension is appended, not exchanged: a.txt with bak becomes a.txt.bak.
    return path + DottedExtension(extension);
}

std::wstring File::GetExtensionName(const std::wstring& path, bool toLower) {
    const std::wstring name = LastElement(path);
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos)
        return std::wstring();
    // The dot is part of the result and the last one counts: a.tar.gz gives .gz. For a name such
    // as .profile the whole name is the extension, and BaseName is empty.
    const std::wstring extension = name.substr(dot);
    return toLower ? StringUtils::ToLowerCase(extension) : extension;
}

std::wstring File::ReplaceExtensionName(const std::wstring& path, const std::wstring& extension) {
    std::wstring p = SlashForm(path);
    const size_t slash = p.rfind(L'/');
    const size_t dot = p.rfind(L'.');
    // A dot before the last slash belongs to a folder: a.b/c with txt becomes a.b/c.txt, while
    // a/b.old becomes a/b.txt. An empty extension just strips the old one.
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash))
        p.erase(dot);
    return p + DottedExtension(extension);
}

std::wstring File::FileName(const std::wstring& path) {
    return LastElement(path);
}

std::wstring File::BaseName(const std::wstring& path) {
    const std::wstring name = LastElement(path);
    const size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

std::wstring File::PathName(const std::wstring& path) {
    const size_t slash = path.rfind(L'/');
    const size_t backslash = path.rfind(L'\\');
    size_t last;
    if (slash == std::wstring::npos)
        last = backslash;
    else if (backslash == std::wstring::npos)
        last = slash;
    else
        last = std::max(slash, backslash);
    if (last == std::wstring::npos)
        return std::wstring();
    // The closing separator is kept, so a/b/c.txt gives a/b/. A path without a separator has
    // already returned empty.
    std::wstring folder = path.substr(0, last + 1);
    // Two leading backslashes mark a network path and are left as they are; the remaining
    // backslashes become slashes.
    const size_t keep = (folder.size() > 2 && folder.compare(0, 2, L"\\\\") == 0) ? 2 : 0;
    std::replace(folder.begin() + keep, folder.end(), L'\\', L'/');
    return folder;
}

// Appends the elements of the path to out. For example /a/./b/../c is split into an empty element,
// a, a dot, b, two dots and c, and leaves the empty element, a and c, which NormalizedPathString
// joins to /a/c.
void File::NormalizedPath(const std::wstring& path, std::vector<std::wstring>& out) {
    std::wstring text = path;
    std::replace(text.begin(), text.end(), L'\\', L'/');
    std::vector<std::wstring> elements;
    EnumerateIntoStdWStringPushBackContainer<std::vector<std::wstring>> sink(&elements);
    StringUtils::Split(text, L"/", sink);
    // The container may already hold elements of the caller; this mark keeps a parent step from
    // removing them.
    const size_t first = out.size();
    size_t rootElements = 0; // leading empty elements that stand for "/" or "//"
    for (size_t i = 0; i < elements.size(); ++i) {
        const std::wstring& element = elements[i];
        if (element == L".")
            continue;
        if (element.empty()) {
            // Empty elements further in come from doubled or trailing separators and are dropped.
            // This also skips the second one of a network path, which was already added together
            // with the first.
            if (i != 0)
                continue;
            // One leading separator is the POSIX root ("/x"); two start a network path.
            const bool twoSeparators = elements.size() > 1 && elements[1].empty();
            rootElements = twoSeparators ? 2 : 1;
            out.insert(out.end(), rootElements, std::wstring());
            continue;
        }
        if (element == L"..") {
            // Nothing goes above the root.
            if (out.size() > first + rootElements)
                out.pop_back();
            else if (out.size() == first)
                out.push_back(element);
            continue;
        }
        if (i == 0 && element.size() > 2 && element.back() == L':')
            out.push_back(element + L"/");
        else
            out.push_back(element);
    }
}

std::wstring File::NormalizedPathString(const std::wstring& path) {
    std::vector<std::wstring> elements;
    NormalizedPath(path, elements);
    std::wstring text;
    for (size_t i = 0; i < elements.size(); ++i) {
        if (i)
            text += L'/';
        text += elements[i];
    }
    // A lone root joins to empty text. For example /a/.. leaves just the root element and must
    // come out as a slash.
    if (elements.size() == 1 && elements[0].empty())
        return L"/";
    return text;
}

std::wstring File::MakeFileUrl(const std::wstring& path) {
    return L"file://" + NormalizedPathString(path);
}

std::wstring File::AbsoluteFilePath(const std::wstring& path) {
    // A relative path is resolved against the current folder. Dots are then removed from the text
    // without consulting links, so the result may differ from where the system would arrive
    // through a linked folder.
    return Wide(fs::absolute(Native(path)).lexically_normal());
}

std::wstring File::AbsoluteDir(const std::wstring& path) {
    std::wstring full = AbsoluteFilePath(path);
    const size_t slash = full.rfind(L'/');
    if (slash == std::wstring::npos)
        return full;
    // Drops the slash, except for an entry directly under the root: /a/b gives /a, but /a gives /.
    return full.substr(0, slash == 0 ? 1 : slash);
}

// With base /a/b and path /a/c/d.txt the root and a are common, one base element remains, and the
// result is ../c/d.txt. Elements are compared ignoring case. With nothing in common the path is
// returned as given, and two equal paths give empty text.
std::wstring File::RelativeFilePath(const std::wstring& baseFolder, const std::wstring& path) {
    std::vector<std::wstring> base, target;
    NormalizedPath(baseFolder, base);
    NormalizedPath(path, target);
    size_t common = 0;
    while (common < base.size() && common < target.size() &&
           EqualIgnoringCase(base[common], target[common]))
        ++common;
    if (common == 0)
        return path;
    std::wstring text;
    for (size_t i = common; i < base.size(); ++i)
        text += L"../";
    for (size_t i = common; i < target.size(); ++i) {
        if (i != common)
            text += L'/';
        text += target[i];
    }
    return text;
}

bool File::IsRootFolderOf(const std::wstring& rootFolder, const std::wstring& path) {
    return StringUtils::StartsWith(NormalizedPathString(path), NormalizedPathString(rootFolder),
                                   false);
}

// Compares normalized text, case included. Links are not resolved, so two names for one file can
// differ.
bool File::Equals(const std::wstring& first, const std::wstring& second) {
    return NormalizedPathString(first) == NormalizedPathString(second);
}

bool File::HasInvalidPathChars(const std::wstring& path, bool nameOnly) {
    // A full path may contain separators and a drive colon; a bare name may not.
    const wchar_t* invalid = nameOnly ? L"\"*<>?|/:\\" : L"\"*<>?|";
    return path.find_first_of(invalid) != std::wstring::npos;
}

// True means that the folder was created by this call. An existing folder gives false without a
// log entry, so callers that just need it to be there use CheckCreateDirectory.
bool File::MakePath(const std::wstring& path) {
    if (path.empty())
        return false;
    const fs::path p = Native(path);
    std::error_code ec;
    const fs::file_status status = fs::status(p, ec);
    if (fs::is_directory(status))
        return false;
    if (fs::exists(status)) {
        ORV_LOG_ERROR(
            ErrorText("create_directories", std::make_error_code(std::errc::file_exists), p)
            << L" Dir:" << path);
        return false;
    }
    // Creates missing parents as well; folders made before a failure remain.
    fs::create_directories(p, ec);
    if (ec) {
        ORV_LOG_ERROR(ErrorText("create_directories", ec, p) << L" Dir:" << path);
        return false;
    }
    return true;
}

bool File::CheckCreateDirectory(const std::wstring& path) {
    return Exists(path) || MakePath(path);
}

bool File::Remove(const std::wstring& path) {
    const fs::path p = Native(path);
    // A missing name is false without a log entry, and a dangling link still passes and can be
    // removed.
    if (path.empty() || !SymlinkExists(p))
        return false;
    std::error_code ec;
    // Without an error code, false means that the name vanished after the check above. An empty
    // folder is removed here too.
    if (!fs::remove(p, ec) || ec) {
        ORV_LOG_ERROR(ErrorText("remove", ec, p) << L"File: " << path);
        return false;
    }
    return true;
}

bool File::Rename(const std::wstring& from, const std::wstring& to) {
    const fs::path source = Native(from), target = Native(to);
    std::error_code ec;
    // On POSIX an existing target file is replaced. A move to another file system fails, and there
    // is no fallback to copying.
    fs::rename(source, target, ec);
    if (ec) {
        ORV_LOG_ERROR(ErrorText("rename", ec, source, &target));
        return false;
    }
    return true;
}

bool File::Copy(const std::wstring& from, const std::wstring& to, bool failIfExists) {
    const fs::path source = Native(from), target = Native(to);
    std::error_code ec;
    // Overwriting needs a writable target, so the owner's write permission is added first. Its
    // result is ignored because copy_file reports the failure that matters.
    if (!failIfExists && SymlinkExists(target))
        RemoveReadOnly(target);
    fs::copy_file(source, target,
                  failIfExists ? fs::copy_options::none : fs::copy_options::overwrite_existing, ec);
    if (ec) {
        ORV_LOG_ERROR(L"Cannot copy file from '" << from << L"' to '" << to << L"': "
                                                 << ErrorText("copy_file", ec, source, &target));
        return false;
    }
    return true;
}

bool File::DeleteFolder(const std::wstring& path, bool recursive) {
    // IsDir follows links, so a link to a folder passes here, yet both branches below remove just
    // the link.
    if (path.empty() || !IsDir(path))
        return false;
    // A name ending in a separator makes the system follow a link in its last place: "link/"
    // is the folder the link points to, and the link itself would never be seen as one.
    std::wstring named = SlashForm(path);
    while (named.size() > 1 && named.back() == L'/')
        named.pop_back();
    const fs::path p = Native(named);
    if (!recursive) {
        std::error_code ec;
        // Without recursive, a folder that still has entries is an error and stays untouched.
        fs::remove(p, ec);
        if (ec) {
            ORV_LOG_ERROR(ErrorText("remove", ec, p) << L" Dir:" << path);
            return false;
        }
        return true;
    }
    try {
        DeleteTree(p);
    } catch (const fs::filesystem_error& e) {
        ORV_LOG_ERROR(ErrorText(e));
    }
    // Success is judged by whether the name is gone, so a deletion that stopped halfway gives
    // false.
    return !SymlinkExists(p);
}

// Copies the folder under its own name: src/data copied to out becomes out/data. Problems with the
// source or destination folder stop at once, while a failing entry only turns the result to false
// and the rest is still copied.
bool File::CopyDir(const std::wstring& sourceFolder, const std::wstring& targetFolder, int flags) {
    if (sourceFolder.empty() || !IsDir(sourceFolder)) {
        ORV_LOG_ERROR(L"invalid source directory: " << sourceFolder);
        return false;
    }
    if (targetFolder.empty()) {
        ORV_LOG_ERROR(L"invalid target directory: " << targetFolder);
        return false;
    }
    std::vector<std::wstring> entries;
    EnumerateIntoStdWStringPushBackContainer<std::vector<std::wstring>> sink(&entries);
    // Listed before the destination is deleted or created, so new files cannot enter the list.
    // Paths must be relative because each is joined to both folders, hence the masked flag. With
    // MatchFolders set, a folder comes before its contents and exists by the time files are copied
    // into it.
    MatchingEntries(sink, sourceFolder, L"*", flags & ~MatchFullPath);

    const std::wstring destination = ConcatPaths(targetFolder, FileName(sourceFolder));
    // Without this flag an existing destination is merged into: files of the same name are
    // overwritten and others stay.
    if ((flags & CopyDirReplaceTarget) && IsDir(destination) && !DeleteFolder(destination, true)) {
        ORV_LOG_ERROR(L"target directory: " << destination << L" could not be deleted");
        return false;
    }
    if (!CheckCreateDirectory(destination)) {
        ORV_LOG_ERROR(L"target directory: " << destination << L" could not be created");
        return false;
    }
    bool ok = true;
    for (const std::wstring& entry : entries) {
        const std::wstring sourceItem = ConcatPaths(sourceFolder, entry);
        const std::wstring destinationItem = ConcatPaths(destination, entry);
        if (IsDir(sourceItem)) {
            if (!CheckCreateDirectory(destinationItem)) {
                ORV_LOG_ERROR(L"directory creation failed for: " << destinationItem);
                ok = false;
            }
        } else if (IsFile(sourceItem)) {
            if (!Copy(sourceItem, destinationItem, false)) {
                ORV_LOG_ERROR(L"file copy failed for: " << sourceItem << L" to "
                                                        << destinationItem);
                ok = false;
            }
        }
    }
    return ok;
}

void File::MatchingEntries(IEnumerate<const wchar_t*>& sink, const std::wstring& folder,
                           const std::wstring& pattern, int flags) {
    if (folder.empty() || !IsDir(folder))
        return;
    std::wregex expression;
    if (!pattern.empty()) {
        // Dots are escaped first; done later, this would also escape the dots brought in for the
        // wildcards. So *.txt becomes .*\.txt and a?.txt becomes a.\.txt.
        std::wstring text = StringUtils::Replace(pattern, L".", L"\\.");
        text = StringUtils::Replace(text, L"*", L".*");
        text = StringUtils::Replace(text, L"?", L".");
        try {
            auto options = std::regex_constants::ECMAScript;
            if (flags & MatchIgnoreCase)
                options |= std::regex_constants::icase;
            expression.assign(text, options);
        } catch (const std::regex_error& e) {
            ORV_LOG_ERROR(L"invalid pattern '" << pattern << L"': " << e.what());
            return;
        }
    }
    WalkContext context{&sink, pattern.empty() ? nullptr : &expression, flags};
    // A folder that cannot be read ends the whole listing; entries already given to the sink stay
    // reported.
    try {
        Walk(context, SlashForm(folder), std::wstring());
    } catch (const fs::filesystem_error& e) {
        ORV_LOG_ERROR(ErrorText(e));
    }
}

bool File::RemoveReadOnlyAttribute(const std::wstring& path) {
    return RemoveReadOnly(Native(path));
}

// Gives UTC, and answers only for regular files; anything else yields empty text. The numbers are
// not padded, so March is 3 rather than 03 and the texts do not sort by time.
std::wstring File::LastModifiedDateTime(const std::wstring& path) {
    struct stat info;
    if (path.empty() || ::stat(Native(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::wstring();
    tm broken{};
    const time_t modified = info.st_mtime;
    if (!gmtime_r(&modified, &broken))
        return std::wstring();
    char text[64];
    std::snprintf(text, sizeof(text), "%d-%d-%d_%d-%d-%d", broken.tm_year + 1900, broken.tm_mon + 1,
                  broken.tm_mday, broken.tm_hour, broken.tm_min, broken.tm_sec);
    return A2W_SLOW(text);
}

namespace {

// Whole seconds since the epoch. Unlike most functions here it throws when the file cannot be
// examined, because no return value is set aside for failure.
int64_t ModifiedSeconds(const std::wstring& path) {
    const fs::path p = Native(path);
    struct stat info;
    if (::stat(p.c_str(), &info) != 0)
        throw fs::filesystem_error("last_write_time", p,
                                   std::error_code(errno, std::generic_category()));
    return static_cast<int64_t>(info.st_mtime);
}

} // namespace

int64_t File::CompareLastModifiedDateTime(const std::wstring& first, const std::wstring& second) {
    // Positive when the first file is newer, zero when both fall in the same second.
    return ModifiedSeconds(first) - ModifiedSeconds(second);
}

void File::SyncLastModifiedDateTime(const std::wstring& source, const std::wstring& target) {
    fs::last_write_time(Native(target), fs::last_write_time(Native(source)));
}

// An empty file gives 0, so -1 is free to mean missing, not a regular file, or failed. A missing
// file is not logged.
int64_t File::Size(const std::wstring& path) {
    if (path.empty())
        return -1;
    const fs::path p = Native(path);
    std::error_code ec;
    const fs::file_status status = fs::status(p, ec);
    if (ec) {
        if (!IsNotFound(ec))
            ORV_LOG_ERROR(ErrorText("file_size", ec, p));
        return -1;
    }
    if (!fs::is_regular_file(status))
        return -1;
    const uintmax_t size = fs::file_size(p, ec);
    if (ec) {
        ORV_LOG_ERROR(ErrorText("file_size", ec, p));
        return -1;
    }
    return static_cast<int64_t>(size);
}

std::wstring File::TempPath() {
    const char* folder = std::getenv("TMPDIR");
    // An empty variable counts as unset, which also guarantees a last character for the test
    // below.
    std::wstring path = A2W_SLOW(folder && *folder ? folder : "/tmp");
    if (path.back() != L'/')
        path += L'/';
    return path;
}

std::wstring File::TempFileName(const wchar_t* folder, const wchar_t* prefix,
                                const wchar_t* extension) {
    const std::wstring base = folder ? std::wstring(folder) : TempPath();
    std::wstring suffix;
    if (extension)
        suffix = L"." + std::wstring(extension);
    // The six X are replaced by mkstemps. Prefix map and extension tmp give mapXXXXXX.tmp; the
    // extension is passed without its dot.
    const std::wstring name = ConcatPaths(base, (prefix ? prefix : L"") + std::wstring(L"XXXXXX"));
    std::string templ = W2A_SLOW(name + suffix);
    // mkstemps needs the suffix length in bytes, so it is measured after conversion: 4 for .tmp,
    // more if it holds non-ASCII letters.
    const std::string suffixBytes = W2A_SLOW(suffix);
    // Exclusive creation with mode 0600: the name is ours, nobody can slip in between.
    const int fd = ::mkstemps(templ.data(), static_cast<int>(suffixBytes.size()));
    if (fd < 0) {
        ORV_LOG_ERROR(L"Cannot create a temporary file in " << base << L": "
                                                            << std::strerror(errno));
        return std::wstring();
    }
    ::close(fd);
    // The template now holds the final name. The empty file stays on disk and is the caller's to
    // delete.
    return A2W_SLOW(templ);
}

// The stamp has a resolution of one second, so a taken name is retried until the clock moves on.
// Nothing is created, so the name is free only at the moment of the check.
std::wstring File::UniquePath(const std::wstring& path) {
    for (;;) {
        const std::wstring candidate = path + L"_" + FormatUtcStamp("%Y_%m_%dT_%H_%M_%SZ");
        if (!Exists(candidate))
            return candidate;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::wstring File::ApplicationFolder() {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t size = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (size < 0)
            return std::wstring();
        // readlink cuts a long path silently, so a completely filled buffer may hold just a part.
        // It is doubled, from 256 to 512 and so on, until some space is left over.
        if (static_cast<size_t>(size) < buffer.size()) {
            buffer.resize(static_cast<size_t>(size));
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    const size_t slash = buffer.rfind('/');
    if (slash == std::string::npos)
        return std::wstring();
    return A2W_SLOW(buffer.substr(0, slash == 0 ? 1 : slash));
}

// Remembers the current folder as of the first call, so it has to be called before anything
// changes that folder. The lock lets threads share the stored text, and if reading the folder
// throws, the next call tries again.
std::wstring File::InitialPath() {
    static std::mutex mutex;
    static std::wstring initial;
    std::lock_guard<std::mutex> lock(mutex);
    if (initial.empty())
        initial = SlashForm(Wide(fs::current_path()));
    return initial;
}

} // namespace orv

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
