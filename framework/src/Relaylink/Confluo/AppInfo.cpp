/*
 * Turns the hub library's C calls about applications into C++ values: an AppInfo wraps an integer
 * handle that its getters pass on, and the static functions ask the hub for the local application
 * or for all known ones.
 */
#include "svframework/Relaylink/Confluo/AppInfo.h"

#include "cflhub/CflHub.h"

#include <algorithm>

namespace Confluo {

namespace {

// Constructing a std::string from null is undefined, so a null text becomes an empty one.
std::string Copy(const char* text) {
    return text ? std::string(text) : std::string();
}

} // namespace

std::string AppInfo::name() const {
    return Copy(CflHub_AppInfo_getName(m_handle));
}

std::string AppInfo::executablePath() const {
    return Copy(CflHub_AppInfo_getExecutablePath(m_handle));
}

int AppInfo::architecture() const {
    return CflHub_AppInfo_getArchitecture(m_handle);
}

bool AppInfo::isInstalled() const {
    return CflHub_AppInfo_isInstalled(m_handle) != 0;
}

std::array<unsigned, 4> AppInfo::numericVersion() const {
    // Parts that the hub does not write stay 0.
    std::array<unsigned, 4> numbers{{0, 0, 0, 0}};
    CflHub_AppInfo_getNumericVersion(m_handle, numbers.data(), 4);
    return numbers;
}

AppInfo AppInfo::local() {
    return AppInfo(CflHub_AppProcess_getLocalAppInfo());
}

std::string AppInfo::localName() {
    return Copy(CflHub_AppProcess_getLocalAppName());
}

std::vector<AppInfo> AppInfo::all() {
    // The first call, without a buffer, only asks for the count; a negative one is treated as
    // none.
    const int count = CflHub_AppDir_getAllInfos(nullptr, 0);
    std::vector<int> handles(static_cast<size_t>(std::max(count, 0)), -1);
    if (!handles.empty())
        CflHub_AppDir_getAllInfos(handles.data(), static_cast<int>(handles.size()));
    std::vector<AppInfo> infos;
    infos.reserve(handles.size());
    for (int handle : handles)
        infos.emplace_back(handle);
    return infos;
}

} // namespace Confluo
