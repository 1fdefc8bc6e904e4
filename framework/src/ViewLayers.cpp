/*
 * Asks the graphics context for a layer's visibility; a null context shows none.
 */
#include "ViewLayers.h"

#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace orv {

bool ViewShowsLayer(VeskGraphicsContext* gc, std::int64_t layer) {
    return gc && gc->isLayerVisible(layer);
}

} // namespace orv
