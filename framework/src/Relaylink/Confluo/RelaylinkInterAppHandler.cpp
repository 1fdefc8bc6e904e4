#include "svframework/Relaylink/Confluo/RelaylinkInterAppHandler.h"

#include "svframework/Relaylink/Confluo/AppInfo.h"

#include "MessageCoding.h"

#include "cflhub/CflHub.h"

#include <array>
#include <map>
#include <string>

namespace Confluo {

namespace {

const char* const kHandlerCategory = "CflRelaylinkInterAppHandler";

std::string VersionText(const std::array<unsigned, 4>& version) {
    return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." +
           std::to_string(version[2]) + "." + std::to_string(version[3]);
}

using Candidates = std::map<std::array<unsigned, 4>, AppInfo>;

void TraceCandidates(int level, const char* title, const Candidates& candidates) {
    coding::TraceLine(level, title + std::to_string(candidates.size()) + "\n");
    if (!candidates.empty())
        coding::TraceLine(level, candidates.rbegin()->second.executablePath() + "\n");
}

} // namespace

int RelaylinkInterAppHandler::getMatchingRemoteAppInfo(const char* remoteAppName) const {
    const int level = coding::TraceLevel(kHandlerCategory);
    coding::TraceScope scope(level, "Confluo::RelaylinkInterAppHandler::getMatchingRemoteAppInfo");
    const std::string wanted = remoteAppName ? remoteAppName : "";
    coding::TraceLine(level, "remoteAppName: " + wanted + "\n");

    const AppInfo local = AppInfo::local();
    if (!local.isValid()) {
        coding::TraceLine(level,
                          "Could not find local app, therefore cannot find matching remote app.\n");
        return -1;
    }
    const int architecture = local.architecture();
    const unsigned major = local.numericVersion()[0];
    coding::TraceLine(
        level, "Looking for applications with major version: " + std::to_string(major) + "\n");

    Candidates sameArchitectureApps, otherArchitectureApps;
    for (const AppInfo& info : AppInfo::all()) {
        if (info.name() != wanted)
            continue;
        const std::string path = info.executablePath();
        coding::TraceLine(level, "Considering " + path + "\n");
        if (!info.isInstalled()) {
            coding::TraceLine(level, "Not installed.\n");
            continue;
        }
        const std::array<unsigned, 4> version = info.numericVersion();
        if (version[0] != major) {
            coding::TraceLine(level, "Wrong major version: " + std::to_string(version[0]) + "\n");
            continue;
        }
        const int itsArchitecture = info.architecture();
        {
            coding::TraceScope candidate(level, "Found a candidate:");
            coding::TraceLine(level, "Executable:   " + path + "\n");
            coding::TraceLine(level, "Version:      " + VersionText(version) + "\n");
            coding::TraceLine(level, std::string("Architecture: ") +
                                         (itsArchitecture != 0 ? "64-bits" : "32-bits") + "\n");
        }
        // An equal version found later leaves the earlier one in place.
        (itsArchitecture == architecture ? sameArchitectureApps : otherArchitectureApps)
            .emplace(version, info);
    }
    TraceCandidates(level, "sameArchitectureApps.size(): ", sameArchitectureApps);
    TraceCandidates(level, "otherArchitectureApps.size(): ", otherArchitectureApps);
    if (!sameArchitectureApps.empty())
        return sameArchitectureApps.rbegin()->second.handle();
    if (!otherArchitectureApps.empty())
        return otherArchitectureApps.rbegin()->second.handle();
    return -1;
}

bool RelaylinkInterAppHandler::isRemoteAppInstalled(const char* remoteAppName) const {
    const AppInfo match(getMatchingRemoteAppInfo(remoteAppName));
    return match.isValid() && match.isInstalled();
}

bool RelaylinkInterAppHandler::hasRemoteAppInstance(const char* remoteAppName) const {
    const AppInfo match(getMatchingRemoteAppInfo(remoteAppName));
    return match.isValid() && CflHub_AppLink_getExistingAppLinks(match.handle(), nullptr, 0) > 0;
}

} // namespace Confluo
