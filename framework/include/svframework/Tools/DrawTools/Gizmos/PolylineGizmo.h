#pragma once

#include "svframework/SvFrameworkExport.h"
#include "svvisual/GraphicsContext/AGizmo.h"

namespace orv {

class GeometryBuffer;
class PlaygroundGenerator;
struct MarkupStyle;

// A sketch geometry shown styled like the feature it will become, made by the sketch
// generator; not pickable.
class SVFRAMEWORK_EXPORT PolylineGizmo : public AGizmo3D {
public:
    PolylineGizmo(VeskGraphicsContext* context, PlaygroundGenerator* generator);
    ~PolylineGizmo() override;

    // Replaces what the gizmo shows by the geometry in the style.
    void SetGeometry(const GeometryBuffer* geometry, const MarkupStyle* style);
    // The nodes shown.
    unsigned NodeCount() const;

private:
    PlaygroundGenerator* m_generator;
};

} // namespace orv
