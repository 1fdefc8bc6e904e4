#pragma once

#include "svcoreapi/SvCoreApiExport.h"

#include "svvisual/IHighlighting.h"

#include <cstdint>

namespace orv {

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
