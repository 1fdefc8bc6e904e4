#pragma once

#include <cstdint>
#include <vector>

#include "Vesk/DrawContext.h"
#include "Vesk/Math.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// What the renderer knows of the view for one frame: its six planes, the box corner to test
// against each, the eye position and the viewing direction. Copies share the plane set.
class SVVISUAL_EXPORT ViewInfo {
public:
    ViewInfo();
    ViewInfo(const ViewInfo& other);
    ViewInfo& operator=(const ViewInfo& other);
    ~ViewInfo();

    void update(const Vesk::Devices::ADrawContext& context);
    // Conservative: false only when the box lies wholly behind one tested plane. With
    // fourPlanesOnly the planes 1 to 4 of the set are tested, else all six. False (with a
    // warning) before the first update.
    bool isVisible(const Vesk::Objects::SBox3& box, bool fourPlanesOnly) const;

    const Vesk::vec3<float>& viewPosition() const { return m_viewPosition; }
    const Vesk::vec3<float>& viewDirection() const { return m_viewDirection; }
    bool initialized() const { return m_initialized; }

private:
    Vesk::Objects::AutoPtr<Vesk::Objects::XPlaneSet<float>> m_planes;
    int m_farthestCorners[6] = {0, 0, 0, 0, 0, 0};
    bool m_initialized = false;
    Vesk::vec3<float> m_viewPosition;
    Vesk::vec3<float> m_viewDirection;
};

// How texture coordinates relate to world and screen space over triangle meshes.
class SVVISUAL_EXPORT TextureLODMath {
public:
    // World length per unit of texture coordinate along axis (0 u, else v) over one triangle;
    // false when the triangle has no texture extent along the axis.
    static bool TexSpaceToWorldSpaceScaling(double& result, const Vesk::vec3<float>& p0,
                                            const Vesk::vec3<float>& p1,
                                            const Vesk::vec3<float>& p2,
                                            const Vesk::vec2<float>& t0,
                                            const Vesk::vec2<float>& t1,
                                            const Vesk::vec2<float>& t2, int axis);
    // Screen pixels per unit of texture coordinate at a distance.
    static bool TexSpaceToScreenSpaceScaling(
        double& result, const Vesk::vec3<float>& p0, const Vesk::vec3<float>& p1,
        const Vesk::vec3<float>& p2, const Vesk::vec2<float>& t0, const Vesk::vec2<float>& t1,
        const Vesk::vec2<float>& t2, int axis, double distance, double fovDegrees, int screenSize);
    static double MaxTexSpaceToScreenSpaceScaling(const std::vector<Vesk::vec3<float>>& positions,
                                                  const std::vector<std::uint32_t>& indices,
                                                  const std::vector<Vesk::vec2<float>>& texCoords,
                                                  int axis, double distance, double fovDegrees,
                                                  int screenSize);
    // The distance at which one texel of a width x height texture covers one pixel.
    static double ComputeMinDistance(unsigned width, unsigned height,
                                     const std::vector<Vesk::vec3<float>>& positions,
                                     const std::vector<std::uint32_t>& indices,
                                     const std::vector<Vesk::vec2<float>>& texCoords,
                                     unsigned screenSize, double fovDegrees);
};

} // namespace orv
