#pragma once

#include <map>

#include "svcore/images/Color4B.h"
#include "svcore/runtime/ObjectInfo.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// The colour of every object of a map; (0, 0, 0, 0) means no highlight.
using HighlightColors = std::map<ObjectInfo, Color4B>;

// The source of highlighting colours (selection, mouse-over, themes merged by the
// application), asked by the graphics context whenever a tile is loaded or recoloured.
class SVVISUAL_EXPORT IHighlighting {
public:
    // Fills in the colour of every object given as a key; whether anything is highlighted.
    virtual bool getColors(HighlightColors& colors) = 0;
    virtual bool isEmpty() const = 0;
    virtual ~IHighlighting() = default;
};

} // namespace orv
