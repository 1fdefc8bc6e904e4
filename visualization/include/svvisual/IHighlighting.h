#pragma once

#include <map>

#include "svcore/images/Color4B.h"
#include "svcore/runtime/ObjectInfo.h"

namespace orv {

// The source of highlighting colours (selection, mouse-over, themes merged by the
// application). (0, 0, 0, 0) means not highlighted.
class IHighlighting {
public:
    // Fills in the colour of every object given as a key; whether anything is highlighted.
    virtual bool getColors(std::map<ObjectInfo, Color4B>& colors) = 0;
    virtual bool isEmpty() const = 0;
    virtual ~IHighlighting() = default;
};

} // namespace orv
