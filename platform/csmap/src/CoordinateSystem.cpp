/*
 * Answers queries about one coordinate system from the data block it owns, and calls PROJ only
 * when a useful range or a comparison needs it. Fields that stay fixed after construction are read
 * without a lock; unit, WKT and range are read and written under the block's mutex. The range is
 * worked out when a bound is first asked for, and its outcome, good or bad, is kept. Comparisons
 * go from cheap to costly: kind, definition text, remembered answers, then PROJ. PROJ objects are
 * built from the definition text in the calling thread's context and released before the call
 * returns.
 */
#include "csmap/CoordinateSystem.h"

#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "CoordinateSystemData.h"
#include "Dictionary.h"
#include "Proj.h"
#include "csmap/Exception.h"

namespace csmap {

using detail::PjPtr;

namespace {

// Comparing two definitions parses both (milliseconds each, far more in instrumented builds),
// and tile generation compares the same two systems for every tile: the answers are kept.
class Comparisons {
public:
    // 1 or 0 once the pair was compared, else -1.
    int Find(const std::string& a, const std::string& b) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_answers.find(std::make_pair(a, b));
        return found == m_answers.end() ? -1 : found->second;
    }
    void Keep(const std::string& a, const std::string& b, bool same) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // At 256 entries the whole map is dropped, which bounds memory at the price of some
        // repeated comparisons.
        if (m_answers.size() >= kMaxKept)
            m_answers.clear();
        m_answers[std::make_pair(a, b)] = same;
    }

private:
    static constexpr std::size_t kMaxKept = 256;
    std::mutex m_mutex;
    // Keys are ordered pairs, so (a, b) and (b, a) are separate entries.
    std::map<std::pair<std::string, std::string>, bool> m_answers;
};

Comparisons& KnownComparisons() {
    // Never destroyed: systems may still be compared while the program ends.
    static Comparisons* comparisons = new Comparisons;
    return *comparisons;
}

} // namespace

CoordinateSystem::CoordinateSystem(std::unique_ptr<CoordinateSystemData> data)
    : m_data(std::move(data)) {}

CoordinateSystem::~CoordinateSystem() = default;

std::wstring CoordinateSystem::GetCode() const {
    return m_data->code;
}

std::wstring CoordinateSystem::GetDescription() const {
    return m_data->description;
}

std::vector<std::wstring> CoordinateSystem::GetCategories() const {
    return m_data->categories;
}

std::wstring CoordinateSystem::GetUnits() const {
    std::lock_guard<std::mutex> lock(m_data->mutex);
    return m_data->units;
}

double CoordinateSystem::GetUnitScale() const {
    std::lock_guard<std::mutex> lock(m_data->mutex);
    return m_data->unitScale;
}

int CoordinateSystem::GetUnitCode() const {
    std::lock_guard<std::mutex> lock(m_data->mutex);
    return m_data->unitCode;
}

void CoordinateSystem::SetUnitCode(int code) {
    const UnitInfo* unit = Units::ByCode(code);
    if (!unit || !unit->linear)
        throw Exception(L"Invalid unit code.",
                        L"Unit code " + std::to_wstring(code) + L" is not a known length unit.");
    if (m_data->kind != SystemKind::Engineering)
        throw Exception(L"The unit of this coordinate system cannot be changed.",
                        L"Only arbitrary X-Y systems take a new unit.");
    // Unit and WKT change under one lock, so a concurrent ToWkt gives either the old text or the
    // new one.
    std::lock_guard<std::mutex> lock(m_data->mutex);
    m_data->unitCode = unit->code;
    m_data->units = unit->name;
    m_data->unitScale = unit->toBase;
    m_data->wkt =
        detail::EngineeringWkt(m_data->code.empty() ? m_data->description : m_data->code, *unit);
}

int CoordinateSystem::GetProjectionCode() const {
    return m_data->projectionCode;
}

std::wstring CoordinateSystem::GetProjection() const {
    return m_data->projectionKey;
}

void CoordinateSystem::ComputeRange() const {
    // Caller holds the mutex.
    if (m_data->rangeDone)
        return;
    // Set before the work starts, so that a failure is remembered too: later calls return at once
    // and RangeValue throws with the stored rangeError.
    m_data->rangeDone = true;
    if (m_data->kind == SystemKind::Engineering) {
        m_data->rangeError = L"An arbitrary X-Y system has no useful range.";
        return;
    }
    PJ_CONTEXT* ctx = detail::ThreadContext();
    PjPtr crs(proj_create(ctx, m_data->definition.c_str()));
    if (!crs) {
        m_data->rangeError = detail::LastError(ctx);
        return;
    }
    // A bound system wraps a base system and a datum shift; area of use and projection are taken
    // from the base.
    if (proj_get_type(crs.get()) == PJ_TYPE_BOUND_CRS)
        crs.reset(proj_get_source_crs(ctx, crs.get()));
    double west = 0, south = 0, east = 0, north = 0;
    // PROJ uses -1000 for a bound it does not know, so a successful return alone is not enough.
    if (!crs || !proj_get_area_of_use(ctx, crs.get(), &west, &south, &east, &north, nullptr) ||
        west == -1000) {
        m_data->rangeError = L"The coordinate system has no area of use.";
        return;
    }
    if (m_data->kind == SystemKind::Geographic) {
        m_data->range[0] = west;
        m_data->range[1] = south;
        m_data->range[2] = east;
        m_data->range[3] = north;
        m_data->hasRange = true;
        return;
    }
    PjPtr geo(proj_crs_get_geodetic_crs(ctx, crs.get()));
    PjPtr op(geo ? proj_create_crs_to_crs_from_pj(ctx, geo.get(), crs.get(), nullptr, nullptr)
                 : nullptr);
    // Makes the transform take longitude before latitude and give easting before northing,
    // whatever axis order the definitions declare; the bounds below are passed in that order.
    PjPtr norm(op ? proj_normalize_for_visualization(ctx, op.get()) : nullptr);
    if (!norm) {
        m_data->rangeError = detail::LastError(ctx);
        return;
    }
    // An area across the 180th meridian has east below west: 170 to -170 becomes 170 to 190, a box
    // 20 degrees wide.
    if (east < west)
        east += 360.0;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    // Edges of the box may curve when projected, so its corners alone could miss the extremes; 21
    // points along each edge are projected as well.
    if (!proj_trans_bounds(ctx, norm.get(), PJ_FWD, west, south, east, north, &xmin, &ymin, &xmax,
                           &ymax, 21) ||
        !std::isfinite(xmin) || !std::isfinite(ymin) || !std::isfinite(xmax) ||
        !std::isfinite(ymax)) {
        m_data->rangeError = L"The area of use cannot be projected.";
        return;
    }
    m_data->range[0] = xmin;
    m_data->range[1] = ymin;
    m_data->range[2] = xmax;
    m_data->range[3] = ymax;
    m_data->hasRange = true;
}

namespace {
// Call with the mutex held and after ComputeRange. Index 0 to 3 means minimum x, minimum y,
// maximum x, maximum y.
double RangeValue(const CoordinateSystemData& d, int i) {
    if (!d.hasRange)
        throw Exception(L"The coordinate system has no useful range.", d.rangeError);
    return d.range[i];
}
} // namespace

double CoordinateSystem::GetMinX() const {
    std::lock_guard<std::mutex> lock(m_data->mutex);
    ComputeRange();
    return RangeValue(*m_data, 0);
}

double CoordinateSystem::GetMinY() const {
    std::lock_guard<std::mutex> lock(m_data->mutex);
    ComputeRange();
    return RangeValue(*m_data, 1);
}

double CoordinateSystem::GetMaxX() const {
    std::lock_guard<std::mutex> lock(m_data->mutex);
    ComputeRange();
    return RangeValue(*m_data, 2);
}

double CoordinateSystem::GetMaxY() const {
    std::lock_guard<std::mutex> lock(m_data->mutex);
    ComputeRange();
    return RangeValue(*m_data, 3);
}

bool CoordinateSystem::IsSame(const CoordinateSystem& other) const {
    if (&other == this)
        return true;
    const CoordinateSystemData& a = *m_data;
    const CoordinateSystemData& b = *other.m_data;
    if (a.kind != b.kind)
        return false;
    if (a.kind == SystemKind::Engineering) {
        // The tolerance is relative and only absorbs rounding: scales of 0.3048 and 0.3048006
        // differ by about 2e-6 of their size, so they count as different units.
        return a.projectionCode == b.projectionCode &&
               std::fabs(GetUnitScale() - other.GetUnitScale()) <= 1e-12 * GetUnitScale();
    }
    if (a.definition == b.definition)
        return true;
    // The lock is not held while PROJ compares, so two threads may both do the work for a new
    // pair; they store the same answer.
    const int known = KnownComparisons().Find(a.definition, b.definition);
    if (known >= 0)
        return known == 1;
    PJ_CONTEXT* ctx = detail::ThreadContext();
    PjPtr pa(proj_create(ctx, a.definition.c_str()));
    PjPtr pb(proj_create(ctx, b.definition.c_str()));
    if (!pa || !pb)
        throw Exception(L"Coordinate systems cannot be compared.", detail::LastError(ctx));
    // Geographic systems that differ only in listing latitude or longitude first count as the
    // same.
    const bool same =
        proj_is_equivalent_to_with_ctx(ctx, pa.get(), pb.get(),
                                       PJ_COMP_EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS) != 0;
    KnownComparisons().Keep(a.definition, b.definition, same);
    return same;
}

std::wstring CoordinateSystem::ToWkt() const {
    std::lock_guard<std::mutex> lock(m_data->mutex);
    if (m_data->wkt.empty())
        throw Exception(L"The coordinate system has no WKT form.", m_data->code);
    return m_data->wkt;
}

} // namespace csmap
