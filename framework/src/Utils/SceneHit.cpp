/*
 * Answers from the context's BVH ray query; a null context counts as a miss.
 */
#include "Utils/SceneHit.h"

#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace orv {

bool SceneHitAtPixel(VeskGraphicsContext* gc, int x, int y, Vec<3, float>& hit) {
    return gc && gc->RayIntersectBVH(hit, Vec<2, int>(x, y));
}

} // namespace orv
