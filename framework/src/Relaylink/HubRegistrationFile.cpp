#include "svframework/Relaylink/HubRegistrationFile.h"

#include "svcore/files/File.h"
#include "svcore/text/StringUtils.h"
#include "svcore/text/Utf8.h"
#include "svframework/OrvApplication.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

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

} // namespace

void writeHubRegistrationFile() {
    const std::wstring executable = ExecutablePath();
    if (executable.empty())
        return;
    const std::wstring dataHome = DataHome();
    if (dataHome.empty() || !File::IsDir(dataHome))
        return;
    const std::wstring folder = dataHome + L"/Velmora/Confluo/";
    File::CheckCreateDirectory(folder);

    const std::wstring active = folder + File::BaseName(executable) + L".cflcfg";
    const std::wstring inactive = active + L".do_not_use";
    // An existing registration is the user's (or an administrator's): never touched.
    if (File::IsFile(active) || File::IsFile(inactive))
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

    std::ofstream out(W2A_SLOW(inactive), std::ios::binary | std::ios::trunc);
    out << text;
}

} // namespace orv
