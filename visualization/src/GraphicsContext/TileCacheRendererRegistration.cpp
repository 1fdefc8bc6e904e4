// The tile renderer offers itself to the graphics context, which sits a floor above it and knows
// tile renderers only through their interface; this part of the tile renderer lives on the
// context's floor so that the tile renderer's own files never include the context.
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileCacheRenderer.h"

namespace orv {

void TileCacheRenderer::RegisterContextFactory() {
    VeskGraphicsContext::SetTileRendererFactory(&TileCacheRenderer::CreateForContext);
}

} // namespace orv
