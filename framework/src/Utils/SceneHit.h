#pragma once

#include "svcore/Vec.h"

namespace orv {

class VeskGraphicsContext;

// The scene point under a pixel of the context's view; false when the ray meets nothing. Kept
// apart from the model's headers: the graphics context's sky enumeration shares its name with
// the model's.
bool SceneHitAtPixel(VeskGraphicsContext* gc, int x, int y, Vec<3, float>& hit);

} // namespace orv
