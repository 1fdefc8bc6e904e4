#include "svcore/files/FolderFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

#include "files/PathText.h"

namespace orv {

namespace {

std::wstring SystemError(int code) {
    return A2W_SLOW(std::strerror(code));
}

// The names between separators, without empty ones and ".".
std::vector<std::wstring> Elements(const std::wstring& path) {
    std::vector<std::wstring> out;
    std::wstring element;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || pathtext::IsSeparator(path[i])) {
            if (!element.empty() && element != L".")
                out.push_back(element);
            element.clear();
        } else {
            element += path[i];
        }
    }
    return out;
}

// A path from the root of the file system: a drive-like "a:b" is a name of its own here.
bool FromRoot(const std::wstring& path) {
    return !path.empty() && pathtext::IsSeparator(path[0]);
}

// The folder as an absolute path, and the path's elements below it; false with `why` when the
// path does not lie inside the folder by its text.
bool Split(const std::wstring& folder, const std::wstring& path, std::wstring& absoluteFolder,
           std::vector<std::wstring>& below, std::wstring& why) {
    if (folder.empty()) {
        why = L"no folder is given";
        return false;
    }
    try {
        absoluteFolder =
            FromRoot(folder) ? pathtext::SlashForm(folder) : File::AbsoluteFilePath(folder);
    } catch (const std::exception&) {
        why = L"the folder cannot be placed";
        return false;
    }
    below = Elements(path);
    for (const std::wstring& element : below)
        if (element == L"..") {
            why = L"the path steps out with \"..\"";
            return false;
        }
    if (FromRoot(path)) {
        const std::vector<std::wstring> root = Elements(absoluteFolder);
        if (below.size() < root.size() || !std::equal(root.begin(), root.end(), below.begin())) {
            why = L"the path lies outside the folder " + absoluteFolder;
            return false;
        }
        below.erase(below.begin(), below.begin() + static_cast<std::ptrdiff_t>(root.size()));
    }
    if (below.empty()) {
        why = L"the path names no file in the folder " + absoluteFolder;
        return false;
    }
    return true;
}

// Opens one folder below `dir` without following a link; with `make`, a missing one is made.
// -1 with `why` when it is a link, no folder, or cannot be opened.
int OpenBelow(int dir, const std::wstring& name, bool make, std::wstring& why, bool& missing) {
    const std::string native = W2A_SLOW(name);
    missing = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd =
            ::openat(dir, native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0)
            return fd;
        const int code = errno;
        struct stat st {};
        if (::fstatat(dir, native.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode))
                why = L"\"" + name + L"\" is a symbolic link";
            else if (!S_ISDIR(st.st_mode))
                why = L"\"" + name + L"\" is not a folder";
            else
                why = L"\"" + name + L"\" cannot be opened: " + SystemError(code);
            return -1;
        }
        if (code != ENOENT) {
            why = L"\"" + name + L"\" cannot be opened: " + SystemError(code);
            return -1;
        }
        missing = true;
        if (!make)
            return -1;
        if (::mkdirat(dir, native.c_str(), 0777) != 0 && errno != EEXIST) {
            why = L"the folder \"" + name + L"\" cannot be made: " + SystemError(errno);
            return -1;
        }
    }
    why = L"\"" + name + L"\" cannot be opened";
    return -1;
}

// The folder that holds the target, opened element by element without following links (the
// folder given itself may be reached through links: that is where the caller put it).
// -1 with `why` on a refusal; with `make`, missing folders are made, otherwise a missing one
// gives -1 with an empty `why`.
int OpenParent(const std::wstring& folder, const std::vector<std::wstring>& below, bool make,
               std::wstring& why) {
    int dir = ::open(W2A_SLOW(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        why = L"the folder " + folder + L" cannot be opened: " + SystemError(errno);
        return -1;
    }
    for (std::size_t i = 0; i + 1 < below.size(); ++i) {
        bool missing = false;
        const int next = OpenBelow(dir, below[i], make, why, missing);
        ::close(dir);
        if (next < 0) {
            if (missing && !make)
                why.clear();
            return -1;
        }
        dir = next;
    }
    return dir;
}

// Why the entry `name` of `dir` may not be replaced; empty when it may (or does not exist).
std::wstring TargetRefusal(int dir, const std::string& name, struct stat* found) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return std::wstring();
        return L"it cannot be looked at: " + SystemError(errno);
    }
    if (S_ISLNK(st.st_mode))
        return L"it is a symbolic link";
    if (!S_ISREG(st.st_mode))
        return L"it is not a plain file";
    if (found)
        *found = st;
    return std::wstring();
}

} // namespace

FolderFile::FolderFile(const std::wstring& folder, const std::wstring& path)
    : m_folder(folder), m_path(path) {}

FolderFile::~FolderFile() {
    discard();
}

bool FolderFile::fail(const std::wstring& why) {
    m_failed = true;
    m_error = why;
    ORV_LOG_ERROR(L"Cannot write " << (m_target.empty() ? m_path : m_target) << L": " << why);
    discard();
    return false;
}

void FolderFile::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_dir >= 0) {
        if (!m_tempName.empty())
            ::unlinkat(m_dir, m_tempName.c_str(), 0);
        ::close(m_dir);
        m_dir = -1;
    }
    m_tempName.clear();
}

bool FolderFile::open() {
    discard();
    m_failed = false;
    m_error.clear();
    m_target.clear();
    std::wstring folder, why;
    std::vector<std::wstring> below;
    if (!Split(m_folder, m_path, folder, below, why))
        return fail(why);
    m_target = folder;
    for (const std::wstring& element : below)
        pathtext::AppendPath(m_target, element);
    m_dir = OpenParent(folder, below, true, why);
    if (m_dir < 0)
        return fail(why);
    m_name = W2A_SLOW(below.back());
    struct stat existing {};
    why = TargetRefusal(m_dir, m_name, &existing);
    if (!why.empty())
        return fail(why);
    static std::atomic<unsigned> s_count{0};
    // A hidden name of its own beside the target, so that a rename stays within one folder.
    const std::string prefix = "." + m_name + ".tmp-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_tempName = prefix + std::to_string(s_count++);
        m_fd = ::openat(m_dir, m_tempName.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST) {
            const int code = errno;
            m_tempName.clear();
            return fail(L"a file cannot be made beside it: " + SystemError(code));
        }
    }
    if (m_fd < 0) {
        m_tempName.clear();
        return fail(L"no free name for a file beside it");
    }
    // A file written anew keeps the permissions the old one had.
    if (existing.st_mode != 0)
        ::fchmod(m_fd, existing.st_mode & 07777);
    return true;
}

bool FolderFile::write(const void* data, std::size_t size) {
    if (m_fd < 0) {
        m_failed = true;
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int code = n < 0 ? errno : EIO;
            return fail(SystemError(code));
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool FolderFile::commit() {
    if (m_failed || m_fd < 0 || m_dir < 0) {
        if (!m_failed)
            return fail(L"the file was not opened");
        return false;
    }
    if (::fsync(m_fd) != 0)
        return fail(SystemError(errno));
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(SystemError(errno));
    // The rename replaces whatever entry stands in the target's place by the file itself: a
    // link put there since open() is replaced, never followed.
    if (::renameat(m_dir, m_tempName.c_str(), m_dir, m_name.c_str()) != 0)
        return fail(SystemError(errno));
    m_tempName.clear();
    ::fsync(m_dir);
    ::close(m_dir);
    m_dir = -1;
    return true;
}

bool FolderFile::Write(const std::wstring& folder, const std::wstring& path, const void* data,
                       std::size_t size, std::wstring* error) {
    FolderFile file(folder, path);
    const bool ok = file.open() && file.write(data, size) && file.commit();
    if (error)
        *error = file.error();
    return ok;
}

bool FolderFile::Write(const std::wstring& folder, const std::wstring& path,
                       const std::string& bytes, std::wstring* error) {
    return Write(folder, path, bytes.data(), bytes.size(), error);
}

std::wstring FolderFile::Refusal(const std::wstring& folder, const std::wstring& path) {
    std::wstring absolute, why;
    std::vector<std::wstring> below;
    if (!Split(folder, path, absolute, below, why))
        return why;
    const int dir = OpenParent(absolute, below, false, why);
    if (dir < 0)
        return why; // empty when a folder on the way is missing: it would be made
    why = TargetRefusal(dir, W2A_SLOW(below.back()), nullptr);
    ::close(dir);
    return why;
}

} // namespace orv
