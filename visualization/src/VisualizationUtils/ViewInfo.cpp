/*
 * Answers two questions about a view: whether a box can be seen, and how large a texture appears
 * on screen. ViewInfo takes a snapshot of the draw context in update, and isVisible tests boxes
 * against it, so update must run first and again whenever the view changes. TextureLODMath is
 * independent of that state: it goes from the world length of one texture unit to its length in
 * pixels, takes the largest value over a mesh, and turns that into a distance.
 */
#include "svvisual/VisualizationUtils/ViewInfo.h"

#include <algorithm>
#include <cmath>

#include "svvisual/Base/ConsoleWarning.h"

namespace orv {

using Vesk::vec2;
using Vesk::vec3;

ViewInfo::ViewInfo() = default;
ViewInfo::ViewInfo(const ViewInfo& other) = default;
ViewInfo& ViewInfo::operator=(const ViewInfo& other) = default;
ViewInfo::~ViewInfo() = default;

// Copies the planes into a newly made set on each call instead of overwriting the old one, so a
// holder of the earlier set does not see it change. Without planes in the context, the set stays
// as constructed.
void ViewInfo::update(const Vesk::Devices::ADrawContext& context) {
    m_initialized = true;
    Vesk::Objects::AutoPtr<Vesk::Objects::XPlaneSet<float>> planes(
        new Vesk::Objects::XPlaneSet<float>(6));
    if (context.ViewPlanes)
        *planes = *context.ViewPlanes;
    m_planes = planes;
    for (int i = 0; i < 6; ++i)
        m_farthestCorners[i] = context.FarthestCorners()[i];
    m_viewPosition = context.ViewPosition();
    m_viewDirection = context.ViewDirection();
}

// Conservative test: false means the box lies entirely on the negative side of one plane. A box
// outside the frustum that no single plane rejects still gives true. Before the first update it
// warns and returns false.
bool ViewInfo::isVisible(const Vesk::Objects::SBox3& box, bool fourPlanesOnly) const {
    if (!m_initialized || !m_planes) {
        ConsoleWarning("false", L"view info must be initialized to perform frustum test",
                       "ViewInfo.cpp", __LINE__);
        return false;
    }
    // The short test covers planes 1 to 4 and leaves out planes 0 and 5.
    const int first = fourPlanesOnly ? 1 : 0, last = fourPlanesOnly ? 4 : 5;
    for (int i = first; i <= last && i < m_planes->Count(); ++i) {
        // Bits 0, 1 and 2 choose Max over Min for x, y and z: the value 5 picks Max x, Min y, Max
        // z. If the corner lying farthest along the plane's normal is behind the plane, so is the
        // rest of the box, and one distance is enough.
        const int c = m_farthestCorners[i];
        const vec3<float> corner((c & 1) ? box.Max().x : box.Min().x,
                                 (c & 2) ? box.Max().y : box.Min().y,
                                 (c & 4) ? box.Max().z : box.Min().z);
        if (m_planes->Distance(i, corner) < 0.0f)
            return false;
    }
    return true;
}

namespace {

float Length(const vec3<float>& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

} // namespace

// Gives the world length that one unit of u (axis 0) or v (other values) covers on the triangle.
// Returns false, with result untouched, when the triangle has no extent along that axis.
bool TextureLODMath::TexSpaceToWorldSpaceScaling(double& result, const vec3<float>& p0,
                                                 const vec3<float>& p1, const vec3<float>& p2,
                                                 const vec2<float>& t0, const vec2<float>& t1,
                                                 const vec2<float>& t2, int axis) {
    const vec3<float> e1(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z);
    const vec3<float> e2(p2.x - p0.x, p2.y - p0.y, p2.z - p0.z);
    const double du1 = double(t1.x) - t0.x, dv1 = double(t1.y) - t0.y;
    const double du2 = double(t2.x) - t0.x, dv2 = double(t2.y) - t0.y;
    const double extent = axis == 0 ? std::max(std::fabs(du1), std::fabs(du2))
                                    : std::max(std::fabs(dv1), std::fabs(dv2));
    if (extent < 1e-10)
        return false;
    // Longest of the two edges from p0 per unit of texture extent. It stands in when the mapping
    // cannot be inverted and caps the exact result, which grows without bound as h nears zero.
    const double fallback = double(std::max(Length(e1), Length(e2))) / extent;
    // Determinant of the texture edges. Near zero they are parallel, so no unique direction on the
    // triangle follows the axis.
    const double h = du2 * dv1 - dv2 * du1;
    if (std::fabs(h) < 1e-10) {
        result = fallback;
        return true;
    }
    // Solves for the mix of e1 and e2 that moves one unit along the chosen axis and none along the
    // other. With e1 = (2,0,0), e2 = (0,3,0) and texture edges (1,0) and (0,1), axis 0 has h = -1,
    // alpha = 1 and beta = 0, so the length is 2.
    const float alpha = axis == 0 ? float(-dv2 / h) : float(du2 / h);
    const float beta = axis == 0 ? float(dv1 / h) : float(-du1 / h);
    const vec3<float> g(alpha * e1.x + beta * e2.x, alpha * e1.y + beta * e2.y,
                        alpha * e1.z + beta * e2.z);
    result = std::min(double(Length(g)), fallback);
    return true;
}

bool TextureLODMath::TexSpaceToScreenSpaceScaling(double& result, const vec3<float>& p0,
                                                  const vec3<float>& p1, const vec3<float>& p2,
                                                  const vec2<float>& t0, const vec2<float>& t1,
                                                  const vec2<float>& t2, int axis, double distance,
                                                  double fovDegrees, int screenSize) {
    double world = 0;
    if (!TexSpaceToWorldSpaceScaling(world, p0, p1, p2, t0, t1, t2, axis))
        return false;
    const double pi = 3.14159265358979323846;
    // At the given distance the view spans 2 * tan(fov / 2) * distance, and the world length is
    // taken as a share of it. For a length of 2, 90 degrees, distance 1 and 1000 pixels, that is 2
    // / 2 * 1000 = 1000. The distance must not be zero.
    result = world / (std::tan(fovDegrees * pi / 180.0 / 2.0) * distance * 2.0) * screenSize;
    return true;
}

// Largest scaling over the triangles, or 0 when none can be measured. Leftover indices bring a
// warning and are ignored: 7 indices are read as two triangles.
double TextureLODMath::MaxTexSpaceToScreenSpaceScaling(const std::vector<vec3<float>>& positions,
                                                       const std::vector<std::uint32_t>& indices,
                                                       const std::vector<vec2<float>>& texCoords,
                                                       int axis, double distance, double fovDegrees,
                                                       int screenSize) {
    if (indices.size() < 3)
        return 0.0;
    if (indices.size() % 3 != 0)
        ConsoleWarning("false", L"number of indices should be a multiple of 3", "ViewInfo.cpp",
                       __LINE__);
    double best = 0.0;
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const std::uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        // Indices past the arrays name no triangle.
        if (a >= positions.size() || b >= positions.size() || c >= positions.size() ||
            a >= texCoords.size() || b >= texCoords.size() || c >= texCoords.size())
            continue;
        double s = 0;
        if (TexSpaceToScreenSpaceScaling(s, positions[a], positions[b], positions[c], texCoords[a],
                                         texCoords[b], texCoords[c], axis, distance, fovDegrees,
                                         screenSize))
            best = std::max(best, s);
    }
    return best;
}

// Projected size falls off as 1 / distance, so pixels per texel measured at distance 1 equals the
// distance at which one texel covers one pixel. If one texture unit spans 1000 pixels there and
// the texture is 500 texels wide, the answer is 2.
double TextureLODMath::ComputeMinDistance(unsigned width, unsigned height,
                                          const std::vector<vec3<float>>& positions,
                                          const std::vector<std::uint32_t>& indices,
                                          const std::vector<vec2<float>>& texCoords,
                                          unsigned screenSize, double fovDegrees) {
    if (width == 0 || height == 0)
        return 0.0;
    const double su = MaxTexSpaceToScreenSpaceScaling(positions, indices, texCoords, 0, 1.0,
                                                      fovDegrees, int(screenSize)) /
                      width;
    const double sv = MaxTexSpaceToScreenSpaceScaling(positions, indices, texCoords, 1, 1.0,
                                                      fovDegrees, int(screenSize)) /
                      height;
    // The larger axis decides, so at this distance neither direction is stretched beyond one pixel
    // per texel.
    return std::max(su, sv);
}

} // namespace orv
