/*
 * Lists the coordinate systems csmap knows, converts between code formats and tests whether two
 * systems can be transformed. The full list is built once per process, either by the first caller
 * that needs it or ahead of time on a loader thread, and every later caller gets the same object.
 * The enumeration methods push entries into a sink, which ends the loop by returning false. Errors
 * from csmap are caught here and become a warning, false or an empty string.
 */
#include "svcore/coordsys/SRSUtils.h"

#include <mutex>
#include <thread>

#include "csmap/CoordinateSystemFactory.h"
#include "csmap/Exception.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/runtime/Log.h"

namespace orv {

namespace {

std::once_flag g_listOnce;
// Set once inside the call_once and never freed, so references handed out stay valid until the
// process ends.
SRSUtils::CoordSysList* g_list = nullptr;

// The thread of StartLoadingCoordinateSystems. Never destroyed: a std::thread still joinable
// when the statics are destroyed would end the process.
std::mutex g_loaderMutex;
std::thread* g_loader = nullptr;

class CollectCategories : public IEnumerate<const wchar_t*> {
public:
    std::vector<std::wstring> names;
    bool Enumerate(const wchar_t* const& name) override {
        // A null is replaced because building a std::wstring from a null pointer is undefined.
        names.push_back(name ? name : L"");
        return true;
    }
};

class CollectSystems : public IEnumerate<SRSUtils::CoordSysInfo> {
public:
    std::vector<SRSUtils::CoordSysInfo> systems;
    bool Enumerate(const SRSUtils::CoordSysInfo& info) override {
        systems.push_back(info);
        return true;
    }
};

} // namespace

void SRSUtils::GetCategories(IEnumerate<const wchar_t*>& sink) {
    try {
        for (const auto& name : csmap::CoordinateSystemFactory().EnumerateCategories())
            if (!sink.Enumerate(name.c_str()))
                break;
    } catch (const csmap::Exception& e) {
        ORV_LOG_WARN("Coordinate system error: " << e.GetDetails());
    }
}

// Entries without a code or a projection are skipped, while a missing description is tolerated. If
// csmap throws part way, the sink keeps what it has already received.
void SRSUtils::GetCoordinateSystems(const std::wstring& category, IEnumerate<CoordSysInfo>& sink) {
    try {
        for (const auto& set :
             csmap::CoordinateSystemFactory().EnumerateCoordinateSystems(category)) {
            CoordSysInfo info;
            auto code = set.find(L"Code");
            if (code == set.end())
                continue;
            info.code = code->second;
            auto projection = set.find(L"Projection");
            if (projection == set.end())
                continue;
            // The projection name alone decides both flags, so at most one of them is true.
            info.geographic = projection->second == L"LL";
            info.arbitrary = projection->second == L"NERTH" || projection->second == L"NERTH-SRT";
            auto description = set.find(L"Description");
            if (description != set.end())
                info.description = description->second;
            if (!sink.Enumerate(info))
                break;
        }
    } catch (const csmap::Exception& e) {
        ORV_LOG_WARN("Coordinate system error: " << e.GetDetails());
    }
}

void SRSUtils::LoadCoordinateSystems() {
    GetCoordinateSystemList();
}

// Starts at most one loader per process: g_loader is not reset, even after the thread has been
// joined. Call FinishLoadingCoordinateSystems before exit to wait for a build still running.
void SRSUtils::StartLoadingCoordinateSystems() {
    std::lock_guard<std::mutex> lock(g_loaderMutex);
    if (g_loader)
        return;
    // Each thread has its own PROJ context (released when the thread ends), so the build
    // shares no PROJ object with the threads that use coordinate systems meanwhile.
    g_loader = new std::thread([] { GetCoordinateSystemList(); });
}

void SRSUtils::FinishLoadingCoordinateSystems() {
    std::lock_guard<std::mutex> lock(g_loaderMutex);
    // A second call finds the thread no longer joinable and does nothing. Joining under the mutex
    // cannot deadlock, because the loader's work does not take g_loaderMutex.
    if (g_loader && g_loader->joinable())
        g_loader->join();
}

// An exception that leaves the lambda does not set the once-flag, so the next caller tries again.
// A csmap error is already swallowed by the two enumeration methods, so it leaves a shorter list
// that is then kept.
const SRSUtils::CoordSysList& SRSUtils::GetCoordinateSystemList() {
    // A build under way on the loader thread holds the once-flag: this waits for it.
    std::call_once(g_listOnce, [] {
        auto* list = new CoordSysList;
        CollectCategories categories;
        GetCategories(categories);
        for (const auto& category : categories.names) {
            CollectSystems systems;
            GetCoordinateSystems(category, systems);
            for (const auto& info : systems.systems)
                list->emplace(category, info);
        }
        // Published only when complete; the return from call_once makes the finished list visible
        // to the waiting threads.
        g_list = list;
    });
    return *g_list;
}

bool SRSUtils::IsValid(const std::wstring& text) {
    try {
        return csmap::CoordinateSystemFactory().IsValid(text);
    } catch (const csmap::Exception&) {
        return false;
    }
}

// Accepts a bare number or one with the prefix in either case: "epsg:4326" has its first five
// characters raised to "EPSG:" and is cut to "4326". Text without that prefix goes to csmap
// unchanged, and an empty result means that the conversion threw.
std::wstring SRSUtils::ConvertEpsgToTutelaCode(const std::wstring& epsg) {
    std::wstring number = epsg;
    if (number.size() >= 5) {
        std::wstring prefix = number.substr(0, 5);
        for (auto& c : prefix)
            if (c >= L'a' && c <= L'z')
                c = static_cast<wchar_t>(c - L'a' + L'A');
        if (prefix == L"EPSG:")
            number = number.substr(5);
    }
    try {
        return csmap::CoordinateSystemFactory().ConvertCode(number, csmap::CodeFormatEpsg,
                                                            csmap::CodeFormatDictionary);
    } catch (const csmap::Exception&) {
        return std::wstring();
    }
}

std::wstring SRSUtils::ConvertWktToCoordinateSystemCode(const std::wstring& wkt) {
    std::shared_ptr<SRSCoordSys> cs = SRSCoordSys::Create(wkt);
    return cs ? cs->GetCode() : std::wstring();
}

std::wstring SRSUtils::ConvertCoordinateSystemCodeToWkt(const std::wstring& code) {
    std::shared_ptr<SRSCoordSys> cs = SRSCoordSys::Create(code);
    return cs ? cs->GetWkt() : std::wstring();
}

bool SRSUtils::CanTransform(const std::shared_ptr<SRSCoordSys>& source,
                            const std::shared_ptr<SRSCoordSys>& target) {
    if (!source || !target)
        return false;
    // Handled before SRSTransform::Create, which returns null for identical pointers and would
    // make this look like a failure.
    if (source == target)
        return true;
    std::wstring code = source->GetCode();
    // Two systems without a code are not thereby the same.
    if (!code.empty() && code == target->GetCode())
        return true;
    // Builds a real transform just to see whether it exists, then drops it, so this is not a cheap
    // test.
    return SRSTransform::Create(source, target) != nullptr;
}

} // namespace orv
