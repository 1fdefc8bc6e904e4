#pragma once

#include "svnavui/Core/math/Box2.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

class DynamicIcon2D;
class Sequence;
class ShotData;
class Story;

// One tile of the storyboard strip: a sequence on the lower row, a shot of the open sequence
// on the upper row, or the tile that makes a new one (no sequence, or no shot). The icons
// belong to the storyboard's caches (or, for the copy that follows a dragging pointer, to
// the storyboard itself).
struct SVNAVUI_EXPORT StripItem {
    Sequence* sequence = nullptr;
    Box2 box;
    DynamicIcon2D* thumbnail = nullptr;
    DynamicIcon2D* label = nullptr;
    Story* story = nullptr;
    bool hovered = false;
    bool openOrSelected = false;
    bool playHovered = false;
    bool editHovered = false;
    bool goToHovered = false;
    bool exportHovered = false;
    bool dragged = false;
    bool dropBefore = false;
    bool dropAfter = false;
    bool stackedLeft = false;
    bool stackedRight = false;
    bool menuTarget = false;
    ShotData* shot = nullptr;
};

} // namespace Orbitra
