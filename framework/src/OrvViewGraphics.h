#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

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

} // namespace orv
