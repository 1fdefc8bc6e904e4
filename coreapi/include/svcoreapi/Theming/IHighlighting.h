#pragma once

#include "svcoreapi/SvCoreApiExport.h"

#include "svcore/images/Color4B.h"
#include "svcore/runtime/ObjectInfo.h"

#include <map>

namespace orv {

// The colour of every object of a map; (0, 0, 0, 0) means no highlight.
using HighlightColors = std::map<ObjectInfo, Color4B>;

// What the graphics context asks whenever a tile is loaded or recoloured.
class SVCOREAPI_EXPORT IHighlighting {
public:
    // Fills the colours of the map's objects; true when one changed.
    virtual bool getColors(HighlightColors& colors) = 0;
    virtual bool isEmpty() const = 0;

protected:
    ~IHighlighting() = default;
};

// The calls a highlighting source makes on the graphics context to recolour loaded tiles.
class SVCOREAPI_EXPORT IHighlightingContext {
public:
    // Asks the source again for every loaded tile of the layer (-1: of every layer).
    virtual void updateHighlighting(std::int64_t layerId) = 0;
    // Writes the colours of the map into the tiles that hold those features.
    virtual void updateHighlighting(const HighlightColors& colors) = 0;

protected:
    ~IHighlightingContext() = default;
};

} // namespace orv
