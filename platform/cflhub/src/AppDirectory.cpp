#include "AppDirectory.h"

#include "Trace.h"
#include "XmlDocument.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cflhub {

namespace {

constexpr const char* kSuffix = ".cflcfg";
// A registration file is ten short lines; anything far larger is not one.
constexpr off_t kMaxRegistrationSize = 64 * 1024;

class RecordStore {
public:
    static RecordStore& Instance() {
        static RecordStore* store = new RecordStore;
        return *store;
    }

    // The handle of a record: the same handle for an unchanged registration.
    int handleOf(const AppRecord& r) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto key = std::make_tuple(r.file, r.name, r.executablePath, r.architecture,
                                         r.installed, r.version);
        auto it = m_handles.find(key);
        if (it != m_handles.end())
            return it->second;
        const int handle = static_cast<int>(m_records.size()) + 1;
        m_records.push_back(std::make_shared<const AppRecord>(r));
        m_handles.emplace(key, handle);
        return handle;
    }

    std::shared_ptr<const AppRecord> find(int handle) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (handle < 1 || handle > static_cast<int>(m_records.size()))
            return nullptr;
        return m_records[static_cast<size_t>(handle - 1)];
    }

private:
    using Key =
        std::tuple<std::string, std::string, std::string, int, bool, std::array<unsigned, 4>>;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<const AppRecord>> m_records;
    std::map<Key, int> m_handles;
};

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Another user's file, or one that others may change, could make this user start anything.
bool IsTrusted(const struct stat& st) {
    return st.st_uid == getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool ReadTrustedFile(const std::string& path, std::string& text) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        Trace::Hub("Registration " + path + " skipped: it cannot be opened\n");
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && !IsTrusted(st)) {
        Trace::Hub("Registration " + path +
                   " skipped: it belongs to another user or others may write it\n");
        ok = false;
    }
    if (ok && st.st_size > kMaxRegistrationSize) {
        Trace::Hub("Registration " + path + " skipped: too large\n");
        ok = false;
    }
    if (ok) {
        text.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = read(fd, &text[done], text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        text.resize(done);
    }
    close(fd);
    return ok;
}

std::string Canonical(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::string();
    std::string out = resolved;
    std::free(resolved);
    return out;
}

} // namespace

std::string AppDirectory::Folder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (data && *data == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || *home != '/')
            return std::string();
        base = std::string(home) + "/.local/share";
    }
    return base + "/Velmora/Confluo/";
}

bool AppDirectory::ParseRegistration(const std::string& text, AppRecord& record) {
    std::unique_ptr<XmlDocument> doc = XmlDocument::Parse(text.data(), text.size(), nullptr);
    if (!doc || !doc->openElement("CflHubConfig", 0) || !doc->openElement("Application", 0))
        return false;
    auto value = [&](const char* name) {
        const std::string* v = doc->attribute(name);
        return v ? *v : std::string();
    };
    record.name = value("Name");
    if (record.name.empty())
        return false;
    record.executablePath = value("ExecutablePath");
    record.architecture = value("Architecture") == "x86_64" ? 1 : 0;
    struct stat st {};
    record.installed = !record.executablePath.empty() &&
                       stat(record.executablePath.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                       access(record.executablePath.c_str(), X_OK) == 0;
    const std::string numbers = value("NumericVersion");
    size_t at = 0;
    for (size_t i = 0; i < 4 && at <= numbers.size(); ++i) {
        size_t dot = numbers.find('.', at);
        if (dot == std::string::npos)
            dot = numbers.size();
        const std::string part = numbers.substr(at, dot - at);
        unsigned long n = 0;
        bool digits = !part.empty() && part.size() <= 10;
        for (char c : part)
            digits = digits && c >= '0' && c <= '9';
        if (digits)
            n = std::strtoul(part.c_str(), nullptr, 10);
        record.version[i] = digits && n <= UINT_MAX ? static_cast<unsigned>(n) : 0u;
        at = dot + 1;
    }
    return true;
}

std::vector<int> AppDirectory::ReadAll() {
    std::vector<int> infos;
    const std::string folder = Folder();
    if (folder.empty())
        return infos;
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return infos;
    if (!IsTrusted(st)) {
        Trace::Hub("Registration folder " + folder +
                   " skipped: it belongs to another user or others may write it\n");
        return infos;
    }
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            // Inactive registrations end in ".do_not_use" and so never in the suffix.
            if (EndsWith(name, kSuffix) && name.size() > std::char_traits<char>::length(kSuffix))
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string text;
        const std::string path = folder + name;
        if (!ReadTrustedFile(path, text))
            continue;
        AppRecord record;
        if (!ParseRegistration(text, record)) {
            Trace::Hub("Registration " + path + " skipped: not a registration file\n");
            continue;
        }
        record.file = path;
        infos.push_back(RecordStore::Instance().handleOf(record));
    }
    return infos;
}

std::shared_ptr<const AppRecord> AppDirectory::Find(int info) {
    return RecordStore::Instance().find(info);
}

int AppDirectory::LocalInfo() {
    const std::string self = Canonical("/proc/self/exe");
    if (self.empty())
        return -1;
    for (int info : ReadAll()) {
        auto record = Find(info);
        if (record && !record->executablePath.empty() && Canonical(record->executablePath) == self)
            return info;
    }
    return -1;
}

bool AppDirectory::IsRegistered(const std::string& name) {
    for (int info : ReadAll()) {
        auto record = Find(info);
        if (record && record->name == name)
            return true;
    }
    return false;
}

} // namespace cflhub
