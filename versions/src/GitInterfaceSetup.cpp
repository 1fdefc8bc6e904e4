#include "svversions/GitInterface.h"

#include "GitInterfacePrivate.h"

#include "svcore/files/File.h"
#include "svcore/files/FolderFile.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

#include <map>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

using git_detail::kDerivedFiles;

namespace {

// A folder of the repository that is a folder itself, not a link that leads elsewhere.
bool IsRealFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

bool GitInterface::ExcludeDerivedFiles() const {
    const std::string git = W2A_SLOW(File::ConcatPaths(m_baseDir, L".git"));
    const std::string folder = git + "/info";
    const std::string path = folder + "/exclude";
    // The file lies in the model's folder, which came from elsewhere: nothing is written
    // through a link out of it.
    if (!IsRealFolder(git) || (::mkdir(folder.c_str(), 0755) != 0 && !IsRealFolder(folder))) {
        ORV_LOG_ERROR("Cannot write the file " << path
                                               << ": its folder is no folder of the "
                                                  "repository's own");
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        ORV_LOG_ERROR("Cannot write the file " << path);
        return false;
    }
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    std::string missing;
    for (const char* name : kDerivedFiles) {
        const std::string line = std::string("/") + name;
        std::size_t at = text.find(line);
        const auto whole = [&](std::size_t i) {
            const std::size_t end = i + line.size();
            return (i == 0 || text[i - 1] == '\n') &&
                   (end == text.size() || text[end] == '\n' || text[end] == '\r');
        };
        while (at != std::string::npos && !whole(at))
            at = text.find(line, at + 1);
        if (at == std::string::npos)
            missing += line + "\n";
    }
    if (!missing.empty() && !text.empty() && text.back() != '\n')
        missing.insert(0, "\n");
    bool ok = missing.empty() ||
              ::write(fd, missing.data(), missing.size()) == static_cast<ssize_t>(missing.size());
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        ORV_LOG_ERROR("Cannot write the file " << path);
    return ok;
}

bool GitInterface::Init() {
    if (IsRepositoryInitialized()) {
        // A folder with the ignore file but no repository is taken as it is; a repository
        // that came without its settings (a clone, a copied folder, a set-up that broke off)
        // gets them now.
        if (!File::Exists(File::ConcatPaths(m_baseDir, L".git")))
            return true;
        ExcludeDerivedFiles();
        return HasSettings() || Config();
    }
    if (!File::CheckCreateDirectory(m_baseDir))
        return false;
    if (RunEchoed({L"init"}) != 0)
        return false;
    ExcludeDerivedFiles();
    // The ignore file marks a finished set-up: without the settings it is not written, so that
    // the next Init configures again.
    if (!Config()) {
        ORV_LOG_ERROR("The repository in " << W2A_SLOW(m_baseDir) << " could not be configured.");
        return false;
    }
    static const char* const kIgnored[] = {
        "TileCache/",        "Rasters/",         "GeneratedTextures/",
        "RendererCache/",    "styles/previews/", "Flythread.xml",
        "ModelExplorer.xml", "Scenarios.xml",    "Thematics.xml",
    };
    std::string text;
    for (const char* line : kIgnored)
        text += std::string(line) + "\n";
    // Inside the model folder, never through a link a received folder carries.
    return FolderFile::Write(m_baseDir, L".gitignore", text);
}

bool GitInterface::Config() {
    bool ok = RunEchoed({L"config", L"merge.conflictstyle", L"diff3"}) == 0;
    ok = RunEchoed({L"config", L"user.name", A2W_SLOW(IdentityName())}) == 0 && ok;
    ok = RunEchoed({L"config", L"user.email", A2W_SLOW(IdentityEmail())}) == 0 && ok;
    return ok;
}

bool GitInterface::HasSettings() const {
    ChildProcess* child = CallGit({L"config", L"--local", L"-z", L"--get-regexp",
                                   L"^(merge\\.conflictstyle|user\\.name|user\\.email)$"});
    std::map<std::string, std::string> values;
    if (child) {
        std::string text;
        char buffer[4096];
        while (std::size_t n = child->Read(buffer, sizeof buffer))
            text.append(buffer, n);
        // Entries are "key\nvalue\0"; a later value of a key wins, as for git itself.
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\0', start);
            if (end == std::string::npos)
                end = text.size();
            std::string entry = text.substr(start, end - start);
            std::size_t newline = entry.find('\n');
            if (newline != std::string::npos)
                values[entry.substr(0, newline)] = entry.substr(newline + 1);
            start = end + 1;
        }
    }
    EndGitCommand(child);
    return values["merge.conflictstyle"] == "diff3" && values["user.name"] == IdentityName() &&
           values["user.email"] == IdentityEmail();
}

} // namespace orv
