#pragma once

#include "Vesk/Device.h"
#include "Vesk/Mesh.h"
#include "Vesk/SceneNodes.h"
#include "svcore/Vec.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

class VeskGraphicsContext;

// Builders of the simple shapes that gizmos and tools draw. Every builder returns a new object
// that nobody counts yet: the caller takes it over (a node keeps its mesh, effect instance and
// effect alive). Meshes hold positions and normals. Angles are radians; a ring of n segments has
// n points, the last equal to the first.
class SVVISUAL_EXPORT VeskGeometry {
public:
    VeskGeometry() = default;
    VeskGeometry(const VeskGeometry&) = default;
    VeskGeometry& operator=(const VeskGeometry&) { return *this; }

    // The unit cube (0,0,0)-(1,1,1), four vertices and a normal per face.
    static Vesk::Devices::SimpleMesh* CreateCubeMesh(Vesk::Devices::AVirtualDevice& device);
    // Base radius 1 around the origin in z = 0, apex at (0, 0, 1).
    static Vesk::Devices::SimpleMesh* CreateConeMesh(Vesk::Devices::AVirtualDevice& device,
                                                     int segments);

    // The context's shared cube, scaled by size and moved to position.
    static Vesk::Graphics::ARenderNode* CreateCubeNode(VeskGraphicsContext* context,
                                                       const Vec<3, float>& position,
                                                       const Vec<3, float>& size,
                                                       const Vec<4, float>& colour);
    // A cone with its base circle around base and its apex on tip.
    static Vesk::Graphics::ARenderNode* CreateConeNode(VeskGraphicsContext* context,
                                                       const Vec<3, float>& base,
                                                       const Vec<3, float>& tip, float radius,
                                                       const Vec<4, float>& colour, int segments);
    // A capped cylinder from from to to, with its vertices in the parent's coordinates.
    static Vesk::Graphics::ARenderNode* CreateCylinderNode(Vesk::Devices::AVirtualDevice& device,
                                                           const Vec<3, float>& from,
                                                           const Vec<3, float>& to, float radius,
                                                           const Vec<4, float>& colour,
                                                           int segments);
    // A tube of radius minorRadius along the arc of radius majorRadius around the Z axis in
    // z = 0, from startAngle to endAngle; the ends stay open.
    static Vesk::Graphics::ARenderNode* CreateTorusArc(Vesk::Devices::AVirtualDevice& device,
                                                       const Vec<4, float>& colour,
                                                       float majorRadius, float minorRadius,
                                                       float startAngle, float endAngle,
                                                       int segments);
    // Unlit: the alpha of the colour has no effect.
    static Vesk::Graphics::ARenderNode* CreateLineNode(Vesk::Devices::AVirtualDevice& device,
                                                       const Vec<3, float>& from,
                                                       const Vec<3, float>& to,
                                                       const Vec<4, float>& colour);
    // The parallelogram origin, origin + u, origin + u + v, origin + v, seen from both sides;
    // unlit, the alpha of the colour has no effect.
    static Vesk::Graphics::ARenderNode*
    CreateBoundedPlaneNode(Vesk::Devices::AVirtualDevice& device, const Vec<3, float>& origin,
                           const Vec<3, float>& u, const Vec<3, float>& v,
                           const Vec<4, float>& colour);

    // The rotation (row vectors) that turns +Z onto the direction d; straight down turns it
    // half a turn about X.
    static Vesk::Objects::ADevMatrix DirectionRotation(const Vec<3, float>& d);
};

} // namespace orv
