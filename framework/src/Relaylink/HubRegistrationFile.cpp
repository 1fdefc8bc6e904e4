#include "svframework/Relaylink/HubRegistrationFile.h"

#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/StringUtils.h"
#include "svcore/text/Utf8.h"
#include "svframework/OrvApplication.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

// The executable as the system reports it; empty when it cannot tell.
std::wstring ExecutablePath() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::wstring() : A2W_SLOW(path.string());
}

// The folder the hub reads registrations below, as the hub forms it: only an absolute
// $XDG_DATA_HOME counts. Empty when there is none.
std::wstring DataHome() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/')
        return A2W_SLOW(data);
    const char* home = std::getenv("HOME");
    if (!home || *home != '/')
        return std::wstring();
    return A2W_SLOW(home) + L"/.local/share";
}

// One attribute line; the value escaped, so that any path still gives well-formed XML.
std::string AttributeLine(const char* name, const std::wstring& value) {
    return std::string("    ") + name + "=\"" + W2A_SLOW(StringUtils::xmlEncode(value)) + "\"\n";
}

// A folder only its owner may write; one that exists is left as it is.
void MakeOwnersFolder(const std::wstring& path) {
    if (!File::IsDir(path))
        ::mkdir(W2A_SLOW(path).c_str(), 0755);
}

// Why the hub would skip this file or folder (it trusts only what its user alone may write);
// empty when it would not.
std::string Untrusted(const std::wstring& path) {
    struct stat st {};
    if (::lstat(W2A_SLOW(path).c_str(), &st) != 0)
        return std::string();
    if (st.st_uid != ::getuid())
        return "it belongs to another user";
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return "others may write it (make it writable by its owner only, as with chmod go-w)";
    return std::string();
}

} // namespace

void writeHubRegistrationFile() {
    const std::wstring executable = ExecutablePath();
    if (executable.empty())
        return;
    const std::wstring dataHome = DataHome();
    if (dataHome.empty() || !File::IsDir(dataHome))
        return;
    const std::wstring folder = dataHome + L"/Velmora/Confluo/";
    MakeOwnersFolder(dataHome + L"/Velmora");
    MakeOwnersFolder(folder);

    const std::wstring active = folder + File::BaseName(executable) + L".cflcfg";
    const std::wstring inactive = active + L".do_not_use";
    // The hub skips these without a word: the user learns here why the program has no peers.
    const std::string folderProblem = Untrusted(folder);
    if (!folderProblem.empty())
        ORV_LOG_WARN(L"The messaging hub ignores the registrations in " << folder << L": "
                                                                        << A2W_SLOW(folderProblem));
    // An existing registration is the user's (or an administrator's): never touched.
    if (File::IsFile(active)) {
        const std::string problem = Untrusted(active);
        if (!problem.empty())
            ORV_LOG_WARN(L"The messaging hub ignores the registration " << active << L": "
                                                                        << A2W_SLOW(problem));
        return;
    }
    if (File::IsFile(inactive))
        return;

    const OrvApplication* app = OrvApplication::Instance();
    if (!app)
        return;
    const std::wstring versionString = app->GetVersionString().toStdWString();
    const int major = app->GetMajorVersion();
    const std::wstring versionNumber = app->GetVersionNumber().toStdWString();
    const int bits = app->GetPlatformBits();

    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<CflHubConfig SchemaVersion=\"1.0\">\n"
                       "  <Application\n";
    text += AttributeLine("Name", L"Stratavo");
    text += AttributeLine("StringVersion", versionString);
    text += AttributeLine("NumericVersion", std::to_wstring(major) + L"." + versionNumber);
    text += AttributeLine("ExecutablePath", executable);
    text += AttributeLine("Architecture", L"x86_" + std::to_wstring(bits));
    text += "  />\n"
            "</CflHubConfig>\n";

    // Owner-only whatever the umask: once renamed to be active, the hub takes it as it is.
    const int fd = ::open(W2A_SLOW(inactive).c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        ORV_LOG_WARN(L"The messaging hub registration " << inactive << L" could not be written: "
                                                        << A2W_SLOW(std::strerror(errno)));
        return;
    }
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (done != text.size()) {
        ORV_LOG_WARN(L"The messaging hub registration " << inactive << L" could not be written");
        ::unlink(W2A_SLOW(inactive).c_str());
    }
}

} // namespace orv
