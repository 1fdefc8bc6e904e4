#pragma once

#include <memory>

#include "svcore/Vec.h"
#include "svframework/SvFrameworkExport.h"

namespace orv {

class DrawToolSettings;
class GeometryBuffer;
class VeskGraphicsContext;
class VeskView;

// What grips and vertex handles ask of the editing tool that owns them: its view (for labels
// and the cursor) and graphics context, terrain hits and heights under the mouse, the
// draw-tool definition of a class type and snapping with it, and the camera's polar angle.
class SVFRAMEWORK_EXPORT IGripOwner {
public:
    virtual ~IGripOwner();

    virtual VeskView* GripView() const = 0;
    virtual VeskGraphicsContext* GripContext() const = 0;
    // The tile (world) point under the widget pixel; false over empty sky.
    virtual bool HitTestTerrain(float x, float y, Vec<3, double>& out) = 0;
    // The scene point above or below `scene` (x and y kept) that the mouse ray through the
    // widget pixel passes closest to.
    virtual Vec<3, float> ComputeVertexElevation(const Vec<3, float>& scene, float x, float y) = 0;
    // The definition of the class type; null when there is none.
    virtual std::shared_ptr<DrawToolSettings> GetDrawSettings(int classType) = 0;
    // Snaps the geometry's last point with the definition.
    virtual void SnapGeom(GeometryBuffer* geometry, const DrawToolSettings& settings) = 0;
    // The camera's polar angle (0 looking straight down).
    virtual float Cam_Phi() const = 0;
};

} // namespace orv
