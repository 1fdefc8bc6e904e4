#include "svversions/GitInterface.h"

#include "svversions/LineReader.h"

#include "svcore/files/File.h"
#include "svcore/files/FolderFile.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <strings.h>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

std::wstring GitInterface::_gitBaseDir;

namespace {

// Fixed settings of every command, whatever the user's own configuration says: output that
// the parsers can read (no colour, paths unquoted, a/ and b/ prefixes), no rename detection
// (a bucket file that looks like another is still that file) and bytes kept as stored.
const char* const kConfigOverrides[] = {
    "color.ui=false",
    "color.diff=false",
    "color.status=false",
    "color.branch=false",
    "core.quotePath=false",
    "diff.noprefix=false",
    "diff.mnemonicPrefix=false",
    "diff.renames=false",
    "status.renames=false",
    "merge.renames=false",
    "core.autocrlf=false",
    "init.defaultBranch=master",
    // Commands run from background work and never wait for a person, whatever the user's own
    // configuration asks for: no signing (a passphrase), no hooks of the user's. Nor are
    // signatures checked: that runs the signing program on every signed commit a merge or the
    // history meets, and a merge of unsigned work would be refused.
    "commit.gpgSign=false",
    "tag.gpgSign=false",
    "push.gpgSign=false",
    "merge.verifySignatures=false",
    "log.showSignature=false",
    "core.hooksPath=/dev/null",
    // A repository received as a folder brings its own configuration: nothing in it may run a
    // program the system did not set (see ProgramOverrides for filters and drivers).
    "core.fsmonitor=false",
    // A symbolic link in a received repository could point anywhere: the program's writes into
    // the model would go through it. Links are checked out as plain files holding their text.
    "core.symlinks=false",
    // A repository with an alternates file lists the other repository's references on every
    // fetch through this command, run by the shell: git's own listing instead.
    "core.alternateRefsCommand=f() { git --git-dir=\"$1\" for-each-ref "
    "\"--format=%(objectname)\"; }; f",
    // A populated submodule is a repository of its own, whose configuration (filters above
    // all) none of the settings here reach: git never looks into one, nor fetches, pushes or
    // checks one out. The model is the one repository.
    "submodule.recurse=false",
    "diff.ignoreSubmodules=all",
    "status.submoduleSummary=false",
    "fetch.recurseSubmodules=false",
    "push.recurseSubmodules=no",
};

// No prompt, pager or editor: the editor ":" and the pager "cat" are git's own "none". Variables
// inherited from a surrounding git (a hook, a script) would point git at another repository or
// add settings; an entry without "=" removes the variable.
const char* const kEnvironment[] = {
    "LC_ALL=C",
    "GIT_TERMINAL_PROMPT=0",
    "GIT_CONFIG_NOSYSTEM=1",
    "GIT_ASKPASS=",
    "SSH_ASKPASS_REQUIRE=never",
    "GCM_INTERACTIVE=never",
    "GIT_EDITOR=:",
    "GIT_SEQUENCE_EDITOR=:",
    "GIT_MERGE_AUTOEDIT=no",
    "GIT_PAGER=cat",
    // Transports that run commands or read descriptors (ext::, fd::) and plain ones are off,
    // whatever a repository's configuration allows.
    "GIT_ALLOW_PROTOCOL=file:https:ssh",
    // Output written to a pipe goes out as each answer is made (the ignore check that answers
    // path after path waits on it), whatever the surrounding environment says.
    "GIT_FLUSH=1",
    "GIT_DIR",
    "GIT_WORK_TREE",
    "GIT_INDEX_FILE",
    "GIT_COMMON_DIR",
    "GIT_OBJECT_DIRECTORY",
    "GIT_NAMESPACE",
    "GIT_CONFIG_PARAMETERS",
    "GIT_CONFIG_COUNT",
};

// git's allocator hands the heap's top back to the kernel whenever a file's compression
// buffers are freed, and takes it again for the next file: four heap moves per file. Where
// changing a mapping is slow (a virtual machine flushing the TLB through its host: about
// 0.4 ms a move here) that costs more than hashing and compressing the files; a short-lived
// git keeps what it freed instead. The user's own tunables follow and win.
const char kAllocatorTunables[] = "glibc.malloc.trim_threshold=67108864";

std::vector<std::string> Environment(const std::string& folder) {
    std::vector<std::string> env;
    for (const char* e : kEnvironment)
        env.push_back(e);
    std::string tunables = std::string("GLIBC_TUNABLES=") + kAllocatorTunables;
    if (const char* own = std::getenv("GLIBC_TUNABLES"); own && *own)
        tunables += std::string(":") + own;
    env.push_back(tunables);
    // git looks for the repository in the folder itself only: an uninitialised folder inside
    // some other repository never makes git act on that one.
    if (!folder.empty()) {
        std::string parent = folder;
        if (parent[0] != '/') {
            // The ceiling must be absolute: the folder is taken from the current folder.
            std::error_code ec;
            std::string here = std::filesystem::current_path(ec).string();
            if (ec)
                return env;
            parent = here + "/" + parent;
        }
        while (parent.size() > 1 && parent.back() == '/')
            parent.pop_back();
        std::size_t slash = parent.rfind('/');
        if (slash != std::string::npos) {
            parent = slash == 0 ? std::string("/") : parent.substr(0, slash);
            env.push_back("GIT_CEILING_DIRECTORIES=" + parent);
        }
    }
    return env;
}

// Settings that name programs git would run: filter and merge drivers of every origin (the
// system sets none, and a tree's attributes may name one), and the ssh command and credential
// helpers of the repository's own configuration.
const wchar_t kProgramKeys[] = L"^(filter\\..+\\.(clean|smudge|process|required)|merge\\..+\\."
                               L"driver|core\\.sshcommand|credential\\.(.+\\.)?helper)$";

// The builtin three-way text merge, for a merge driver named by the tree's attributes.
const char kTextMerge[] = "git merge-file --marker-size=%L %A %O %B";

bool IsRepositoryScope(const std::string& scope) {
    return scope == "local" || scope == "worktree";
}

// The -c overrides that take those programs out: filters pass contents as they are, merge
// drivers become git's own text merge, and the repository's ssh command and credential helpers
// give way to the user's (or plain "ssh", and none).
std::vector<std::string> ProgramOverrides(const std::string& text) {
    struct Entry {
        std::string scope, key, value;
    };
    std::vector<Entry> entries;
    // "-z --show-scope": "scope\0key\nvalue\0", or "scope\0key\0" for a key without value.
    std::size_t at = 0;
    auto token = [&](std::string& out) {
        if (at >= text.size())
            return false;
        std::size_t end = text.find('\0', at);
        if (end == std::string::npos)
            end = text.size();
        out = text.substr(at, end - at);
        at = end + 1;
        return true;
    };
    std::string scope, entry;
    while (token(scope) && token(entry)) {
        std::size_t newline = entry.find('\n');
        entries.push_back(
            {scope, entry.substr(0, newline),
             newline == std::string::npos ? std::string() : entry.substr(newline + 1)});
    }
    std::set<std::string> filters, merges, helperKeys;
    bool repositorySsh = false;
    std::string userSsh = "ssh";
    for (const Entry& e : entries) {
        const std::size_t last = e.key.rfind('.');
        if (e.key.rfind("filter.", 0) == 0 && last > 7)
            filters.insert(e.key.substr(7, last - 7));
        else if (e.key.rfind("merge.", 0) == 0 && last > 6)
            merges.insert(e.key.substr(6, last - 6));
        else if (e.key == "core.sshcommand" && IsRepositoryScope(e.scope))
            repositorySsh = true;
        else if (e.key == "core.sshcommand")
            userSsh = e.value;
        else if (e.key.rfind("credential.", 0) == 0 && IsRepositoryScope(e.scope))
            helperKeys.insert(e.key);
    }
    std::vector<std::string> out;
    for (const std::string& name : filters)
        for (const char* variable : {".clean=", ".smudge=", ".process=", ".required=false"})
            out.push_back("filter." + name + variable);
    for (const std::string& name : merges)
        out.push_back("merge." + name + ".driver=" + kTextMerge);
    if (repositorySsh)
        out.push_back("core.sshCommand=" + userSsh);
    for (const std::string& key : helperKeys) {
        // An empty helper empties the list; the user's own helpers follow again.
        out.push_back(key + "=");
        for (const Entry& e : entries)
            if (e.key == key && !IsRepositoryScope(e.scope))
                out.push_back(key + "=" + e.value);
    }
    return out;
}

// Everything git reads its configuration from for a command in `folder` (the system files are
// off; the environment's settings are taken out): each file's name and whole text, or empty
// when that cannot be told, so that nothing is taken for unchanged unless it is. A file that
// includes others could change through them: with one, the settings are always asked for.
std::string ConfigurationSources(const std::string& folder) {
    std::error_code ec;
    const std::filesystem::path git = std::filesystem::path(folder) / ".git";
    if (!std::filesystem::is_directory(git, ec))
        return std::string(); // a link to a repository elsewhere
    std::vector<std::string> files = {(git / "config").string(),
                                      (git / "config.worktree").string()};
    if (const char* global = std::getenv("GIT_CONFIG_GLOBAL")) {
        files.push_back(global);
    } else {
        const char* home = std::getenv("HOME");
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        if (home && *home)
            files.push_back(std::string(home) + "/.gitconfig");
        if (xdg && *xdg)
            files.push_back(std::string(xdg) + "/git/config");
        else if (home && *home)
            files.push_back(std::string(home) + "/.config/git/config");
    }
    std::string sources;
    for (const std::string& file : files) {
        sources += file;
        sources += '\0';
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            if (std::filesystem::exists(file, ec) || ec)
                return std::string(); // there, but not readable here: git may read it
            sources += "-\0";
            continue;
        }
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad())
            return std::string();
        std::string lower = text;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.find("include") != std::string::npos)
            return std::string();
        sources += "+" + std::to_string(text.size()) + '\0' + text;
    }
    return sources;
}

// Commands that read or write only references and configuration: they run no filter, driver
// or transport, so the overrides need not be looked up for them.
bool RunsNoPrograms(const std::wstring& command) {
    for (const wchar_t* c : {L"config", L"check-ref-format", L"rev-parse", L"branch", L"merge-base",
                             L"remote", L"init"})
        if (command == c)
            return true;
    return false;
}

// Commands that compare with the work tree never look into a submodule's (see
// kConfigOverrides), whatever the repository's .gitmodules asks for it.
constexpr const wchar_t* kIgnoreSubmodules = L"--ignore-submodules=all";

bool StartsWith(const char* line, const char* prefix) {
    return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

// git quotes a path that holds blanks, quotes, backslashes or control characters in C style
// ("a b.txt" between double quotes); such a path is read back to its own bytes.
std::string Unquote(const char* path) {
    std::size_t length = std::strlen(path);
    if (length < 2 || path[0] != '"' || path[length - 1] != '"')
        return path;
    std::string out;
    for (std::size_t i = 1; i + 1 < length; ++i) {
        char c = path[i];
        if (c != '\\' || i + 2 >= length) {
            out += c;
            continue;
        }
        char e = path[++i];
        switch (e) {
        case 'a':
            out += '\a';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'v':
            out += '\v';
            break;
        default:
            if (e >= '0' && e <= '3' && i + 2 < length - 1) {
                int value = 0;
                for (int k = 0; k < 3; ++k)
                    value = value * 8 + (path[i + k] - '0');
                out += static_cast<char>(value);
                i += 2;
            } else {
                out += e;
            }
        }
    }
    return out;
}

std::string JoinForEcho(const std::vector<std::wstring>& arguments) {
    std::string text;
    for (const std::wstring& a : arguments) {
        text += ' ';
        text += W2A_SLOW(a);
    }
    return text;
}

} // namespace

void GitCommitId::Clear() {
    std::memset(id, 0, sizeof id);
}

const char* GitInterface::IdentityEmail() {
    return "corvaneuser@stratavo.invalid";
}
const char* GitInterface::IdentityName() {
    return "corvaneuser";
}

GitInterface::GitInterface(const wchar_t* folder) : m_baseDir(folder ? folder : L"") {
    ORV_LOG_DEBUG("Git model base: " << m_baseDir);
}

void GitInterface::Initialize(const wchar_t* gitFolder) {
    if (!gitFolder || !*gitFolder) {
        ORV_LOG_WARN("no git base folder given");
    } else {
        _gitBaseDir = gitFolder;
        std::wstring bin = File::ConcatPaths(_gitBaseDir, L"bin");
        if (File::IsDir(bin)) {
            std::string path = W2A_SLOW(bin);
            const char* old = std::getenv("PATH");
            if (old && *old)
                path += std::string(":") + old;
            setenv("PATH", path.c_str(), 1);
        }
    }
    ChildProcess* child =
        ChildProcess::Start({"git", "--version"}, std::string(), Environment(std::string()), true);
    ORV_LOG_DEBUG("cmd: git --version");
    if (!child) {
        ORV_LOG_DEBUG("Failed to create child process - no output.");
    } else {
        LineReader reader(child);
        while (const char* line = reader.ReadLine())
            ORV_LOG_DEBUG("git output: " << line);
    }
    if (EndGitCommand(child) != 0)
        throw std::runtime_error("The git executable was not found. Please install git or add "
                                 "it to the PATH environment variable.");
}

int GitInterface::EndGitCommand(ChildProcess* child) {
    if (!child) {
        ORV_LOG_ERROR("Failed to create child process.");
        return -1;
    }
    int code = child->Finish();
    const std::string& errors = child->ErrorOutput();
    std::size_t start = 0;
    while (start < errors.size()) {
        std::size_t end = errors.find('\n', start);
        if (end == std::string::npos)
            end = errors.size();
        std::string line = errors.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty()) {
            if (code == 0)
                ORV_LOG_DEBUG("git: " << line);
            else
                ORV_LOG_WARN("git: " << line);
        }
        start = end + 1;
    }
    if (child->TimedOut())
        ORV_LOG_ERROR("git did not finish within its time limit and was ended.");
    else if (code == -2)
        ORV_LOG_ERROR("Child process did not terminate normally.");
    delete child;
    return code;
}

bool GitInterface::IsRepositoryInitialized() const {
    return File::IsFile(File::ConcatPaths(m_baseDir, L".gitignore"));
}

ChildProcess* GitInterface::CallGit(const std::vector<std::wstring>& arguments) const {
    return Start(arguments, 0);
}

ChildProcess* GitInterface::Start(const std::vector<std::wstring>& arguments, int timeLimitSeconds,
                                  bool input) const {
    std::wstring slashed = m_baseDir;
    for (wchar_t& ch : slashed)
        if (ch == L'\\')
            ch = L'/';
    std::string folder = W2A_SLOW(slashed);
    if (folder.empty()) {
        ORV_LOG_ERROR("No repository folder for git" << JoinForEcho(arguments));
        return nullptr;
    }
    const std::vector<std::string> env = Environment(folder);
    std::vector<std::string> argv = {"git", "--no-pager"};
    // A repository's own configuration can move its work tree to another folder
    // (core.worktree): every command on the repository in this folder works on this folder,
    // whatever a received repository says. git runs inside the folder; init and clone make
    // the repository.
    std::error_code ec;
    if (!arguments.empty() && arguments[0] != L"init" && arguments[0] != L"clone" &&
        std::filesystem::exists(std::filesystem::path(folder) / ".git", ec)) {
        argv.push_back("--git-dir=.git");
        argv.push_back("--work-tree=.");
    }
    for (const char* c : kConfigOverrides) {
        argv.push_back("-c");
        argv.push_back(c);
    }
    if (!arguments.empty() && !RunsNoPrograms(arguments[0])) {
        std::vector<std::string> overrides;
        if (!CachedOverrides(overrides)) {
            // Asking git costs a process; reading its few configuration files costs little.
            const std::string sources = ConfigurationSources(folder);
            if (!KeptOverrides(sources, overrides)) {
                std::vector<std::string> query = argv;
                for (const wchar_t* a :
                     {L"config", L"-z", L"--show-scope", L"--get-regexp", kProgramKeys})
                    query.push_back(W2A_SLOW(a));
                std::string text;
                int code = -1;
                if (ChildProcess* child = ChildProcess::Start(query, folder, env, true)) {
                    char buffer[4096];
                    while (std::size_t n = child->Read(buffer, sizeof buffer))
                        text.append(buffer, n);
                    // 1: no such setting. Anything else would make the command itself fail.
                    code = child->Finish();
                    delete child;
                }
                overrides = ProgramOverrides(text);
                if (code == 0 || code == 1)
                    KeepOverrides(sources, overrides);
            }
            CacheOverrides(overrides);
        }
        for (const std::string& c : overrides) {
            argv.push_back("-c");
            argv.push_back(c);
        }
    }
    for (const std::wstring& a : arguments)
        argv.push_back(W2A_SLOW(a));
    if (input)
        return ChildProcess::StartWithInput(argv, folder, env);
    return ChildProcess::Start(argv, folder, env, true, timeLimitSeconds);
}

GitInterface::SettingsScope::SettingsScope(const GitInterface& git) : m_git(git) {
    std::lock_guard<std::mutex> lock(git.m_scopeMutex);
    if (git.m_scopeDepth > 0 && git.m_scopeThread != std::this_thread::get_id()) {
        m_active = false; // another thread's operation holds it: this one asks every time
        return;
    }
    if (git.m_scopeDepth++ == 0) {
        git.m_scopeThread = std::this_thread::get_id();
        git.m_scopeHave = false;
        git.m_scopeOverrides.clear();
    }
}

GitInterface::SettingsScope::~SettingsScope() {
    if (!m_active)
        return;
    std::lock_guard<std::mutex> lock(m_git.m_scopeMutex);
    if (--m_git.m_scopeDepth == 0) {
        m_git.m_scopeHave = false;
        m_git.m_scopeOverrides.clear();
    }
}

bool GitInterface::KeptOverrides(const std::string& sources,
                                 std::vector<std::string>& overrides) const {
    std::lock_guard<std::mutex> lock(m_scopeMutex);
    if (sources.empty() || sources != m_keptSources)
        return false;
    overrides = m_keptOverrides;
    return true;
}

void GitInterface::KeepOverrides(const std::string& sources,
                                 const std::vector<std::string>& overrides) const {
    std::lock_guard<std::mutex> lock(m_scopeMutex);
    m_keptSources = sources;
    m_keptOverrides = overrides;
}

bool GitInterface::CachedOverrides(std::vector<std::string>& overrides) const {
    std::lock_guard<std::mutex> lock(m_scopeMutex);
    if (m_scopeDepth == 0 || m_scopeThread != std::this_thread::get_id() || !m_scopeHave)
        return false;
    overrides = m_scopeOverrides;
    return true;
}

void GitInterface::CacheOverrides(const std::vector<std::string>& overrides) const {
    std::lock_guard<std::mutex> lock(m_scopeMutex);
    if (m_scopeDepth == 0 || m_scopeThread != std::this_thread::get_id())
        return;
    m_scopeOverrides = overrides;
    m_scopeHave = true;
}

int GitInterface::Echo(const std::vector<std::wstring>& arguments, ChildProcess* child) const {
    ORV_LOG_DEBUG("cmd: git" << JoinForEcho(arguments));
    if (!child) {
        ORV_LOG_DEBUG("Failed to create child process - no output.");
    } else {
        LineReader reader(child);
        while (const char* line = reader.ReadLine())
            ORV_LOG_DEBUG("git output: " << line);
    }
    return EndGitCommand(child);
}

int GitInterface::RunEchoed(const std::vector<std::wstring>& arguments,
                            int timeLimitSeconds) const {
    return Echo(arguments, Start(arguments, timeLimitSeconds));
}

int GitInterface::s_networkTimeLimit = 600;

void GitInterface::SetNetworkTimeLimit(int seconds) {
    s_networkTimeLimit = seconds > 0 ? seconds : 0;
}

int GitInterface::NetworkTimeLimit() {
    return s_networkTimeLimit;
}

int GitInterface::CallGitCommand(const std::vector<std::wstring>& arguments) const {
    return RunEchoed(arguments);
}

bool GitInterface::RefuseName(const wchar_t* name, const char* what) {
    if (!name || !*name) {
        ORV_LOG_ERROR("Refused empty " << what);
        return true;
    }
    if (name[0] == L'-' || std::wcschr(name, L'\\')) {
        ORV_LOG_ERROR("Refused " << what << ": " << W2A_SLOW(name));
        return true;
    }
    return false;
}

namespace {

// Files the program derives from the model and writes into the repository's folder, which no
// version holds: the model's thumbnail, a picture of whatever the view showed last. They are
// left out through the repository's own exclude file (no version carries it, so every branch
// leaves them out alike); one a version took in before is taken out of the index.
const char* const kDerivedFiles[] = {"Thumbnail.png"};

} // namespace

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

ChildProcess* GitInterface::StartDiff(const wchar_t* a, const wchar_t* b, const wchar_t* c,
                                      bool& refused) const {
    // The repository's external diff and text conversion programs never run: the output is
    // the files' own lines.
    std::vector<std::wstring> args = {L"diff",           L"-U0",
                                      L"--no-ext-diff",  L"--no-textconv",
                                      kIgnoreSubmodules, L"--end-of-options"};
    refused = false;
    for (const wchar_t* rev : {a, b}) {
        if (rev && *rev) {
            if (RefuseName(rev, "revision")) {
                refused = true;
                return nullptr;
            }
            args.push_back(rev);
        }
    }
    args.push_back(L"--");
    if (c && *c)
        args.push_back(c);
    return CallGit(args);
}

ChildProcess* GitInterface::StartDiff(const wchar_t* a, const wchar_t* b, const wchar_t* c) const {
    bool refused = false;
    return StartDiff(a, b, c, refused);
}

int GitInterface::DiffBranches(const wchar_t* a, const wchar_t* b, const wchar_t* c,
                               IDiffReadCallback* callback, const std::function<void()>& started) {
    bool refused = false;
    ChildProcess* child = StartDiff(a, b, c, refused);
    if (refused)
        return 1;
    if (child && callback)
        ReadDiff(child, callback, started);
    return EndGitCommand(child);
}

int GitInterface::MergeBase(GitCommitId& result, const wchar_t* a, const wchar_t* b) {
    result.Clear();
    if (RefuseName(a, "revision") || RefuseName(b, "revision"))
        return 1;
    ChildProcess* child = CallGit({L"merge-base", L"--end-of-options", a, b});
    if (child) {
        LineReader reader(child);
        bool first = true;
        while (const char* line = reader.ReadLine()) {
            if (first && reader.LineLength() == 40)
                std::memcpy(result.id, line, 40);
            first = false;
        }
    }
    return EndGitCommand(child);
}

int GitInterface::GetCurrentBranch(std::wstring& result) {
    ChildProcess* child = CallGit({L"branch"});
    if (child) {
        LineReader reader(child);
        while (const wchar_t* line = reader.ReadWideLine())
            if (line[0] == L'*')
                result = std::wcslen(line) > 2 ? line + 2 : L"";
    }
    return EndGitCommand(child);
}

bool GitInterface::WorkingTreeClean(const wchar_t* path, std::wstring* branch) {
    return FinishWorkingTreeClean(StartWorkingTreeClean(path, branch != nullptr), branch);
}

ChildProcess* GitInterface::StartWorkingTreeClean(const wchar_t* path, bool branch) {
    std::vector<std::wstring> args = {L"status", L"-s", kIgnoreSubmodules};
    if (branch)
        args.push_back(L"-b");
    if (path && *path) {
        args.push_back(L"--");
        args.push_back(path);
    }
    return CallGit(args);
}

bool GitInterface::FinishWorkingTreeClean(ChildProcess* child, std::wstring* branch) {
    if (branch)
        branch->clear();
    bool clean = true;
    if (child) {
        LineReader reader(child);
        bool first = true;
        while (const char* line = reader.ReadLine()) {
            if (branch && first && StartsWith(line, "## ")) {
                // "## name", "## name...upstream [ahead 1]"; a detached HEAD or a branch
                // without commits names none. Branch names hold neither ".." nor blanks.
                std::string name = line + 3;
                if (!StartsWith(name.c_str(), "HEAD (no branch)") &&
                    !StartsWith(name.c_str(), "No commits yet on ") &&
                    !StartsWith(name.c_str(), "Initial commit on ")) {
                    name = name.substr(0, name.find("..."));
                    name = name.substr(0, name.find(' '));
                    *branch = A2W_SLOW(name.c_str());
                }
                first = false;
                continue;
            }
            first = false;
            if (line[0])
                clean = false;
        }
    }
    int code = EndGitCommand(child);
    if (code != 0) {
        ORV_LOG_ERROR("git status failed (" << code << ") in " << W2A_SLOW(m_baseDir));
        return false;
    }
    return clean;
}

bool GitInterface::FileChanged(const wchar_t* revision, const wchar_t* path) {
    std::wstring range = L"HEAD..";
    range += revision ? revision : L"";
    std::vector<std::wstring> args = {
        L"diff", L"-U0", L"--no-ext-diff", L"--no-textconv", kIgnoreSubmodules, L"--end-of-options",
        range,   L"--"};
    if (path && *path)
        args.push_back(path);
    ChildProcess* child = CallGit(args);
    bool changed = false;
    if (child) {
        LineReader reader(child);
        while (const char* line = reader.ReadLine())
            if (line[0] == '+' || line[0] == '-')
                changed = true;
    }
    int code = EndGitCommand(child);
    if (code != 0)
        ORV_LOG_ERROR("git diff failed (" << code << ") in " << W2A_SLOW(m_baseDir));
    return changed;
}

int GitInterface::Status(std::vector<std::wstring>& staged, std::vector<std::wstring>& other) {
    ChildProcess* child = CallGit({L"status", L"-s", kIgnoreSubmodules});
    if (child) {
        LineReader reader(child);
        while (const char* line = reader.ReadLine()) {
            if (!line[0])
                continue;
            std::wstring path =
                reader.LineLength() > 3 ? A2W_SLOW(Unquote(line + 3)) : std::wstring();
            if (line[0] != ' ' && line[1] == ' ')
                staged.push_back(path);
            else
                other.push_back(path);
        }
    }
    return EndGitCommand(child);
}

int GitInterface::ListBranches(std::vector<std::wstring>& names, std::wstring& current) {
    ChildProcess* child = CallGit({L"branch"});
    if (child) {
        LineReader reader(child);
        while (const wchar_t* line = reader.ReadWideLine()) {
            std::wstring name = std::wcslen(line) > 2 ? line + 2 : L"";
            names.push_back(name);
            if (line[0] == L'*')
                current = name;
        }
    }
    return EndGitCommand(child);
}

namespace {
// Every file goes into one new pack instead of an object file of its own: reading a version
// back (a diff, a switch) then maps one file instead of two per bucket, and the compression
// level is that of a loose object. The settings hold for the staging commands only: elsewhere
// a file above the threshold would be taken for binary.
const std::vector<std::wstring> kPackedStaging = {L"-c", L"core.bigFileThreshold=1", L"-c",
                                                  L"pack.compression=1"};
} // namespace

int GitInterface::AddAll() {
    return AddAll(L".");
}

int GitInterface::AddAll(const std::wstring& path) {
    // add has no setting that leaves submodules alone: it asks each populated one whether its
    // files changed, and that runs the submodule's own filters. Their entries (mode 160000 in
    // the index) are left out by name, as they are, with no wildcards.
    std::vector<std::wstring> excluded;
    // Derived files that an earlier version took into the index.
    std::vector<std::wstring> derived;
    bool named = true;
    ChildProcess* child = CallGit({L"ls-files", L"-z", L"-s"});
    if (child) {
        std::string entry;
        char buffer[4096];
        while (std::size_t n = child->Read(buffer, sizeof buffer)) {
            for (std::size_t i = 0; i < n; ++i) {
                if (buffer[i] != '\0') {
                    entry += buffer[i];
                    continue;
                }
                // "<mode> <id> <stage>\t<path>"
                const std::size_t tab = entry.find('\t');
                if (tab != std::string::npos)
                    for (const char* name : kDerivedFiles)
                        if (entry.compare(tab + 1, std::string::npos, name) == 0)
                            derived.push_back(A2W_SLOW(name));
                if (entry.rfind("160000 ", 0) == 0 && tab != std::string::npos) {
                    const std::string name = entry.substr(tab + 1);
                    const std::wstring wide = A2W_SLOW(name);
                    // A name that is no UTF-8 would not reach git as it is.
                    named = W2A_SLOW(wide) == name && named;
                    excluded.push_back(L":(exclude,literal)" + wide);
                }
                entry.clear();
            }
        }
    }
    if (const int listed = EndGitCommand(child); listed != 0)
        return listed;
    if (!named) {
        ORV_LOG_ERROR("Refused to add the changes in " << W2A_SLOW(m_baseDir)
                                                       << ": a submodule's name is no UTF-8.");
        return 1;
    }
    if (!derived.empty()) {
        std::vector<std::wstring> untrack = {L"rm", L"--cached", L"-q", L"--"};
        untrack.insert(untrack.end(), derived.begin(), derived.end());
        if (const int untracked = RunEchoed(untrack); untracked != 0)
            return untracked;
    }
    std::vector<std::wstring> args = kPackedStaging;
    args.insert(args.end(), {L"add", L"-A", L"--", path});
    args.insert(args.end(), excluded.begin(), excluded.end());
    return RunEchoed(args);
}

bool GitInterface::IgnoresPath(const std::wstring& path) const {
    // 0: ignored, 1: not ignored, anything else: git could not tell.
    return RunEchoed({L"check-ignore", L"-q", L"--", path}) != 1;
}

ChildProcess* GitInterface::StartIgnoreCheck() const {
    // Each path's answer is a record of its own, also for a path no rule matches, so that
    // the reader knows when it has the whole answer; git writes it out before reading on.
    const std::vector<std::wstring> args = {L"check-ignore", L"--stdin", L"-z", L"--verbose",
                                            L"--non-matching"};
    ORV_LOG_DEBUG("cmd: git" << JoinForEcho(args));
    return Start(args, 0, true);
}

int GitInterface::AskIgnored(ChildProcess* child, const std::string& path) {
    if (!child || path.empty() || path.find('\0') != std::string::npos ||
        !child->Write(path.c_str(), path.size() + 1))
        return -1;
    // "<source>\0<line>\0<pattern>\0<path>\0", the first three empty when no rule matches.
    std::string answer;
    std::size_t fields = 0;
    char buffer[4096];
    while (fields < 4) {
        const std::size_t n = child->Read(buffer, sizeof buffer);
        if (n == 0)
            return -1;
        answer.append(buffer, n);
        fields += static_cast<std::size_t>(std::count(buffer, buffer + n, '\0'));
    }
    const std::size_t lineEnd = answer.find('\0', answer.find('\0') + 1);
    const std::size_t patternEnd = answer.find('\0', lineEnd + 1);
    if (fields != 4 || answer.compare(patternEnd + 1, answer.size() - patternEnd - 2, path) != 0)
        return -1;
    // A rule that starts with "!" is one that takes the path back in.
    const std::string pattern = answer.substr(lineEnd + 1, patternEnd - lineEnd - 1);
    return !pattern.empty() && pattern[0] != '!' ? 1 : 0;
}

int GitInterface::FinishIgnoreCheck(ChildProcess* child) {
    if (child)
        child->CloseInput();
    // The run answers 1 when none of its paths was ignored.
    const int code = EndGitCommand(child);
    return code == 1 ? 0 : code;
}

ChildProcess* GitInterface::StartStaging() {
    // update-index takes each path as it arrives, where add would wait for the whole list.
    std::vector<std::wstring> args = kPackedStaging;
    args.insert(args.end(), {L"update-index", L"--add", L"-z", L"--stdin"});
    ORV_LOG_DEBUG("cmd: git" << JoinForEcho(args));
    return Start(args, 0, true);
}

bool GitInterface::Stage(ChildProcess* child, const std::string& path) {
    // Paths end with a NUL: any byte but NUL may be in one.
    return child && child->Write(path.c_str(), path.size() + 1);
}

int GitInterface::FinishStaging(ChildProcess* child) {
    if (child)
        child->CloseInput();
    return EndGitCommand(child);
}

int GitInterface::StagedChanges() {
    return RunEchoed(
        {L"diff", L"--cached", L"--quiet", L"--no-ext-diff", L"--no-textconv", kIgnoreSubmodules});
}

int GitInterface::CommitStaged(const wchar_t* message) {
    if (message && *message)
        return RunEchoed({L"commit", L"-q", L"-m", message});
    return RunEchoed({L"commit", L"-q", L"--no-edit"});
}

int GitInterface::Commit(const wchar_t* message) {
    if (message && *message)
        return RunEchoed({L"commit", L"-a", L"-m", message});
    return RunEchoed({L"commit", L"-a", L"--no-edit"});
}

bool GitInterface::RefuseVersionName(const wchar_t* name) {
    if (RefuseName(name, "version name"))
        return true;
    // Revision syntax (":/text", "name~1", "@{-1}") is no branch name.
    if (CheckRefName(name) != 0) {
        ORV_LOG_ERROR("Refused version name: " << W2A_SLOW(name));
        return true;
    }
    return false;
}

int GitInterface::Checkout(const wchar_t* name) {
    if (RefuseVersionName(name))
        return 1;
    // "switch" takes branches only: a name that is a commit, a tag or HEAD is refused rather
    // than checked out detached, and it never names paths or creates a branch from a remote
    // one. Names that start with "-" are refused above.
    return FinishCheckout(StartCheckout(name));
}

namespace {

std::vector<std::wstring> SwitchArguments(const wchar_t* name) {
    return {L"switch", L"--no-guess", name};
}

} // namespace

ChildProcess* GitInterface::StartCheckout(const wchar_t* name) {
    if (RefuseVersionName(name))
        return nullptr;
    const std::vector<std::wstring> args = SwitchArguments(name);
    ORV_LOG_DEBUG("cmd: git" << JoinForEcho(args));
    ChildProcess* child = Start(args, 0);
    if (!child)
        ORV_LOG_DEBUG("Failed to create child process - no output.");
    return child;
}

int GitInterface::FinishCheckout(ChildProcess* child) {
    if (!child)
        return EndGitCommand(child);
    // The output is read to its end before the child is waited for: closing the pipe early
    // could end a switch that still writes with SIGPIPE, half-way through the work tree.
    LineReader reader(child);
    while (const char* line = reader.ReadLine())
        ORV_LOG_DEBUG("git output: " << line);
    return EndGitCommand(child);
}

int GitInterface::CreateBranch(const wchar_t* name) {
    if (RefuseVersionName(name))
        return 1;
    return RunEchoed({L"branch", L"--end-of-options", name});
}

int GitInterface::DeleteBranch(const wchar_t* name) {
    if (RefuseVersionName(name))
        return 1;
    return RunEchoed({L"branch", L"-D", L"--end-of-options", name});
}

int GitInterface::CheckRefName(const wchar_t* name) {
    if (RefuseName(name, "version name"))
        return 1;
    // git's rules for a name do not change while the program runs: a name it took once is
    // taken again without asking (a switch checks its name twice).
    {
        std::lock_guard<std::mutex> lock(m_namesMutex);
        if (m_acceptedNames.count(name))
            return 0;
    }
    const int code =
        RunEchoed({L"check-ref-format", L"--print", std::wstring(L"refs/heads/") + name});
    if (code == 0) {
        std::lock_guard<std::mutex> lock(m_namesMutex);
        if (m_acceptedNames.size() < 1024)
            m_acceptedNames.insert(name);
    }
    return code;
}

int GitInterface::EmptyCommit(const wchar_t*) {
    return RunEchoed({L"commit", L"--allow-empty", L"-m", L"Empty commit"});
}

int GitInterface::Merge(const wchar_t* name) {
    if (RefuseVersionName(name))
        return 1;
    return RunEchoed({L"merge", L"--no-commit", L"--no-ff", L"--end-of-options", name});
}

bool GitInterface::MergeInProgress() {
    ChildProcess* child = CallGit({L"rev-parse", L"-q", L"--verify", L"MERGE_HEAD"});
    if (child) {
        LineReader reader(child);
        while (reader.ReadLine()) {
        }
    }
    return EndGitCommand(child) == 0;
}

int GitInterface::Reset() {
    return RunEchoed({L"reset", L"--hard"});
}

void GitInterface::ReadDiff(IReadStream* output, IDiffReadCallback* callback,
                            const std::function<void()>& started) {
    LineReader reader(output);
    std::string table;
    std::int64_t bucket = -1;
    bool inFile = false;
    bool first = true;
    while (const char* line = reader.ReadLine()) {
        if (first) {
            first = false;
            if (started)
                started();
        }
        // Rows and the commas between them are nearly every line: none of the markers below
        // starts like one.
        if (inFile && (line[0] == '-' || line[0] == '+') && (line[1] == '[' || line[1] == ',')) {
            callback->ProcessLine(line);
        } else if (StartsWith(line, "diff ")) {
            inFile = false;
        } else if (StartsWith(line, "deleted file ") || StartsWith(line, "index ") ||
                   StartsWith(line, "@@")) {
        } else if (StartsWith(line, "+<<<<<<<") || StartsWith(line, "++<<<<<<<")) {
            callback->ConflictMine();
        } else if (StartsWith(line, "+|||||||") || StartsWith(line, "++|||||||")) {
            callback->ConflictBase();
        } else if (StartsWith(line, "+=======") || StartsWith(line, "++=======")) {
            callback->ConflictTheirs();
        } else if (StartsWith(line, "+>>>>>>>") || StartsWith(line, "++>>>>>>>")) {
            callback->ConflictEnd();
        } else if (StartsWith(line, "--- a/exploded/") || StartsWith(line, "+++ b/exploded/")) {
            const char* name = line + 15;
            const char* slash = std::strchr(name, '/');
            if (!slash) {
                if (!table.empty())
                    callback->EndTable();
                table.clear();
                inFile = false;
                continue;
            }
            std::string current(name, static_cast<std::size_t>(slash - name));
            char* end = nullptr;
            long long number = std::strtoll(slash + 1, &end, 10);
            std::int64_t read = end != slash + 1 ? static_cast<std::int64_t>(number) : -1;
            if (current != table) {
                if (!table.empty())
                    callback->EndTable();
                table = current;
                callback->BeginTable(A2W_SLOW(table).c_str());
            }
            if (read != bucket) {
                callback->SetBucket(read);
                bucket = read;
            }
            inFile = true;
        } else if (StartsWith(line, "+++ /dev/null")) {
        } else if (StartsWith(line, "--- a/styles/") || StartsWith(line, "+++ b/styles/")) {
            const char* name = line + 13;
            std::size_t len = std::strlen(name);
            if (len > 4 && strcasecmp(name + len - 4, ".xml") == 0)
                callback->StyleCatalogChanged(A2W_SLOW(name).c_str());
        } else if (inFile) {
            callback->ProcessLine(line);
        }
    }
    if (!table.empty())
        callback->EndTable();
}

std::wstring TrimToAlphanumeric(const std::wstring& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && !std::iswalnum(static_cast<wint_t>(text[first])))
        ++first;
    while (last > first && !std::iswalnum(static_cast<wint_t>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

namespace {

// The programs a transport runs at the other end are git's own, never ones a repository's
// configuration names (which, for a remote on this machine, run here through a shell).
constexpr const wchar_t* kUploadPack = L"--upload-pack=git-upload-pack";
constexpr const wchar_t* kReceivePack = L"--receive-pack=git-receive-pack";

// git's own rule: an address without "://" is a path on this machine unless a ':' comes
// before its first '/' (host:path, over ssh).
bool IsOnThisMachine(const std::string& url) {
    if (url.rfind("file://", 0) == 0)
        return true;
    if (url.find("://") != std::string::npos)
        return false;
    const std::size_t colon = url.find(':');
    const std::size_t slash = url.find('/');
    return colon == std::string::npos || (slash != std::string::npos && slash < colon);
}

std::string ShellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// The receiving program of a push to the remote `name`, or empty when the push is refused.
// A repository on this machine receives with its own git process, which takes none of the
// settings given to this one: its hooks and configured programs would run with the user's
// rights, and a received model folder can name a repository it brought along. That process
// gets the same fixed settings (git runs the option through the shell, so each is quoted).
// Elsewhere the other side's own git receives, named as servers expect it.
std::wstring ReceivePackFor(const GitInterface& git, const std::wstring& name) {
    std::vector<std::string> urls;
    ChildProcess* child = git.CallGit({L"remote", L"get-url", L"--push", L"--all", name});
    if (child) {
        LineReader reader(child);
        while (const char* line = reader.ReadLine())
            if (*line)
                urls.push_back(line);
    }
    if (GitInterface::EndGitCommand(child) != 0 || urls.empty()) {
        ORV_LOG_ERROR("Refused push to " << W2A_SLOW(name) << ": no such remote.");
        return std::wstring();
    }
    const std::size_t here = static_cast<std::size_t>(std::count_if(
        urls.begin(), urls.end(), [](const std::string& url) { return IsOnThisMachine(url); }));
    if (here == 0)
        return kReceivePack;
    if (here != urls.size()) {
        ORV_LOG_ERROR("Refused push to " << W2A_SLOW(name)
                                         << ": it names copies on this machine and elsewhere.");
        return std::wstring();
    }
    std::string program = "git";
    for (const char* c : kConfigOverrides)
        program += " -c " + ShellQuoted(c);
    program += " receive-pack";
    return L"--receive-pack=" + A2W_SLOW(program);
}

std::wstring RemoteOrOrigin(const wchar_t* remote) {
    return remote && *remote ? std::wstring(remote) : std::wstring(L"origin");
}

bool Empty(const wchar_t* text) {
    return !text || !*text;
}

// Runs a command whose output is only the first line (a date); empty on failure.
std::wstring FirstLineOrEmpty(ChildProcess* child) {
    std::wstring first;
    bool seen = false;
    if (child) {
        LineReader reader(child);
        while (const wchar_t* line = reader.ReadWideLine()) {
            if (!seen)
                first = line;
            seen = true;
        }
    }
    return GitInterface::EndGitCommand(child) == 0 ? first : std::wstring();
}

void AppendFetchedBranch(const std::wstring& line, std::vector<std::wstring>& branches) {
    std::size_t arrow = line.find(L" -> ");
    if (arrow != std::wstring::npos && arrow > 21)
        branches.push_back(TrimToAlphanumeric(line.substr(21, arrow - 21)));
}

} // namespace

int GitInterface::Clone(const wchar_t* source, const wchar_t* branch) {
    if (IsRepositoryInitialized()) {
        ORV_LOG_ERROR("A Git repository already exists at " << W2A_SLOW(m_baseDir));
        return 1;
    }
    if (RefuseName(source, "clone source"))
        return 1;
    // git runs inside the repository folder, so that folder must exist and is named ".".
    if (!File::CheckCreateDirectory(m_baseDir) || (!Empty(branch) && RefuseVersionName(branch)))
        return 1;
    std::vector<std::wstring> args = {L"clone", kUploadPack, L"--no-recurse-submodules"};
    if (!Empty(branch))
        args.push_back(std::wstring(L"--branch=") + branch);
    args.push_back(L"--end-of-options");
    args.push_back(source);
    args.push_back(L".");
    const int code = RunEchoed(args, s_networkTimeLimit);
    if (code != 0)
        return code;
    // A clone starts with git's defaults: merges of this system need their conflict style and
    // commits their identity.
    if (!Config()) {
        ORV_LOG_ERROR("The clone in " << W2A_SLOW(m_baseDir) << " could not be configured.");
        return 1;
    }
    return 0;
}

int GitInterface::CreateBareClone(const wchar_t* destination) {
    if (Empty(destination)) {
        ORV_LOG_ERROR("Refused empty clone destination");
        return 1;
    }
    std::wstring url = File::MakeFileUrl(File::AbsoluteFilePath(m_baseDir));
    std::wstring target = File::AbsoluteFilePath(destination);
    return RunEchoed({L"clone", L"--bare", kUploadPack, L"--end-of-options", url, target},
                     s_networkTimeLimit);
}

bool GitInterface::Push(const wchar_t* remote, const wchar_t* branch) {
    std::wstring name = RemoteOrOrigin(remote);
    if (RefuseName(name.c_str(), "remote") || (!Empty(branch) && RefuseVersionName(branch)))
        return false;
    const std::wstring receivePack = ReceivePackFor(*this, name);
    if (receivePack.empty())
        return false;
    std::vector<std::wstring> args = {L"push", receivePack, L"--recurse-submodules=no",
                                      L"--end-of-options", name};
    if (!Empty(branch))
        args.push_back(branch);
    return RunEchoed(args, s_networkTimeLimit) == 0;
}

bool GitInterface::Push() {
    return Push(nullptr, L"master");
}

int GitInterface::PushAll(const wchar_t* remote) {
    std::wstring name = RemoteOrOrigin(remote);
    if (RefuseName(name.c_str(), "remote"))
        return 1;
    const std::wstring receivePack = ReceivePackFor(*this, name);
    if (receivePack.empty())
        return 1;
    return RunEchoed(
        {L"push", L"--all", receivePack, L"--recurse-submodules=no", L"--end-of-options", name},
        s_networkTimeLimit);
}

int GitInterface::Fetch(const wchar_t* remote, std::vector<std::wstring>& updated) {
    std::vector<std::wstring> args = {L"fetch", L"-p", kUploadPack, L"--no-recurse-submodules"};
    if (!Empty(remote)) {
        if (RefuseName(remote, "remote"))
            return 1;
        // The remote alone fetches its configured refspecs (an empty refspec is refused by
        // git itself).
        args.push_back(L"--end-of-options");
        args.push_back(remote);
    }
    ChildProcess* child = Start(args, s_networkTimeLimit);
    GetBranches(child, updated);
    return EndGitCommand(child);
}

int GitInterface::AddRemote(const std::wstring& url, const std::wstring& name) {
    if (RefuseName(name.c_str(), "remote") || RefuseName(url.c_str(), "remote address"))
        return 1;
    return RunEchoed({L"remote", L"add", L"--", name, url});
}

int GitInterface::RemoveRemote(const std::wstring& name) {
    if (RefuseName(name.c_str(), "remote"))
        return 1;
    return RunEchoed({L"remote", L"rm", L"--", name});
}

int GitInterface::CreateTrackingBranch(const wchar_t* local, const wchar_t* remote) {
    if (Empty(local) || Empty(remote))
        return 1;
    if (RefuseVersionName(local) || RefuseVersionName(remote))
        return 1;
    return RunEchoed({L"branch", L"--track", L"--end-of-options", local, remote});
}

int GitInterface::ListRemotes(std::vector<std::wstring>& remotes, bool verbose) {
    std::vector<std::wstring> args = {L"remote"};
    if (verbose)
        args.push_back(L"-v");
    ChildProcess* child = CallGit(args);
    if (child) {
        LineReader reader(child);
        while (const wchar_t* line = reader.ReadWideLine())
            remotes.push_back(line);
    }
    return EndGitCommand(child);
}

bool GitInterface::HasOrigin() {
    std::vector<std::wstring> remotes;
    ListRemotes(remotes, false);
    for (const std::wstring& r : remotes)
        if (r == L"origin")
            return true;
    return false;
}

int GitInterface::ListRemoteBranches(std::vector<std::wstring>& branches) {
    ChildProcess* child = CallGit({L"branch", L"-r"});
    if (child) {
        LineReader reader(child);
        while (const wchar_t* line = reader.ReadWideLine())
            branches.push_back(std::wcslen(line) > 2 ? line + 2 : L"");
    }
    return EndGitCommand(child);
}

int GitInterface::ListRemoteBranchesWithPendingChanges(std::vector<std::wstring>& branches) {
    ChildProcess* child = Start({L"fetch", L"--dry-run", kUploadPack, L"--no-recurse-submodules"},
                                s_networkTimeLimit);
    GetBranches(child, branches);
    return EndGitCommand(child);
}

void GitInterface::GetBranches(ChildProcess* child, std::vector<std::wstring>& branches) {
    if (!child)
        return;
    {
        LineReader reader(child);
        while (const wchar_t* line = reader.ReadWideLine())
            AppendFetchedBranch(line, branches);
    }
    // git writes its fetch report to standard error.
    child->Finish();
    const std::string& errors = child->ErrorOutput();
    std::size_t start = 0;
    while (start < errors.size()) {
        std::size_t end = errors.find('\n', start);
        if (end == std::string::npos)
            break; // a last line without a line end is not read, as on the output
        std::string line = errors.substr(start, end - start);
        std::size_t cr = line.find('\r');
        if (cr != std::string::npos)
            line.resize(cr);
        AppendFetchedBranch(A2W_SLOW(line), branches);
        start = end + 1;
    }
}

int GitInterface::ListLocalBranchesWithPendingChanges(std::vector<std::wstring>& branches) {
    std::map<std::wstring, std::wstring> locals, remotes;
    ChildProcess* child = CallGit({L"branch", L"-a", L"-v", L"--no-abbrev"});
    if (child) {
        LineReader reader(child);
        while (const wchar_t* raw = reader.ReadWideLine()) {
            std::wstring line = raw;
            if (line.find(L" -> ") != std::wstring::npos || line.size() < 2)
                continue;
            line = line.substr(2);
            bool remote = line.compare(0, 8, L"remotes/") == 0;
            std::size_t blank = line.find(L' ');
            std::wstring name = line.substr(0, blank);
            std::wstring rest = blank == std::wstring::npos
                                    ? std::wstring()
                                    : TrimToAlphanumeric(line.substr(blank));
            std::wstring id = rest.substr(0, rest.find(L' '));
            if (remote) {
                std::size_t slash = name.rfind(L'/');
                name = name.substr(slash + 1);
            }
            (remote ? remotes : locals).emplace(name, id);
        }
    }
    int code = EndGitCommand(child);
    for (const auto& local : locals) {
        auto remote = remotes.find(local.first);
        if (remote == remotes.end() || remote->second == local.second)
            continue;
        if (local.second.empty() || local.second[0] == L'-')
            continue;
        ChildProcess* log = CallGit(
            {L"log", L"-1", L"--pretty=format:%ae %P%n", L"--end-of-options", local.second});
        std::wstring first;
        if (log) {
            LineReader reader(log);
            bool seen = false;
            while (const wchar_t* line = reader.ReadWideLine()) {
                if (!seen)
                    first = line;
                seen = true;
            }
        }
        EndGitCommand(log);
        std::size_t firstBlank = first.find(L' ');
        std::size_t lastBlank = first.rfind(L' ');
        if (firstBlank != std::wstring::npos && lastBlank != firstBlank) {
            std::wstring email = first.substr(0, firstBlank);
            std::wstring parent = first.substr(lastBlank + 1);
            if (email == A2W_SLOW(IdentityEmail()) && parent == remote->second)
                continue;
        }
        branches.push_back(local.first);
    }
    return code;
}

int GitInterface::CreateLocalTrackingBranches(const std::vector<std::wstring>& locals,
                                              const std::vector<std::wstring>& remotes) {
    for (const std::wstring& entry : remotes) {
        if (entry.find(L"->") != std::wstring::npos)
            continue;
        std::size_t slash = entry.rfind(L'/');
        std::wstring local = slash == std::wstring::npos ? entry : entry.substr(slash + 1);
        if (std::find(locals.begin(), locals.end(), local) != locals.end())
            continue;
        int code = CreateTrackingBranch(local.c_str(), entry.c_str());
        if (code != 0) {
            ORV_LOG_ERROR("Failed creating local tracking branch.");
            return code;
        }
    }
    return 0;
}

int GitInterface::ListCommits(bool all, std::vector<GitCommitRec>& commits) {
    std::vector<std::wstring> args = {L"log"};
    if (all)
        args.push_back(L"--all");
    args.push_back(L"--pretty=tformat:%H%n%s%n%cD");
    ChildProcess* child = CallGit(args);
    if (child) {
        LineReader reader(child);
        int step = 0;
        while (const char* line = reader.ReadLine()) {
            if (step == 0) {
                GitCommitRec rec;
                std::size_t n = std::min<std::size_t>(reader.LineLength(), 40);
                std::memcpy(rec.id.id, line, n);
                rec.id.id[n] = 0;
                commits.push_back(rec);
            } else if (step == 1) {
                commits.back().subject = TrimToAlphanumeric(A2W_SLOW(line));
            } else {
                commits.back().date = TrimToAlphanumeric(A2W_SLOW(line));
            }
            step = (step + 1) % 3;
        }
    }
    return EndGitCommand(child);
}

std::wstring GitInterface::GetLastModifiedDate(const std::wstring& path) {
    std::vector<std::wstring> args = {L"log", L"--pretty=tformat:%ci", L"-1", L"--no-merges",
                                      L"--"};
    if (!path.empty())
        args.push_back(path);
    return FirstLineOrEmpty(CallGit(args));
}

std::wstring GitInterface::GetLastSyncedDate(const std::wstring& branch) {
    if (!HasOrigin())
        return std::wstring();
    return FirstLineOrEmpty(CallGit(
        {L"log", L"--pretty=tformat:%ci", L"-1", L"--end-of-options", L"origin/" + branch, L"--"}));
}

} // namespace orv
