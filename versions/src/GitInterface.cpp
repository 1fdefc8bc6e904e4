#include "svversions/GitInterface.h"

#include "svversions/LineReader.h"

#include "GitInterfacePrivate.h"

#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <thread>

#include <unistd.h>

namespace orv {

std::wstring GitInterface::_gitBaseDir;

namespace {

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

} // namespace

namespace git_detail {

bool StartsWith(const char* line, const char* prefix) {
    return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

std::string JoinForEcho(const std::vector<std::wstring>& arguments) {
    std::string text;
    for (const std::wstring& a : arguments) {
        text += ' ';
        text += W2A_SLOW(a);
    }
    return text;
}

bool Empty(const wchar_t* text) {
    return !text || !*text;
}

} // namespace git_detail

using git_detail::JoinForEcho;
using git_detail::kConfigOverrides;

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

} // namespace orv
