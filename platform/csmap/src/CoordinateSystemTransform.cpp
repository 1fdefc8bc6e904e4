/*
 * Moves points from one coordinate system to another. The factory method at the end fills a
 * TransformImpl with the source's useful range and either a plain unit ratio, for two engineering
 * systems, or a PROJ operation copied out of a process-wide cache. Transform then takes a point
 * through the finite check, the range check, the scaling or projection and the datum shift check,
 * in that order. The two ignore flags switch off the range and datum checks, so they have to be
 * set before the call they should affect.
 */
#include "csmap/CoordinateSystemTransform.h"

#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "CoordinateSystemData.h"
#include "TransformImpl.h"
#include "csmap/CoordinateSystemFactory.h"
#include "csmap/Exception.h"

namespace csmap {

using detail::PjPtr;

namespace {
const wchar_t kTransformError[] = L"Coordinate system transform error.";

// Finding the operation between two systems queries PROJ's database (milliseconds, and far
// more in instrumented builds), while a copy of a found one costs next to nothing: tile
// generation makes fresh transforms for every tile on many threads at once. The operations
// found are kept in a context of their own, used only under the lock, and copied into the
// context of the thread that asks.
class OperationCache {
public:
    // A copy in `ctx` of the operation from one definition to the other, found on the first
    // request; null with PROJ's error text when there is none.
    detail::PjPtr Copy(PJ_CONTEXT* ctx, const std::string& from, const std::string& to,
                       std::wstring& error) {
        // Held through both the search and the clone, because m_context and the kept operations
        // must not be used by two threads at once. A slow first search therefore makes the other
        // threads wait.
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto key = std::make_pair(from, to);
        auto found = m_operations.find(key);
        if (found == m_operations.end()) {
            detail::PjPtr made = Make(from, to);
            if (!made) {
                // A failed search is not stored, so the same pair is searched again on the next
                // request.
                error = detail::LastError(m_context.get());
                return nullptr;
            }
            // A new pair arriving when 64 are kept empties the whole map first. Copies handed out
            // earlier are separate objects and stay valid.
            if (m_operations.size() >= kMaxKept)
                m_operations.clear();
            found = m_operations.emplace(key, std::move(made)).first;
        }
        // The clone is made in the caller's context, so its error is read from ctx and not from
        // m_context.
        detail::PjPtr copy(proj_clone(ctx, found->second.get()));
        if (!copy)
            error = detail::LastError(ctx);
        return copy;
    }

private:
    static constexpr std::size_t kMaxKept = 64;

    detail::PjPtr Make(const std::string& from, const std::string& to) {
        detail::PjPtr source(proj_create(m_context.get(), from.c_str()));
        detail::PjPtr target(proj_create(m_context.get(), to.c_str()));
        // If either definition cannot be read, the null passes on through here and the next step
        // to Copy, which reports the error.
        detail::PjPtr op(source && target
                             ? proj_create_crs_to_crs_from_pj(m_context.get(), source.get(),
                                                              target.get(), nullptr, nullptr)
                             : nullptr);
        // Fixes the axis order to longitude, latitude or easting, northing, whatever order the
        // system's authority defines. Without it EPSG:4326 would expect latitude in x.
        return detail::PjPtr(op ? proj_normalize_for_visualization(m_context.get(), op.get())
                                : nullptr);
    }

    std::mutex m_mutex;
    detail::OwnedContext m_context;
    // The key is directional, so A to B and B to A are two entries. Declared after m_context,
    // because PROJ objects must go before their context.
    std::map<std::pair<std::string, std::string>, detail::PjPtr> m_operations;
};

OperationCache& Operations() {
    // Never destroyed: transforms may still be made while the program ends.
    static OperationCache* cache = new OperationCache;
    return *cache;
}

bool InDomain(const TransformImpl& t, double x, double y) {
    if (y < t.domain[1] || y > t.domain[3])
        return false;
    // A geographic range whose minimum exceeds its maximum crosses the 180 degree meridian. With
    // 170 to -170, x = 175 and x = -175 are inside and x = 0 is outside.
    if (t.geographicDomain && t.domain[2] < t.domain[0])
        return x >= t.domain[0] || x <= t.domain[2];
    return x >= t.domain[0] && x <= t.domain[2];
}
} // namespace

CoordinateSystemTransform::CoordinateSystemTransform(std::unique_ptr<TransformImpl> impl)
    : m_impl(std::move(impl)) {}

CoordinateSystemTransform::~CoordinateSystemTransform() = default;

void CoordinateSystemTransform::IgnoreOutsideDomainWarning(bool ignore) {
    m_impl->ignoreOutsideDomain = ignore;
}

void CoordinateSystemTransform::IgnoreDatumShiftWarning(bool ignore) {
    m_impl->ignoreDatumShift = ignore;
}

void CoordinateSystemTransform::Transform(double& x, double& y) {
    TransformImpl& t = *m_impl;
    if (!std::isfinite(x) || !std::isfinite(y))
        throw Exception(kTransformError, L"The point is not finite.");
    if (!t.ignoreOutsideDomain && t.hasDomain && !InDomain(t, x, y))
        throw Exception(kTransformError,
                        L"The point is outside the useful range of the source system.");
    if (t.scaleOnly) {
        x *= t.scale;
        y *= t.scale;
        return;
    }
    // Has to come before the PROJ calls: it moves the operation to this thread's context if
    // another thread used it last.
    PJ_CONTEXT* ctx = t.Bind();
    // Height is zero, and HUGE_VAL tells PROJ that no time is given.
    PJ_COORD in = proj_coord(x, y, 0.0, HUGE_VAL);
    PJ_COORD out = proj_trans(t.operation.get(), PJ_FWD, in);
    if (!std::isfinite(out.xy.x) || !std::isfinite(out.xy.y)) {
        // The code can be zero even though the result is not finite, hence the fallback text. The
        // reset keeps this error from lingering on the operation for later points.
        int code = proj_errno(t.operation.get());
        std::wstring details = code ? detail::FromUtf8(proj_context_errno_string(ctx, code))
                                    : std::wstring(L"No finite result.");
        proj_errno_reset(t.operation.get());
        throw Exception(kTransformError, details);
    }
    // PROJ may choose among several candidate operations by location, so the one used is known
    // only after the point has been transformed.
    if (!t.ignoreDatumShift) {
        PjPtr used(proj_trans_get_last_used_operation(t.operation.get()));
        if (used && proj_coordoperation_has_ballpark_transformation(ctx, used.get()))
            throw Exception(kTransformError, L"No datum shift is known between the two systems.");
    }
    // Reached only when no check has thrown, so a failed call leaves the caller's x and y
    // unchanged.
    x = out.xy.x;
    y = out.xy.y;
}

std::shared_ptr<CoordinateSystemTransform>
CoordinateSystemFactory::GetTransform(const CoordinateSystem& source,
                                      const CoordinateSystem& target) const {
    const CoordinateSystemData& s = source.Data();
    const CoordinateSystemData& d = target.Data();
    bool sourceEngineering = s.kind == SystemKind::Engineering;
    bool targetEngineering = d.kind == SystemKind::Engineering;
    // An engineering system has no known place on the earth, so there is no way between it and an
    // earth system; the caller gets null, not an exception.
    if (sourceEngineering != targetEngineering)
        return nullptr;
    auto impl = std::make_unique<TransformImpl>();
    // The getters throw when the source has no useful range. Values already stored then do no
    // harm, as hasDomain turns the check off.
    try {
        impl->domain[0] = source.GetMinX();
        impl->domain[1] = source.GetMinY();
        impl->domain[2] = source.GetMaxX();
        impl->domain[3] = source.GetMaxY();
        impl->hasDomain = true;
        impl->geographicDomain = s.kind == SystemKind::Geographic;
    } catch (const Exception&) {
        impl->hasDomain = false;
    }
    if (sourceEngineering) {
        impl->scaleOnly = true;
        // Kilometers to meters gives 1000 / 1 = 1000, so an x of 2 becomes 2000.
        impl->scale = source.GetUnitScale() / target.GetUnitScale();
        return std::make_shared<CoordinateSystemTransform>(std::move(impl));
    }
    PJ_CONTEXT* ctx = detail::ThreadContext();
    std::wstring error;
    impl->operation = Operations().Copy(ctx, s.definition, d.definition, error);
    if (!impl->operation)
        throw Exception(L"The coordinate system transform cannot be created.", error);
    // Records where the copy was made, so that Bind can tell when a different thread takes over.
    impl->context = ctx;
    return std::make_shared<CoordinateSystemTransform>(std::move(impl));
}

} // namespace csmap
