#pragma once

#include <map>
#include <memory>
#include <string>

#include "svcore/SvCoreExport.h"
#include "svcore/runtime/Enumerate.h"

namespace orv {

class SRSCoordSys;

// Dictionary listings and code conversions of the coordinate-system library.
class SVCORE_EXPORT SRSUtils {
public:
    struct CoordSysInfo {
        std::wstring code;
        std::wstring description;
        bool arbitrary = false;  // projection key "NERTH" or "NERTH-SRT"
        bool geographic = false; // projection key "LL"
    };
    using CoordSysList = std::multimap<std::wstring, CoordSysInfo>;

    SRSUtils& operator=(const SRSUtils&) { return *this; }

    static void GetCategories(IEnumerate<const wchar_t*>& sink);
    static void GetCoordinateSystems(const std::wstring& category, IEnumerate<CoordSysInfo>& sink);
    static void LoadCoordinateSystems();
    // Builds the list on a thread of its own, so that a caller's start-up goes on meanwhile;
    // GetCoordinateSystemList waits for that build. FinishLoadingCoordinateSystems joins the
    // thread; it must be called before the process ends (the application does so when it is
    // destroyed). Calls after the first start no second thread.
    static void StartLoadingCoordinateSystems();
    static void FinishLoadingCoordinateSystems();
    // All systems by category, built once per process.
    static const CoordSysList& GetCoordinateSystemList();
    static bool IsValid(const std::wstring& text);
    static std::wstring ConvertEpsgToTutelaCode(const std::wstring& epsg);
    static std::wstring ConvertWktToCoordinateSystemCode(const std::wstring& wkt);
    static std::wstring ConvertCoordinateSystemCodeToWkt(const std::wstring& code);
    static bool CanTransform(const std::shared_ptr<SRSCoordSys>& source,
                             const std::shared_ptr<SRSCoordSys>& target);
};

} // namespace orv
