#pragma once

#include "svframework/SvFrameworkExport.h"

#include <array>
#include <string>
#include <vector>

namespace Confluo {

// One application of the messaging hub's directory, by its info handle (-1: none). Every
// query asks the hub again; texts are copied.
class SVFRAMEWORK_EXPORT AppInfo {
public:
    AppInfo() = default;
    explicit AppInfo(int handle) : m_handle(handle) {}

    int handle() const { return m_handle; }
    // Empty for no application.
    std::string name() const;
    std::string executablePath() const;
    // 0: a 32-bit build; any other value a 64-bit one.
    int architecture() const;
    bool isInstalled() const;
    // Most significant first; parts the hub does not know are 0. The first is the major version.
    std::array<unsigned, 4> numericVersion() const;
    // Whether the application has a name.
    bool isValid() const { return !name().empty(); }

    // The running application, as the hub knows it from its registration.
    static AppInfo local();
    static std::string localName();
    // The directory, in the hub's order.
    static std::vector<AppInfo> all();

private:
    int m_handle = -1;
};

} // namespace Confluo
