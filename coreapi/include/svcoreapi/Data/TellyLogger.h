#pragma once

#include "svcoreapi/SvCoreApiExport.h"

#include <cstdint>
#include <string>

namespace orv {

class TellyWaypoint;

// The static front through which every library reports usage data. Off for the whole run when
// a debugger is attached at Initialize; reports are dropped while the store is not active
// (Initialize not run, or the user did not agree).
class SVCOREAPI_EXPORT TellyLogger {
public:
    static void Initialize(const std::wstring& displayName, void* parentWindow,
                           const std::wstring& secondId, const std::wstring& runText,
                           const std::wstring& localeFolder, int localeId, int runNumber,
                           std::int64_t runValue1, std::int64_t runValue2);
    static void UnInitialize();
    static void ShowDialog(void* parentWindow);

    static void WaypointReached(const TellyWaypoint& waypoint);
    static void CommonCommandStart(const std::wstring& command, const TellyWaypoint& waypoint,
                                   std::int64_t value);
    static void CommonCommandEnd(const std::wstring& command, const TellyWaypoint& waypoint);
    static void CommonCommandInvoked(const std::wstring& command, const TellyWaypoint& waypoint,
                                     std::int64_t value);
    static void CommonFileInput(const std::wstring& fileType, std::int64_t size,
                                const TellyWaypoint& waypoint, bool flag, int i1, int i2, int i3,
                                int i4, int i5, int i6, int i7, int i8, const std::wstring& text1,
                                const std::wstring& text2, const std::wstring& text3);
    static void CommonFileCreate(const std::wstring& text1, const std::wstring& text2,
                                 const TellyWaypoint& waypoint);
    static void OnCrash(const TellyWaypoint& waypoint, unsigned code, std::int64_t value1,
                        std::int64_t value2);

private:
    TellyLogger() = delete;
};

} // namespace orv
