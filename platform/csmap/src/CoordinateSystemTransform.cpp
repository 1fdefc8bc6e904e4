#include "csmap/CoordinateSystemTransform.h"

#include <cmath>

#include "CoordinateSystemData.h"
#include "TransformImpl.h"
#include "csmap/CoordinateSystemFactory.h"
#include "csmap/Exception.h"

namespace csmap {

using detail::PjPtr;

namespace {
const wchar_t kTransformError[] = L"Coordinate system transform error.";

bool InDomain(const TransformImpl& t, double x, double y) {
    if (y < t.domain[1] || y > t.domain[3])
        return false;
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
    PJ_CONTEXT* ctx = t.Bind();
    PJ_COORD in = proj_coord(x, y, 0.0, HUGE_VAL);
    PJ_COORD out = proj_trans(t.operation.get(), PJ_FWD, in);
    if (!std::isfinite(out.xy.x) || !std::isfinite(out.xy.y)) {
        int code = proj_errno(t.operation.get());
        std::wstring details = code ? detail::FromUtf8(proj_context_errno_string(ctx, code))
                                    : std::wstring(L"No finite result.");
        proj_errno_reset(t.operation.get());
        throw Exception(kTransformError, details);
    }
    if (!t.ignoreDatumShift) {
        PjPtr used(proj_trans_get_last_used_operation(t.operation.get()));
        if (used && proj_coordoperation_has_ballpark_transformation(ctx, used.get()))
            throw Exception(kTransformError, L"No datum shift is known between the two systems.");
    }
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
    if (sourceEngineering != targetEngineering)
        return nullptr;
    auto impl = std::make_unique<TransformImpl>();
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
        impl->scale = source.GetUnitScale() / target.GetUnitScale();
        return std::make_shared<CoordinateSystemTransform>(std::move(impl));
    }
    PJ_CONTEXT* ctx = detail::ThreadContext();
    PjPtr from(proj_create(ctx, s.definition.c_str()));
    PjPtr to(proj_create(ctx, d.definition.c_str()));
    if (!from || !to)
        throw Exception(L"The coordinate system transform cannot be created.",
                        detail::LastError(ctx));
    PjPtr op(proj_create_crs_to_crs_from_pj(ctx, from.get(), to.get(), nullptr, nullptr));
    if (!op)
        throw Exception(L"The coordinate system transform cannot be created.",
                        detail::LastError(ctx));
    impl->operation.reset(proj_normalize_for_visualization(ctx, op.get()));
    if (!impl->operation)
        throw Exception(L"The coordinate system transform cannot be created.",
                        detail::LastError(ctx));
    impl->context = ctx;
    return std::make_shared<CoordinateSystemTransform>(std::move(impl));
}

} // namespace csmap
