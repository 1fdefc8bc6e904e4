/*
 * Converts coordinates between two spatial reference systems: a csmap transform handles x and y,
 * and a constant factor handles z. Create builds an object under a process-wide lock, and the
 * destructor releases the csmap transform under the same lock. The Transform overloads take no
 * lock and go through TransformXY, which turns a csmap exception into a false result.
 */
#include "svcore/coordsys/SRSTransform.h"

#include <mutex>

#include "csmap/CoordinateSystemFactory.h"
#include "csmap/Exception.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/runtime/Log.h"

namespace orv {

namespace {

// Making and releasing library transforms is serialised process-wide.
std::mutex& TransformLock() {
    // Allocated once and never deleted, so a transform released during static destruction still
    // finds a live mutex.
    static std::mutex* lock = new std::mutex;
    return *lock;
}

double VerticalScale(const SRSCoordSys& cs) {
    // Heights of a geographic system are in metres, not in degrees.
    return cs.IsGeographic() ? 1.0 : cs.GetUnitScale();
}

} // namespace

SRSTransform::SRSTransform(std::shared_ptr<csmap::CoordinateSystemTransform> transform,
                           double heightFactor)
    : m_transform(std::move(transform)), m_heightFactor(heightFactor) {}

// The reset is explicit so that the library object goes while the lock is held; left to member
// destruction, it would go after the guard had unlocked. Dropping the last reference while holding
// TransformLock would therefore deadlock.
SRSTransform::~SRSTransform() {
    std::lock_guard<std::mutex> lock(TransformLock());
    m_transform.reset();
}

// Null means either that there is nothing to convert, because both pointers are the same, or that
// csmap gave no transform. Callers that must tell these apart have to compare the systems first,
// as SRSUtils::CanTransform does.
std::shared_ptr<SRSTransform> SRSTransform::Create(const std::shared_ptr<SRSCoordSys>& source,
                                                   const std::shared_ptr<SRSCoordSys>& target) {
    if (!source || !target || source == target)
        return nullptr;
    std::lock_guard<std::mutex> lock(TransformLock());
    // Declared after the guard, so an early exit destroys it before the mutex is unlocked.
    std::shared_ptr<csmap::CoordinateSystemTransform> transform;
    try {
        transform = csmap::CoordinateSystemFactory().GetTransform(*source->m_cs, *target->m_cs);
    } catch (const csmap::Exception& e) {
        ORV_LOG_ERROR("Failed to create transformation from "
                      << source->GetCode() << " to " << target->GetCode()
                      << ". Message: " << e.GetExceptionMessage());
        return nullptr;
    }
    if (!transform)
        return nullptr;
    transform->IgnoreDatumShiftWarning(true);
    transform->IgnoreOutsideDomainWarning(true);
    // Converts source height units to target height units. With scales 1.0 and 0.3048 the factor
    // is about 3.281, so a height of 10 becomes about 32.81.
    double factor = VerticalScale(*source) / VerticalScale(*target);
    return std::shared_ptr<SRSTransform>(new SRSTransform(std::move(transform), factor));
}

std::shared_ptr<SRSTransform> SRSTransform::Create(const std::wstring& source,
                                                   const std::wstring& target) {
    if (source.empty() || target.empty() || source == target)
        return nullptr;
    std::shared_ptr<SRSCoordSys> to = SRSCoordSys::Create(target);
    std::shared_ptr<SRSCoordSys> from = SRSCoordSys::Create(source);
    // The lock is taken inside this call; taking it here as well would deadlock, since std::mutex
    // is not recursive.
    return Create(from, to);
}

bool SRSTransform::TransformXY(double& x, double& y) const {
    try {
        m_transform->Transform(x, y);
        return true;
    } catch (const csmap::Exception&) {
        return false;
    }
}

void SRSTransform::scaleZ(double& z) const {
    z *= m_heightFactor;
}

bool SRSTransform::Transform(double& x, double& y) const {
    if (TransformXY(x, y))
        return true;
    ORV_LOG_ERROR("Coordinate system transform error.");
    return false;
}

bool SRSTransform::Transform(double& x, double& y, double& z) const {
    if (!TransformXY(x, y)) {
        ORV_LOG_ERROR("Coordinate system transform error.");
        return false;
    }
    // Reached only after x and y have succeeded, so a failed call leaves z as it was.
    scaleZ(z);
    return true;
}

bool SRSTransform::Transform(Vec<2, double>& point) const {
    return Transform(point.x(), point.y());
}

bool SRSTransform::Transform(Vec<3, double>& point) const {
    return Transform(point.x(), point.y(), point.z());
}

// Converts in place and stops at the first failure: if point 3 fails, points 0 to 2 are already
// converted and the later ones are untouched. Repeating the call on the same array would convert
// the first ones twice.
bool SRSTransform::Transform(const IDataArray<Vec<3, double>>& points) const {
    for (uint32_t i = 0; i < points.size(); ++i) {
        Vec<3, double>& p = points[i];
        if (!TransformXY(p.x(), p.y())) {
            ORV_LOG_ERROR("Coordinate system transform error.");
            return false;
        }
        scaleZ(p.z());
    }
    return true;
}

bool SRSTransform::Transform(const IDataArray<Vec<2, double>>& points) const {
    for (uint32_t i = 0; i < points.size(); ++i) {
        Vec<2, double>& p = points[i];
        if (!TransformXY(p.x(), p.y())) {
            ORV_LOG_ERROR("Coordinate system transform error.");
            return false;
        }
    }
    return true;
}

} // namespace orv
