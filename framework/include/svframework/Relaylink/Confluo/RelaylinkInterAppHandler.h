#pragma once

#include "svframework/SvFrameworkExport.h"

namespace Confluo {

// The link handler of the messaging layer: reaches the peer application of a name through the
// messaging hub.
class SVFRAMEWORK_EXPORT RelaylinkInterAppHandler {
public:
    // The info handle of the installed peer of that name to use, -1 when none fits: only
    // installed applications of exactly that name and of the running application's major
    // version count; those of the running application's architecture come before the others,
    // and within each the highest version wins (the first in the directory among equal ones).
    // -1 too when the hub does not know the running application.
    int getMatchingRemoteAppInfo(const char* remoteAppName) const;
    // Whether that peer is installed.
    bool isRemoteAppInstalled(const char* remoteAppName) const;
    // Whether that peer runs (installed or not).
    bool hasRemoteAppInstance(const char* remoteAppName) const;
};

} // namespace Confluo
