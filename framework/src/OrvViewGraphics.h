#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <vector>

#include "svcore/BBox.h"
#include "svcore/Vec.h"
#include "svcore/images/Color4B.h"
#include "svcore/runtime/ObjectInfo.h"

namespace orv {

class VeskGraphicsContext;

// What the document view asks of its graphics context, kept apart from the model's headers:
// the context's headers name a sky enumeration and a highlighting interface as the core
// model's do.

// Kind 0 no sky, 1 a sky texture, 2 a cube map.
void ChangeContextSky(VeskGraphicsContext* gc, int kind, const std::wstring& path);
// The context's resource folder; empty without a context.
std::wstring ContextResourceFolder(VeskGraphicsContext* gc);

// The colours the context asks for each loaded tile; empty functions drop the highlighting.
struct ContextHighlightingSource {
    std::function<bool(std::map<ObjectInfo, Color4B>& colors)> getColors;
    std::function<bool()> isEmpty;
};
void SetContextHighlighting(VeskGraphicsContext* gc, const ContextHighlightingSource& source);
// Recolours the loaded tiles of a layer (-1: every layer), or the given objects.
void RecolourContextLayer(VeskGraphicsContext* gc, std::int64_t layer);
void RecolourContextObjects(VeskGraphicsContext* gc, const std::map<ObjectInfo, Color4B>& colors);
// Shows or hides a generation layer, or switches its adaptive level of detail.
void SetContextLayerVisible(VeskGraphicsContext* gc, std::int64_t layer, bool visible);
void SetContextLayerLODEnabled(VeskGraphicsContext* gc, std::int64_t layer, bool enabled);

// The height of the loaded tiles straight below the point; false when nothing lies below.
bool ContextGroundBelow(VeskGraphicsContext* gc, const Vec<3, float>& from, float& height);
// The camera's eye and target, its up vector and the narrower of its two view angles (radians).
bool ContextCameraView(VeskGraphicsContext* gc, Vec<3, float>& eye, Vec<3, float>& target,
                       Vec<3, float>& up, float& narrowAngle);
// Turns the context's camera as NavToolBase::TurnedViewPoint does; false without a camera or
// for values that are not finite.
bool TurnContextCamera(VeskGraphicsContext* gc, float heading, float pitch);
// The bounds of the loaded geometry of the objects; false when the context could not gather
// it (no tile cache, or another edit runs). The box stays empty when none of them is loaded.
bool ContextLoadedBounds(VeskGraphicsContext* gc, const std::vector<ObjectInfo>& objects,
                         BBox<3, float>& bounds);

} // namespace orv
