/*
 * Creates coordinate systems from codes or WKT and keeps them in a process-wide cache, so that
 * repeated requests can share one object. Create first turns EPSG-like text into a library code,
 * and CreateCS then looks up or fills the cache. Queries go to the library object: value getters
 * log a library exception and answer with a fallback, while the yes/no questions quietly answer
 * false. Because systems are shared, a change of units reaches every holder, and the lazily filled
 * WKT has its own mutex.
 */
#include "svcore/coordsys/SRSCoordSys.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <map>
#include <sstream>

#include "csmap/CoordinateSystemFactory.h"
#include "csmap/Exception.h"
#include "csmap/Units.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/coordsys/SRSUtils.h"
#include "svcore/runtime/Log.h"

namespace orv {

// GetUnitCode casts the library's value and SetUnitCode passes ours through unchanged, so a
// differing number would silently select another unit.
static_assert(static_cast<int>(SRSCoordSys::Meter) == static_cast<int>(csmap::UnitMeter) &&
                  static_cast<int>(SRSCoordSys::Degree) == static_cast<int>(csmap::UnitDegree) &&
                  static_cast<int>(SRSCoordSys::Grad) == static_cast<int>(csmap::UnitGrad),
              "unit codes are the library's own");

namespace {

// The mutex covers both the entries and the factory. An entry may hold null, which records that
// its key could not be turned into a system.
struct Cache {
    std::mutex mutex;
    std::map<std::wstring, std::shared_ptr<SRSCoordSys>> entries;
    csmap::CoordinateSystemFactory factory;
};

std::once_flag g_cacheOnce;
Cache* g_cache = nullptr;
// Atomic because LibraryCreateCalls reads it without taking the cache mutex.
std::atomic<unsigned long long> g_libraryCreateCalls{0};

Cache& TheCache() {
    // Kept until the process ends: systems handed out may outlive static destruction.
    std::call_once(g_cacheOnce, [] { g_cache = new Cache; });
    return *g_cache;
}

// Accepts four or five digits, with or without an "EPSG:" prefix in any case: "epsg:4326" and
// "25832" pass, "EPSG:123" and "LL84" do not.
bool IsEpsgLike(const std::wstring& text) {
    std::wstring rest = text;
    if (text.size() >= 5) {
        std::wstring prefix = text.substr(0, 5);
        for (auto& c : prefix)
            if (c >= L'a' && c <= L'z')
                c = static_cast<wchar_t>(c - L'a' + L'A');
        if (prefix == L"EPSG:")
            rest = text.substr(5);
    }
    if (rest.size() != 4 && rest.size() != 5)
        return false;
    for (wchar_t c : rest)
        if (c < L'0' || c > L'9')
            return false;
    return true;
}

} // namespace

SRSCoordSys::SRSCoordSys(std::shared_ptr<csmap::CoordinateSystem> cs, const std::wstring& wkt)
    : m_cs(std::move(cs)), m_wkt(wkt) {}

SRSCoordSys::~SRSCoordSys() = default;

unsigned long long SRSCoordSys::LibraryCreateCalls() {
    return g_libraryCreateCalls.load();
}

std::shared_ptr<SRSCoordSys> SRSCoordSys::Create(const std::wstring& text) {
    if (IsEpsgLike(text)) {
        std::wstring code = SRSUtils::ConvertEpsgToTutelaCode(text);
        // A number without a known counterpart is not refused here; the original text goes on to
        // the library.
        if (!code.empty())
            return CreateCS(code);
    }
    return CreateCS(text);
}

std::shared_ptr<SRSCoordSys> SRSCoordSys::CreateCS(const std::wstring& key) {
    if (key.empty())
        return nullptr;
    Cache& cache = TheCache();
    // Held during creation too, so two threads asking for the same new key do not both build it
    // and the shared factory serves one caller at a time.
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto found = cache.entries.find(key);
    if (found != cache.entries.end())
        return found->second;

    std::shared_ptr<csmap::CoordinateSystem> cs;
    std::wstring wkt;
    // The key is tried as a code first and as a full definition second. An exception in either
    // attempt only means that this reading does not fit.
    try {
        ++g_libraryCreateCalls;
        cs = cache.factory.CreateFromCode(key);
    } catch (const csmap::Exception&) {
    }
    if (!cs) {
        try {
            ++g_libraryCreateCalls;
            cs = cache.factory.Create(key);
            // Only a system made from its definition starts with a WKT; one made from a code gets
            // it on the first GetWkt.
            wkt = key;
        } catch (const csmap::Exception&) {
        }
    }
    std::shared_ptr<SRSCoordSys> result;
    std::wstring code;
    if (cs) {
        code = cs->GetCode();
        result.reset(new SRSCoordSys(cs, wkt));
    }
    // Failures are stored as well, so an unusable text costs the library calls only once.
    cache.entries[key] = result;
    // Also filed under the library's own code, so a later request by that code finds the same
    // object.
    if (!code.empty())
        cache.entries[code] = result;
    return result;
}

#define SRS_WARN(prefix, e)                                                                        \
    ORV_LOG_WARN("Coordinate system error: " << prefix << "(" << m_cs->GetCode()                   \
                                             << "): " << (e).GetDetails())

std::wstring SRSCoordSys::GetCode() const {
    try {
        return m_cs->GetCode();
    } catch (const csmap::Exception& e) {
        SRS_WARN("GetCode", e);
    }
    return std::wstring();
}

std::wstring SRSCoordSys::GetDescription() const {
    try {
        return m_cs->GetDescription();
    } catch (const csmap::Exception& e) {
        SRS_WARN("GetDescription", e);
    }
    return std::wstring();
}

void SRSCoordSys::GetCategories(IEnumerate<const wchar_t*>& sink) const {
    try {
        for (const auto& category : m_cs->GetCategories())
            if (!sink.Enumerate(category.c_str()))
                break;
    } catch (const csmap::Exception& e) {
        SRS_WARN("GetCategories", e);
    }
}

std::wstring SRSCoordSys::GetUnits() const {
    try {
        return m_cs->GetUnits();
    } catch (const csmap::Exception& e) {
        SRS_WARN("GetUnits", e);
    }
    return std::wstring();
}

double SRSCoordSys::GetUnitScale() const {
    try {
        if (m_cs->GetProjectionCode() == csmap::ProjectionLongLat)
            return 111325.0;
        return m_cs->GetUnitScale();
    } catch (const csmap::Exception& e) {
        SRS_WARN("GetUnitScale", e);
    }
    return 1.0;
}

int SRSCoordSys::GetPrecision(int n) const {
    double scale = GetUnitScale();
    // A scale that is not positive has no logarithm; show such coordinates without decimals.
    if (!(scale > 0.0) || !std::isfinite(scale))
        return 0;
    // With a scale of 111325 the logarithm is about 5.05, so n = 2 leaves 5 - 2 = 3 decimals. A
    // scale of 1 with n = 2 would give -2 and is raised to 0.
    int digits = static_cast<int>(std::floor(std::log10(scale))) - n;
    return digits < 0 ? 0 : digits;
}

const BBox<2, double> SRSCoordSys::GetBoundary() const {
    BBox<2, double> box;
    // Starts unbounded, so sides not yet read when the library throws do not restrict anything.
    box.minimum() = Vec<2, double>(-DBL_MAX, -DBL_MAX);
    box.maximum() = Vec<2, double>(DBL_MAX, DBL_MAX);
    try {
        box.minimum().x() = m_cs->GetMinX();
        box.minimum().y() = m_cs->GetMinY();
        box.maximum().x() = m_cs->GetMaxX();
        box.maximum().y() = m_cs->GetMaxY();
    } catch (const csmap::Exception& e) {
        SRS_WARN("GetBoundary", e);
    }
    return box;
}

SRSCoordSys::UnitCode SRSCoordSys::GetUnitCode() const {
    try {
        return static_cast<UnitCode>(m_cs->GetUnitCode());
    } catch (const csmap::Exception& e) {
        SRS_WARN("GetUnitCode", e);
    }
    return Unknown;
}

void SRSCoordSys::SetUnitCode(UnitCode code) {
    try {
        m_cs->SetUnitCode(code);
        // The WKT kept for this system no longer describes it.
        std::lock_guard<std::mutex> lock(m_wktMutex);
        m_wkt.clear();
    } catch (const csmap::Exception& e) {
        SRS_WARN("SetUnitCode", e);
    }
}

std::wstring SRSCoordSys::GetWkt() const {
    // Shared systems are queried from several threads, so the first fill is guarded.
    std::lock_guard<std::mutex> lock(m_wktMutex);
    // Empty means not fetched yet, so a failed ToWkt is tried again on the next call.
    if (m_wkt.empty()) {
        try {
            // The system's own definition: after SetUnitCode its code no longer tells it.
            m_wkt = m_cs->ToWkt();
        } catch (const csmap::Exception& e) {
            SRS_WARN("GetWkt", e);
        }
    }
    return m_wkt;
}

bool SRSCoordSys::IsGeographic() const {
    try {
        return m_cs->GetProjectionCode() == csmap::ProjectionLongLat;
    } catch (const csmap::Exception&) {
        return false;
    }
}

bool SRSCoordSys::IsArbitrary() const {
    try {
        int code = m_cs->GetProjectionCode();
        return code == csmap::ProjectionNonEarth || code == csmap::ProjectionNonEarthScaleRotation;
    } catch (const csmap::Exception&) {
        return false;
    }
}

bool SRSCoordSys::IsSameAs(const SRSCoordSys* other) const {
    if (!other)
        return false;
    try {
        return m_cs->IsSame(*other->m_cs);
    } catch (const csmap::Exception&) {
        return false;
    }
}

bool SRSCoordSys::IsCompatibleWith(const SRSCoordSys* other) const {
    if (!other)
        return false;
    if (IsSameAs(other))
        return true;
    try {
        // Compatible means that the library can build a transform from this system to the other.
        // The local factory avoids needing the cache mutex.
        return csmap::CoordinateSystemFactory().GetTransform(*m_cs, *other->m_cs) != nullptr;
    } catch (const csmap::Exception&) {
        return false;
    }
}

// Takes the box in this system's coordinates, moves its centre to longitude and latitude and picks
// the UTM zone there. Null when the centre is not finite or the zone's system cannot be created.
std::shared_ptr<SRSCoordSys>
SRSCoordSys::GetBestFittingUTM84Projection(const BBox<2, double>& box) const {
    std::shared_ptr<SRSCoordSys> ll84 = Create(L"LL84");
    std::wstring code = GetCode();
    std::shared_ptr<SRSCoordSys> self = Create(code);
    if (!self) {
        // A system without a code (made from WKT PROJ cannot identify) still has a centre.
        self = std::const_pointer_cast<SRSCoordSys>(shared_from_this());
    }
    std::shared_ptr<SRSTransform> toLL = SRSTransform::Create(self, ll84);
    double lon = (box.minimum().x() + box.maximum().x()) * 0.5;
    double lat = (box.minimum().y() + box.maximum().y()) * 0.5;
    if (toLL) {
        toLL->Transform(lon, lat);
    } else if (code != L"LL84") {
        // No transform to longitude/latitude: the centre is unknown.
        lon = 0.0;
        lat = 0.0;
    }
    // Must come before the zone is computed: converting a NaN or infinity to int is undefined.
    if (!std::isfinite(lon) || !std::isfinite(lat))
        return nullptr;
    // Zones are 6 degrees wide, counted from -180. Longitude 9 gives 189 / -6 = -31.5, truncated
    // to -31, hence zone 32; longitude 180 gives 61 and is limited below.
    int zone = 1 - static_cast<int>(std::trunc((lon + 180.0) * (-0.16666666666666666)));
    // Longitude 180 (and anything east of it) belongs to the last zone, not a 61st.
    if (zone > 60)
        zone = 60;
    if (zone < 1)
        zone = 1;
    std::wostringstream name;
    // Longitude 9, latitude 50 gives "UTM84-32N"; a centre exactly on the equator counts as south.
    name << L"UTM84-" << zone << (lat > 0.0 ? L"N" : L"S");
    return Create(name.str());
}

} // namespace orv
