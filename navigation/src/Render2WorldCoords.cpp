/*
 * Converts points and cameras from an import coordinate system to render space, and from render
 * space to the world system. Render space is the render system shifted by m_offset, which is
 * subtracted on the way in and added on the way out. The import system is chosen separately with
 * SetImportCoordinateSystem; without a transform, only the offset is applied.
 */
#include "svnavui/Render2WorldCoords.h"

#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSTransform.h"

namespace orv {

namespace {

// Copies the vector into an array and back, since the conversions work in place on double[3].
void Apply(void (Render2WorldCoords::*convert)(double[3]) const, const Render2WorldCoords& map,
           Orbitra::Vector3& v) {
    double p[3] = {v.x, v.y, v.z};
    (map.*convert)(p);
    v = Orbitra::Vector3(p[0], p[1], p[2]);
}

} // namespace

Render2WorldCoords::Render2WorldCoords(const std::shared_ptr<SRSCoordSys>& worldSystem,
                                       const std::shared_ptr<SRSCoordSys>& renderSystem,
                                       const Vec<3, double>& offset)
    : m_worldSystem(worldSystem), m_renderSystem(renderSystem),
      m_renderToWorld(SRSTransform::Create(renderSystem, worldSystem)), m_offset(offset) {}

Render2WorldCoords::~Render2WorldCoords() = default;

std::wstring Render2WorldCoords::WorldCode() const {
    return m_worldSystem ? m_worldSystem->GetCode() : std::wstring();
}

bool Render2WorldCoords::SetImportCoordinateSystem(const std::wstring& code) {
    // A code that gives no system returns false and leaves the former import system in use.
    std::shared_ptr<SRSCoordSys> system = SRSCoordSys::Create(code);
    if (!system)
        return false;
    m_importSystem = system;
    m_importToRender = SRSTransform::Create(m_importSystem, m_renderSystem);
    // Having no transform is fine only if both systems are the same, as the coordinates then need
    // no change.
    return m_importToRender || (m_renderSystem && m_importSystem->IsSameAs(m_renderSystem.get()));
}

bool Render2WorldCoords::IsSame(const std::shared_ptr<SRSCoordSys>& worldSystem,
                                const std::shared_ptr<SRSCoordSys>& renderSystem,
                                const Vec<3, double>& offset) const {
    // Without all four systems there is nothing to compare, so the answer is no, even if both
    // sides lack the same one.
    if (!worldSystem || !renderSystem || !m_worldSystem || !m_renderSystem)
        return false;
    return worldSystem->IsSameAs(m_worldSystem.get()) &&
           renderSystem->IsSameAs(m_renderSystem.get()) && offset[0] == m_offset[0] &&
           offset[1] == m_offset[1] && offset[2] == m_offset[2];
}

void Render2WorldCoords::ImportToRender(double point[3]) const {
    // The transform works on unshifted coordinates, so it must precede the subtraction.
    if (m_importToRender)
        m_importToRender->Transform(point[0], point[1], point[2]);
    for (int i = 0; i < 3; ++i)
        point[i] -= m_offset[i];
}

void Render2WorldCoords::RenderToWorld(double point[3]) const {
    // Mirrors ImportToRender: the offset is restored before the transform. With an offset of 1000,
    // a render value of 5 enters it as 1005.
    for (int i = 0; i < 3; ++i)
        point[i] += m_offset[i];
    if (m_renderToWorld)
        m_renderToWorld->Transform(point[0], point[1], point[2]);
}

void Render2WorldCoords::ImportToRender(Orbitra::CameraParameters& camera) const {
    // The cast picks the point overload, as the name alone would also match this camera version.
    const auto convert = static_cast<void (Render2WorldCoords::*)(double[3]) const>(
        &Render2WorldCoords::ImportToRender);
    Apply(convert, *this, camera.eye);
    Apply(convert, *this, camera.center);
    Apply(convert, *this, camera.pivot);
}

// Only the three positions are converted; other camera values are not touched.
void Render2WorldCoords::RenderToWorld(Orbitra::CameraParameters& camera) const {
    const auto convert = static_cast<void (Render2WorldCoords::*)(double[3]) const>(
        &Render2WorldCoords::RenderToWorld);
    Apply(convert, *this, camera.eye);
    Apply(convert, *this, camera.center);
    Apply(convert, *this, camera.pivot);
}

} // namespace orv
